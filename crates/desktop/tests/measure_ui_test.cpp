// The measure tool's text rules: tool names, typed drawing ratios, the
// ratio text the scale fields give, and the paper unit in force.

#include <gtest/gtest.h>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "../src/tools/measure_ui_panel.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_desktop/tools/tool_pane.hpp"

namespace QUARN_TEST_FILE {

namespace mu = quarn_desktop::tools::measure_ui;
using quarn_desktop::prefs::Unit;
using quarn_measure::PageUnit;

// Names match whole and case-sensitively, with no trimming, and each accepted name must survive
// the trip back through tool_name.
TEST(MeasureUi, ToolNamesAreExact) {
  const struct {
    const char* name;
    std::optional<mu::Tool> tool;
  } cases[] = {{"distance", mu::Tool::Distance}, {"perimeter", mu::Tool::Perimeter}, {"area", mu::Tool::Area},
               {"calibrate", mu::Tool::Calibrate}, {"Distance", std::nullopt},      {" distance", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(mu::tool_from_name(c.name), c.tool) << c.name;
    if (c.tool) {
      EXPECT_EQ(mu::tool_name(*c.tool), c.name);
    }
  }
  // Calibrate has no measure kind of its own; it counts as a distance.
  EXPECT_EQ(mu::kind_of(mu::Tool::Calibrate), quarn_measure::MeasureKind::Distance);
}

// The result is the second number divided by the first, so " 2 : 100 " gives 50. A bare number is
// N itself, and a comma works as a decimal point. Zero on either side, a missing part, a third
// part or a value as large as 1e10 gives nothing.
TEST(MeasureUi, TypedRatiosReadAsOneToN) {
  const struct {
    const char* text;
    std::optional<double> n;
  } cases[] = {{"1:50", 50},          {"1/50", 50},          {"1:50,5", 50.5},       {"50", 50},
               {" 2 : 100 ", 50},     {"1:0.001", 0.001},    {"abc", std::nullopt},  {"1:0", std::nullopt},
               {"0:1", std::nullopt}, {"1:1e10", std::nullopt}, {"", std::nullopt},  {"1:", std::nullopt},
               {"1:50:2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(mu::parse_ratio(c.text), c.n) << c.text;
}

// The ratio is real length over paper length in one common unit: 0.05 m is 50 mm, over 1 mm gives
// 1:50; 2540 mm over 1 inch (25.4 mm) gives 1:100. For 100.0000004, six decimals would write 100,
// off by 4 parts in a billion, so the text stays empty. The row with no chosen paper unit expects
// empty text too.
TEST(MeasureUi, RatioTextFollowsTheScaleFields) {
  const struct {
    const char* unit;
    double paper;
    std::optional<PageUnit> paper_unit;
    double real;
    const char* text;
  } cases[] = {
      {"mm", 10, PageUnit::Kind::Millimetre, 1000, "1:100"},
      {" m ", 1, PageUnit::Kind::Millimetre, 0.05, "1:50"},
      {"in", 1, std::nullopt, 100, ""},
      // Six decimals must give the ratio back within a billionth of it.
      {"mm", 1, PageUnit::Kind::Millimetre, 100.0000004, ""},
      {"mm", 1, PageUnit::Kind::Millimetre, 0.5, "1:0.5"},
      {"mm", 1, PageUnit::Kind::Inch, 2540, "1:100"},
  };
  for (const auto& c : cases) {
    mu::MeasureView view;
    view.unit_text = c.unit;
    view.page_distance = c.paper;
    view.page_unit = c.paper_unit;
    view.real_distance = c.real;
    // Both fields start out wrong, so a sync that returns early without touching them fails, even
    // in the rows that expect empty text.
    view.ratio_text = "stale";
    view.ratio_edited = true;
    mu::sync_ratio_text(view, Unit::Inches);
    EXPECT_EQ(view.ratio_text, c.text) << c.unit << " " << c.real;
    EXPECT_FALSE(view.ratio_edited);
  }
}

// An explicitly chosen page_unit wins over the typed unit, and the typed unit wins over the
// preference.
TEST(MeasureUi, PaperUnitIsChosenThenTypedThenPreferred) {
  mu::MeasureView view;
  view.unit_text = "cm";
  EXPECT_EQ(mu::effective_page_unit(view, Unit::Inches), PageUnit(PageUnit::Kind::Centimetre));
  view.page_unit = PageUnit::Kind::Point;
  EXPECT_EQ(mu::effective_page_unit(view, Unit::Inches), PageUnit(PageUnit::Kind::Point));
  // The chosen unit has to go first, or Point would still win and the typed text would not be
  // consulted.
  view.page_unit.reset();
  // Feet are not taken as a paper unit, so the preference decides.
  view.unit_text = "ft";
  EXPECT_EQ(mu::effective_page_unit(view, Unit::Millimetres), PageUnit(PageUnit::Kind::Millimetre));
  // The factor is millimetres per point: 25.4 mm to the inch over 72 points, about 0.353.
  EXPECT_DOUBLE_EQ(mu::unit_default(Unit::Millimetres).factor, 25.4 / 72);
  EXPECT_EQ(mu::unit_default(Unit::Points).label, "pt");
}

// The panel's widgets are outlined in the theme's colours, with 4-point
// corners, whatever else it shows.
TEST(MeasureUi, PanelOutlinesWidgetsInTheThemeColours) {
  weft_ui::testing::Harness h;
  quarn_desktop::state::ToolState tools;
  quarn_desktop::tools::tool_pane::Pane pane{tools};
  const quarn_desktop::theme::Tokens tokens = quarn_desktop::theme::Tokens::get(h.ctx);
  weft_ui::tk::Visuals seen;
  // The style is copied after panel_body has changed it on this ui, because the ui is only
  // reachable inside the callback; the checks then run on the copy.
  h.frame([&](weft_ui::tk::Ui& ui) {
    mu::panel_body(ui, pane, tokens);
    seen = ui.style().visuals;
  });
  for (const auto* w : {&seen.widgets.noninteractive, &seen.widgets.inactive, &seen.widgets.hovered,
                        &seen.widgets.active, &seen.widgets.open})
    EXPECT_EQ(w->rounding, 4.0f);
  EXPECT_EQ(seen.widgets.inactive.bg_stroke.color, tokens.border);
  EXPECT_EQ(seen.widgets.noninteractive.bg_stroke.color, tokens.border);
  // Hovering is the state that must stand out, so its outline takes the muted text colour rather
  // than the border colour.
  EXPECT_EQ(seen.widgets.hovered.bg_stroke.color, tokens.text_muted);
}

}  // namespace QUARN_TEST_FILE
