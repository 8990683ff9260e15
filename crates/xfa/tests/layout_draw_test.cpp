/*
 * Checks what the layouter puts on a page for pictures, text, turned content, fields and choice
 * groups, with or without form data. Page holds the template, the optional parsed data and the
 * layouter made from both. The tests call a draw method with a box and a context, then read the
 * page's items, its widgets or the layouter's warnings. Names, warnings and the field count build
 * up inside one layouter, so cases that must not affect one another use separate Pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/layout/layouter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace items = quarn_xfa::layout::items;
namespace model = quarn_xfa::model;
using model::Box;

// `form` and `data` come before `run` because the layouter is given both, `data` by address, and
// members are destroyed in reverse order. Without a datasets string the layouter gets a null data
// pointer.
struct Page {
  model::Template form;
  std::optional<quarn_xfa::data::DataNode> data;
  std::unique_ptr<layout::Layouter> run;
  explicit Page(std::string datasets = {}) {
    // Must match the form1 element in the datasets strings and the "form1[0]" path in root(), or
    // fields would not find their data.
    form.root.common.name = "form1";
    if (!datasets.empty())
      data = quarn_xfa::data::path::parse_datasets(
          "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + datasets +
          "</xfa:data></xfa:datasets>");
    run = std::make_unique<layout::Layouter>(form, std::vector{layout::default_page_area()}, data ? &*data : nullptr);
    EXPECT_TRUE(run->next_area());
  }
  std::vector<items::Item>& list() { return run->pages[0].items; }
  layout::Ctx root() const {
    layout::Ctx c;
    c.som = "form1[0]";
    c.typeface = "Helvetica";
    return c;
  }
  // The pointers stay owned by the page's list. They aim at the widgets themselves, so they
  // survive the list growing, but not the Page.
  std::vector<const items::Widget*> widgets() {
    std::vector<const items::Widget*> out;
    for (const auto& i : list())
      if (auto* w = std::get_if<std::unique_ptr<items::Widget>>(&i.value)) out.push_back(w->get());
    return out;
  }
};

// Dots become underscores, and a name with nothing visible in it becomes "field". A taken name
// gets the first free number, and that result is itself taken: "a_b_1" was already given out for
// the second "a.b", so the literal "a_b_1" turns into "a_b_1_1", and the second "total" skips to
// "total_2".
TEST(XfaDraw, UniqueNames) {
  Page p;
  std::vector<std::string> got;
  for (std::string_view n : {"a.b", "a.b", "a.b", "\x01 \x02", "\x03", "a_b_1", "total", "total_1", "total"})
    got.push_back(p.run->unique_name(n));
  EXPECT_EQ(got, (std::vector<std::string>{"a_b", "a_b_1", "a_b_2", "field", "field_1", "a_b_1_1", "total",
                                           "total_1", "total_2"}));
}

TEST(XfaDraw, PicturesKeepTheirProportions) {
  Page p;
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x01, 0x2C, 0, 0, 0, 100, 8, 2, 0, 0, 0};  // 300 × 100
  // The size is read from the header, as this PNG has no pixel data. 300 × 100 in a box of 60 × 60
  // is scaled by 60 / 300 = 0.2 to 60 × 20, placed at the box's top left.
  ASSERT_TRUE(p.run->draw_image(std::make_shared<const std::vector<std::uint8_t>>(png), "image/png", {5, 6, 60, 60}));
  // One byte has no readable size, so there are no proportions to keep and the picture fills the
  // box. Drawing still succeeds.
  ASSERT_TRUE(p.run->draw_image(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1}), "",
                                {5, 6, 60, 60}));
  const auto& fitted = std::get<items::Image>(p.list()[0].value);
  EXPECT_EQ(std::tuple(fitted.x, fitted.y, fitted.width, fitted.height), std::tuple(5.0, 6.0, 60.0, 20.0));
  const auto& stretched = std::get<items::Image>(p.list()[1].value);
  EXPECT_EQ(std::tuple(stretched.width, stretched.height), std::tuple(60.0, 60.0));
}

TEST(XfaDraw, TextShrinksToFit) {
  Page p;
  quarn_xfa::text::Style style;
  style.size = 10;
  // Two lines of 11.5 in a box 21 high: fits at 0.9 (23 ≤ 21/0.9 + 1 = 24.3) but not 0.95 (23 > 23.1? no: 22.1+1).
  ASSERT_TRUE(p.run->draw_value_text(model::value::Text{"a\nb"}, {0, 0, 100, 20.5}, style, {}));
  const auto& first = std::get<quarn_xfa::text::Span>(p.list()[0].value);
  // Text is made smaller only down to 70 % of its size, so 10 must end up between 7 and 10.
  EXPECT_LT(first.size, 10);
  EXPECT_GE(first.size, 7);
  // A box below 4 points never shrinks.
  Page low;
  ASSERT_TRUE(low.run->draw_value_text(model::value::Text{"a\nb\nc"}, {0, 0, 100, 3}, style, {}));
  EXPECT_EQ(std::get<quarn_xfa::text::Span>(low.list()[0].value).size, 10);
  // Far too much text: 70 %.
  Page lots;
  ASSERT_TRUE(lots.run->draw_value_text(model::value::Text{"a\nb\nc\nd\ne\nf"}, {0, 0, 100, 20}, style, {}));
  // Compared with a tolerance, because the size comes from a floating-point factor.
  EXPECT_NEAR(std::get<quarn_xfa::text::Span>(lots.list()[0].value).size, 7, 1e-9);
}

TEST(XfaDraw, TurnedDrawBecomesOneGroup) {
  Page p;
  model::Draw d;
  d.common.x = 100;
  d.common.y = 200;
  d.common.w = 50;
  d.common.h = 20;
  d.common.rotate = 1;
  d.value = model::value::Text{"turned"};
  // The parent box starts at (10, 30), so a draw at (100, 200) lands at (110, 230).
  ASSERT_TRUE(p.run->draw_positioned_child(Box<model::Draw>(d), {10, 30, 500, 500}, p.root(), 0, 0));
  ASSERT_EQ(p.list().size(), 1u);
  const auto& t = *std::get<std::unique_ptr<items::Turned>>(p.list()[0].value);
  EXPECT_EQ(std::pair(t.x, t.y), std::pair(110.0, 230.0));
  // After a quarter turn the width of 50 runs upwards from that point: 230 − 50 = 180. The group
  // therefore covers 180 to 230, not the 20 points of the unturned height.
  EXPECT_EQ(std::pair(t.top, t.bottom), std::pair(180.0, 230.0));
  EXPECT_EQ(t.turn, 1);
  EXPECT_FALSE(t.items.empty());
}

TEST(XfaDraw, FieldsBecomeWidgetsOrText) {
  Page p;
  model::Field check;
  check.ui = model::UiKind::CheckButton;
  check.common.name = "ok";
  // The last argument is the field's number among those of the same name; it ends up in the
  // brackets of the path.
  ASSERT_TRUE(p.run->draw_field(check, {0, 0, 100, 30}, p.root(), std::nullopt, 0));
  model::Field plain;
  ASSERT_TRUE(p.run->draw_field(plain, {0, 40, 100, 20}, p.root(), std::nullopt, 0));
  ASSERT_TRUE(p.run->draw_field(plain, {0, 70, 100, 20}, p.root(), std::nullopt, 1));
  auto widgets = p.widgets();
  ASSERT_EQ(widgets.size(), 3u);
  // The button is a 10 × 10 square at the right end of its 100-wide box, so x is 90.
  EXPECT_EQ(std::tuple(widgets[0]->x, widgets[0]->width, widgets[0]->height), std::tuple(90.0, 10.0, 10.0));
  const auto& box = std::get<items::WidgetKind::CheckBox>(widgets[0]->kind.value);
  // A check button without items gets "1" for on and an empty string for off.
  EXPECT_EQ(box.on, "1");
  EXPECT_EQ(widgets[0]->items, (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(widgets[0]->som, "form1[0].ok[0]");
  // Unnamed fields are told apart in two ways: the widget name gets a suffix to be unique, while
  // the path keeps "field" and counts in its brackets.
  EXPECT_EQ(std::pair(widgets[1]->name, widgets[2]->name), std::pair(std::string("field"), std::string("field_1")));
  EXPECT_EQ(std::pair(widgets[1]->som, widgets[2]->som),
            std::pair(std::string("form1[0].field[0]"), std::string("form1[0].field[1]")));
  EXPECT_EQ(p.run->fields_drawn, 3u);

  Page q;
  model::Field shown;
  // A non-interactive field is drawn as its text and makes no widget.
  shown.access = model::Access::NonInteractive;
  shown.value = model::value::Text{"as text"};
  ASSERT_TRUE(q.run->draw_field(shown, {0, 0, 100, 20}, q.root(), std::nullopt, 0));
  model::Field bars;
  bars.ui = model::UiKind::Barcode;
  bars.value = model::value::Text{"12345"};
  ASSERT_TRUE(q.run->draw_field(bars, {0, 30, 100, 20}, q.root(), std::nullopt, 0));
  ASSERT_TRUE(q.run->draw_field(bars, {0, 60, 100, 20}, q.root(), std::nullopt, 1));
  EXPECT_TRUE(q.widgets().empty());
  // Two barcodes were drawn but the notice appears once.
  EXPECT_EQ(q.run->warnings(), (std::vector<std::string>{"barcode fields show their value as text, not as bars"}));
}

TEST(XfaDraw, BarcodeShowsItsDataNodeEvenWhenEmpty) {
  // Builds a fresh Page for the given data and joins the text of the drawn spans, so the result
  // doesn't depend on how the text was split.
  auto shown = [](std::string datasets) {
    Page p(std::move(datasets));
    model::Field bars;
    bars.ui = model::UiKind::Barcode;
    bars.common.name = "code";
    bars.value = model::value::Text{"12345"};
    EXPECT_TRUE(p.run->draw_field(bars, {0, 0, 100, 20}, p.root(), std::nullopt, 0));
    std::string text;
    for (const auto& i : p.list())
      if (auto* run = std::get_if<quarn_xfa::text::Span>(&i.value)) text += run->text;
    return text;
  };
  EXPECT_EQ(shown("<form1><code>678</code></form1>"), "678");
  // An empty node is still a node: its empty text replaces the template's 12345. The template's
  // value returns only when the node is missing.
  EXPECT_EQ(shown("<form1><code/></form1>"), "");
  EXPECT_EQ(shown("<form1><other>1</other></form1>"), "12345");
}

TEST(XfaDraw, ButtonActions) {
  struct Case {
    std::string script;
    // Tied to the order of the alternatives in the action's variant; reordering them changes these
    // numbers.
    int action;  // variant index, -1 none
    std::string url;
  };
  // The script is matched to a known action. Both ways of printing give the same one, and a reset
  // followed by a print gives a combined action. A javascript: address or a blank script gives
  // none, though the button is still drawn.
  const std::vector<Case> cases{
      {"xfa.host.print(1);", 1, ""},
      {"app.execMenuItem(\"Print\")", 1, ""},
      {"app.launchURL('https://example.org/a', true);", 3, "https://example.org/a"},
      {"xfa.host.resetData(); xfa.host.print(1);", 4, ""},
      {"xfa.host.resetData()", 0, ""},
      {"app.launchURL('javascript:alert(1)')", -1, ""},
      {"   ", -1, ""},
  };
  for (const auto& c : cases) {
    Page p;
    model::Field button;
    button.ui = model::UiKind::Button;
    button.events.push_back({"click", c.script});
    ASSERT_TRUE(p.run->draw_field(button, {0, 0, 80, 20}, p.root(), std::nullopt, 0));
    auto w = p.widgets();
    ASSERT_EQ(w.size(), 1u) << c.script;
    if (c.action < 0) {
      EXPECT_FALSE(w[0]->action) << c.script;
      continue;
    }
    ASSERT_TRUE(w[0]->action) << c.script;
    EXPECT_EQ(static_cast<int>(w[0]->action->value.index()), c.action) << c.script;
    if (c.action == 3) {
      EXPECT_EQ(std::get<items::Action::Url>(w[0]->action->value).address, c.url);
    }
  }
}

TEST(XfaDraw, ExclusionGroupSelectsFromData) {
  Page p("<form1><choice>2</choice></form1>");
  model::ExclGroup group;
  group.common.name = "choice";
  group.layout = model::Layout::Tb;
  group.fields.resize(2);
  for (auto& f : group.fields) f.ui = model::UiKind::CheckButton;
  ASSERT_TRUE(p.run->draw_group(group, {0, 0, 100, 100}, p.root(), 0, 0));
  auto w = p.widgets();
  ASSERT_EQ(w.size(), 2u);
  // The buttons have no items, so the second one's on value is its place in the group, "2". That
  // equals the data's choice, and so this button has a value and the first has none.
  EXPECT_EQ(std::get<items::WidgetKind::RadioButton>(w[1]->kind.value).on, "2");
  EXPECT_FALSE(w[0]->value);
  EXPECT_EQ(w[1]->value, "2");
}

TEST(XfaDraw, ImageFieldWithUnreadableData) {
  Page p("<form1><photo>not base64!</photo></form1>");
  model::Field photo;
  photo.ui = model::UiKind::ImageEdit;
  photo.common.name = "photo";
  ASSERT_TRUE(p.run->draw_field(photo, {0, 0, 100, 100}, p.root(), std::nullopt, 0));
  // The warning starts with the field's name. Bad picture data does not fail the drawing: the
  // widget is still made.
  EXPECT_EQ(p.run->warnings(),
            (std::vector<std::string>{"photo: the data holds no readable picture (not base64) and is left out"}));
  auto w = p.widgets();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<items::WidgetKind::ImageField>(w[0]->kind.value));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
