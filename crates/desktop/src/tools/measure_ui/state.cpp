// The measure tool's state: tool names, the paper unit, the ratio text and
// finishing a measurement.

#include <cmath>

#include "../../prefs/text.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::tools::measure_ui {

using quarn_measure::PageUnit;

namespace {

// A name's position here is the numeric value of its Tool: tool_from_name casts the index to the
// enum and tool_name indexes by the enum. Reordering one without the other pairs tools with the
// wrong names.
constexpr std::string_view kToolNames[] = {"distance", "perimeter", "area", "calibrate"};

// The colour new measurements are drawn in.
constexpr std::array<double, 3> kMeasureBlue{0, 0.47, 0.84};

}  // namespace

// The match is exact, case included; an unknown name gives nullopt.
std::optional<Tool> tool_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kToolNames); ++i)
    if (kToolNames[i] == name) return static_cast<Tool>(i);
  return std::nullopt;
}

// The modulo keeps the index inside the table for a value outside the enum: 4 would read entry 0,
// "distance".
std::string_view tool_name(Tool tool) { return kToolNames[static_cast<std::size_t>(tool) % std::size(kToolNames)]; }

// Calibrate falls to the default, but finish returns before it gets here with that tool.
quarn_measure::MeasureKind kind_of(Tool tool) {
  switch (tool) {
    case Tool::Perimeter: return quarn_measure::MeasureKind::Perimeter;
    case Tool::Area: return quarn_measure::MeasureKind::Area;
    default: return quarn_measure::MeasureKind::Distance;
  }
}

UnitDefault unit_default(prefs::Unit unit) {
  switch (unit) {
    case prefs::Unit::Millimetres: return {"mm", 25.4 / 72};
    case prefs::Unit::Centimetres: return {"cm", 2.54 / 72};
    case prefs::Unit::Points: return {"pt", 1};
    default: return {"in", 1.0 / 72};
  }
}

// The first source that yields a unit wins: the one set on the view, then the typed unit text,
// then the preference's label, and points as the last resort.
PageUnit effective_page_unit(const MeasureView& view, prefs::Unit preferred) {
  if (view.page_unit) return *view.page_unit;
  if (auto u = PageUnit::from_label(view.unit_text)) return *u;
  if (auto u = PageUnit::from_label(unit_default(preferred).label)) return *u;
  return PageUnit::Kind::Point;
}

// Rewrites the ratio from the two distances and marks it as not edited. The real unit has to be
// "mm" or "m"; with another unit the text is emptied.
void sync_ratio_text(MeasureView& view, prefs::Unit preferred) {
  view.ratio_edited = false;
  const std::string_view unit = prefs::text::trim(view.unit_text);
  double real_mm = 0;
  if (unit == "mm")
    real_mm = view.real_distance;
  else if (unit == "m")
    real_mm = view.real_distance * 1000;
  else {
    view.ratio_text.clear();
    return;
  }
  // Both distances are brought to millimetres before dividing. With a paper unit of 72 points, a
  // page distance of 2 is 50.8 mm; against 5.08 m, which is 5080 mm, that gives 1:100.
  const double paper_mm = view.page_distance * effective_page_unit(view, preferred).points_per_unit() * 25.4 / 72;
  const double n = real_mm / paper_mm;
  // Rounding to six decimals hides floating-point noise, and the tolerance below refuses a ratio
  // that rounding really changed: 100.00000000001 shows as 100, while 33.33333333 becomes
  // 33.333333, is too far off and leaves the text empty. A page distance of zero gives infinity or
  // NaN and is refused too.
  const double b = std::round(n * 1000000) / 1000000;
  if (std::isfinite(b) && b >= 0.001 && b <= 1e9 && std::fabs(b - n) <= n * 1e-9)
    view.ratio_text = "1:" + quarn_measure::shortest_decimal(b);
  else
    view.ratio_text.clear();
}

// Reads "1:50" as 50, "2:1" as 0.5 and a bare "50" as 50. A comma counts as the decimal mark, so
// "1:2,5" is 2.5.
std::optional<double> parse_ratio(std::string_view typed) {
  std::string text(prefs::text::trim(typed));
  for (char& c : text)
    if (c == ',') c = '.';
  double n = 0;
  if (const auto cut = text.find_first_of(":/"); cut != std::string::npos) {
    const auto before = quarn_platform::numbers::parse_double(prefs::text::trim(std::string_view(text).substr(0, cut)));
    const auto after = quarn_platform::numbers::parse_double(prefs::text::trim(std::string_view(text).substr(cut + 1)));
    if (!before || !after) return std::nullopt;
    // A zero before the separator gives infinity or NaN here, which the range check below turns
    // down.
    n = *after / *before;
  } else {
    const auto whole = quarn_platform::numbers::parse_double(text);
    if (!whole) return std::nullopt;
    n = *whole;
  }
  // Written so that NaN fails too.
  if (!(n >= 0.001 && n <= 1e9)) return std::nullopt;
  return n;
}

// Calibrate stores a page distance and queues no edit; the other tools queue one new measurement.
// With too few points or no scale it returns before cancel(), so the points collected so far stay
// in the view.
void finish(MeasureView& view, canvas::ViewRequests& requests, const quarn_engine::document::Document& document,
            std::size_t page, Tool tool, std::string_view author, prefs::Unit preferred) {
  if (tool == Tool::Calibrate) {
    if (view.points.size() == 2) {
      const auto a = document.measurement_to_view(page, view.points[0]);
      const auto b = document.measurement_to_view(page, view.points[1]);
      // The distance is taken in view space and divided into paper units: 144 apart at 72 points
      // per unit is 2. If either point can't be converted, the earlier page distance stands.
      if (a && b)
        view.page_distance = std::hypot(b->x - a->x, b->y - a->y) / effective_page_unit(view, preferred).points_per_unit();
    }
    view.cancel();
    return;
  }
  const std::size_t least = tool == Tool::Area ? 3 : 2;
  if (view.points.size() < least) {
    view.message =
        i18n::fmt(i18n::t("This measurement needs at least {n} points."), {{"n", std::to_string(least)}});
    return;
  }
  if (!view.scale) return;
  quarn_measure::NewMeasurement m;
  m.style.color = kMeasureBlue;
  m.style.opacity = 1;
  m.style.width = 1;
  m.points = view.points;
  m.scale = *view.scale;
  m.label = view.label;
  m.author = std::string(author);
  m.page = page;
  m.kind = kind_of(tool);
  requests.queue_edit(quarn_engine::edit::Edit{quarn_engine::edit::AddMeasurement{std::move(m)}});
  view.cancel();
}

}  // namespace quarn_desktop::tools::measure_ui
