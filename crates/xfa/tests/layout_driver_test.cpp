/*
 * Checks the helpers that layout is built on: shifting and measuring items, keeping warnings,
 * filling in the page count, inheriting text settings, collecting field values and formatting
 * dates. Cases that need a template write it as XFA markup, which parsed() wraps in a template
 * element and parses; the others build their items by hand. Each test makes its own objects, so no
 * state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn_xfa/layout/layouter.hpp"
#include "quarn_xfa/parse.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace items = quarn_xfa::layout::items;
using quarn_xfa::text::Span;

// EXPECT_TRUE records a parse failure without stopping the test, so the caller then goes on with
// an empty template.
quarn_xfa::model::Template parsed(const std::string& body) {
  auto p = quarn_xfa::parse::parse("<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">" + body +
                                   "</template>");
  // error() may be read only when there is no value, hence the conditional inside the message.
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().message());
  return p ? std::move(p->form) : quarn_xfa::model::Template{};
}

// x is left at its default. MovingAndExtents relies on that being 0, since a shift by 10 must give
// exactly 10.
Span span(std::string text, double y, double size = 10) {
  Span s;
  s.text = std::move(text);
  s.y = y;
  s.size = size;
  return s;
}

// A shift by (10, 100) must reach the turned group's own box and the items inside it, while the
// turn itself stays as it was. The top goes from 3 to 103, and the inner span from y 50 to 150.
TEST(XfaLayoutItems, MovingAndExtents) {
  auto turned = std::make_unique<items::Turned>();
  turned->items.push_back({span("a", 50)});
  turned->items.push_back({items::Line{0, 10, 5, 20, 1, {}, false}});
  turned->x = 1, turned->y = 2, turned->top = 3, turned->bottom = 40, turned->turn = 3;
  items::Item moved = layout::common::moved({std::move(turned)}, 10, 100);
  // The local pointer was moved from, so the group can only be reached through the returned item.
  const auto& t = *std::get<std::unique_ptr<items::Turned>>(moved.value);
  EXPECT_EQ(t.turn, 3);
  EXPECT_EQ(std::pair(t.x, t.y), std::pair(11.0, 102.0));
  EXPECT_EQ(std::pair(t.top, t.bottom), std::pair(103.0, 140.0));
  EXPECT_EQ(std::get<Span>(t.items[0].value).y, 150);
  EXPECT_EQ(std::get<Span>(t.items[0].value).x, 10);
  const auto& line = std::get<items::Line>(t.items[1].value);
  EXPECT_EQ(std::pair(line.x2, line.y2), std::pair(15.0, 120.0));
  // A turned group reports its stored top and bottom and does not measure its children: the span
  // inside sits at 150, past the bottom of 140.
  EXPECT_EQ(layout::common::extent(moved), std::pair(103.0, 140.0));

  // A span reaches 0.8 of its size above y and 0.2 below, so size 10 at y 100 covers 92 to 102.
  EXPECT_EQ(layout::common::extent({span("x", 100, 10)}), std::pair(92.0, 102.0));
  auto widget = std::make_unique<items::Widget>();
  widget->y = 5, widget->height = 20;
  EXPECT_EQ(layout::common::extent({std::move(widget)}), std::pair(5.0, 25.0));
  // This line is drawn upwards, from 30 to 10, yet the smaller value must come first.
  EXPECT_EQ(layout::common::extent({items::Line{0, 30, 0, 10, 1, {}, false}}), std::pair(10.0, 30.0));
}

TEST(XfaLayoutDriver, WarningsAreKeptOnceUpToTheCap) {
  const auto form = parsed("<subform name=\"f\"/>");
  layout::Layouter run(form, {layout::default_page_area()}, nullptr);
  for (int page = 0; page < 40; ++page) run.warn_once(std::string("same on every page"));
  EXPECT_EQ(run.warnings().size(), 1u);
  // The earlier warning holds one of the 100 places, so 0 to 98 fit and the last 21 are dropped.
  // Earlier warnings are kept, not pushed out.
  for (int i = 0; i < 120; ++i) run.warn_once("warning " + std::to_string(i));
  EXPECT_EQ(run.warnings().size(), 100u);
  EXPECT_EQ(run.warnings().back(), "warning 98");
  run.warn_once(std::string_view("warning 5"));
  EXPECT_EQ(run.warnings().size(), 100u);
}

TEST(XfaLayoutDriver, PageCountReachesTurnedText) {
  std::vector<items::Item> list;
  list.push_back({span(std::string("page 1 of ") + std::string(layout::kPageCountMark), 10)});
  auto turned = std::make_unique<items::Turned>();
  // The mark stands twice in one span, so the filling must replace each occurrence as well as go
  // down into the turned group.
  turned->items.push_back({span(std::string(layout::kPageCountMark) + "/" + std::string(layout::kPageCountMark), 0)});
  list.push_back({std::move(turned)});
  layout::fill_page_count(list, "12");
  EXPECT_EQ(std::get<Span>(list[0].value).text, "page 1 of 12");
  EXPECT_EQ(std::get<Span>(std::get<std::unique_ptr<items::Turned>>(list[1].value)->items[0].value).text, "12/12");
  const auto area = layout::default_page_area();
  EXPECT_EQ(std::pair(area.width, area.height), std::pair(612.0, 792.0));
  // A 36-point margin on each side: 612 - 72 = 540 and 792 - 72 = 720.
  EXPECT_EQ(area.content_areas.at(0), (quarn_xfa::model::Rect{36, 36, 540, 720}));
}

TEST(XfaLayoutDriver, ContextsInheritAndExtendTheSomPath) {
  const auto form = parsed(
      "<subform name=\"form1\"><font typeface=\"Times\" size=\"12pt\" weight=\"bold\"/>"
      "<para hAlign=\"right\" marginLeft=\"3pt\"/>"
      "<field name=\"amount\"><font posture=\"italic\"/></field><draw/></subform>");
  layout::Ctx base;
  const layout::Ctx root = layout::Ctx::with_som(base, form.root.common, 0);
  EXPECT_EQ(root.som, "form1[0]");
  EXPECT_EQ(root.typeface, "Times");
  EXPECT_EQ(root.size, 12);
  EXPECT_TRUE(root.bold);
  EXPECT_EQ(root.h_align, 2);
  EXPECT_EQ(root.margin_left, 3);
  const auto& field = *std::get<quarn_xfa::model::Box<quarn_xfa::model::Field>>(form.root.children.at(0));
  // The field's font sets only the posture, so italic is added while bold and the typeface come
  // down from the subform.
  const layout::Ctx inner = layout::Ctx::with_som(root, field.common, 2);
  EXPECT_EQ(inner.som, "form1[0].amount[2]");
  EXPECT_TRUE(inner.italic && inner.bold);
  EXPECT_EQ(inner.typeface, "Times");
  const auto& draw = *std::get<quarn_xfa::model::Box<quarn_xfa::model::Draw>>(form.root.children.at(1));
  // A draw without a name adds nothing to the path, not even its index.
  EXPECT_EQ(layout::Ctx::with_som(root, draw.common, 0).som, "form1[0]");
  // with_som returns a new context, so the one it started from still has the default typeface and
  // size.
  EXPECT_EQ(base.typeface, "Courier");
  EXPECT_EQ(base.size, 10);
}

TEST(XfaLayoutDriver, FieldValuesByIdLaterWins) {
  const auto form = parsed(
      "<subform name=\"form1\"><subform name=\"a\"><field name=\"x\" id=\"ref\"><value><text>first</text></value>"
      "</field></subform><subform name=\"b\"><field name=\"y\" id=\"ref\"><value><text>second</text></value>"
      "</field><field name=\"noid\"><value><text>never</text></value></field>"
      "<draw name=\"d\" id=\"dr\"><value><text>drawn</text></value></draw></subform></subform>");
  std::unordered_map<std::string, std::string> values;
  // The walk enters nested subforms in document order, so the second field with id ref overwrites
  // the first. A field without an id is left out, and so is a draw, even one that has an id.
  layout::common::collect_values(form.root.children, values, 0);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values.at("ref"), "second");
}

TEST(XfaLayoutDriver, FormattedDates) {
  struct Case {
    std::string picture, value;
    // nullopt means there is no formatted text to show in place of the value.
    std::optional<std::string> shown;
  };
  // The first alternative of a picture is used, and a locale or outer spaces do no harm. There is
  // no result when the picture would give the value back unchanged, when the value is not in
  // YYYY-MM-DD form with padded digits, or when the picture is not a date or uses a month name.
  const std::vector<Case> cases{
      {"date{MM/DD/YYYY}", "2024-03-09", "03/09/2024"},
      {"date{DD.MM.YYYY}|date{YYYY-MM-DD}", "2024-03-09", "09.03.2024"},
      {" date(en_US){D/M/YY} ", "2024-03-09", "9/3/24"},
      {"date{YYYY-MM-DD}", "2024-03-09", std::nullopt},
      {"date{MM/DD/YYYY}", "2024-3-9", std::nullopt},
      {"date{MM/DD/YYYY}", "20240309xx", std::nullopt},
      {"time{HH:MM}", "2024-03-09", std::nullopt},
      {"date{MMM D, YYYY}", "2024-03-09", std::nullopt},
      {"text{999}", "2024-03-09", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout::common::formatted_value(c.picture, c.value), c.shown) << c.picture;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
