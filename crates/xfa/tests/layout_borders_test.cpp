/*
 * Checks which drawing items a model border turns into, and how the same border is reduced to the
 * simpler one a form widget carries. Page sets up a layouter with one open page, draws a border
 * into it and returns that page's item list, which the tests then read by position. A fresh Page
 * is used for each drawn border, so positions start at 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quarn_xfa/layout/layouter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace items = quarn_xfa::layout::items;
namespace model = quarn_xfa::model;

// Gives the four sides the same edge and the corners the same radius. Sides are ordered top,
// right, bottom, left, which later tests use when they change edges[3] or edges[2].
model::Border border_with(model::Edge edge, double radius = 0) {
  model::Border b;
  b.edges = {edge, edge, edge, edge};
  for (auto& c : b.corners) c.radius = radius;
  return b;
}

// `form` is declared before `run` because members are built in that order and the layouter is
// built from it. next_area() must run before drawing, since drawn() reads pages[0].
struct Page {
  model::Template form;
  layout::Layouter run{form, {layout::default_page_area()}, nullptr};
  Page() { EXPECT_TRUE(run.next_area()); }
  // Returns a reference into this Page's own layouter, so the Page must outlive it. The default
  // box spans x 10 to 50 and y 10 to 30.
  std::vector<items::Item>& drawn(const model::Border& b, model::Rect box = {10, 10, 40, 20}) {
    EXPECT_TRUE(run.draw_border(b, box));
    return run.pages[0].items;
  }
};

TEST(XfaBorders, StraightEdgesInsideTheBox) {
  model::Edge blue{1, {0, 0, 1}};
  Page page;
  auto& list = page.drawn(border_with(blue));
  ASSERT_EQ(list.size(), 4u);
  const auto& top = std::get<items::Line>(list[0].value);
  // Lines are centred on their stroke, so an edge of width 1 is moved in by half: y is 10 + 0.5,
  // and x still runs the full 10 to 50. The left edge is moved in the same way, to x = 10.5.
  EXPECT_EQ(std::tuple(top.x1, top.y1, top.x2, top.width), std::tuple(10.0, 10.5, 50.0, 1.0));
  EXPECT_EQ(top.colour, (items::Rgb{0, 0, 1}));
  const auto& left = std::get<items::Line>(list[3].value);
  EXPECT_EQ(std::tuple(left.x1, left.y1, left.y2), std::tuple(10.5, 10.0, 30.0));

  model::Edge odd{30, {}, model::Presence::Visible, model::Stroke::Relief};
  odd.stroke = model::Stroke::Relief;
  Page thick;
  // A thickness of 30 comes out as 20 in this box, which is 20 high. Relief is drawn as an
  // undashed grey line.
  const auto& relief = std::get<items::Line>(thick.drawn(border_with(odd))[0].value);
  EXPECT_EQ(relief.width, 20);
  EXPECT_EQ(relief.colour, (items::Rgb{0.55, 0.55, 0.55}));
  EXPECT_FALSE(relief.dashed);
  model::Edge dots{1};
  dots.stroke = model::Stroke::Dotted;
  Page dotted;
  EXPECT_TRUE(std::get<items::Line>(dotted.drawn(border_with(dots))[0].value).dashed);
}

TEST(XfaBorders, RoundedOutlines) {
  model::Edge edge{1};
  Page rounded;
  model::Border b = border_with(edge, 50);
  b.fill = model::Color{1, 1, 0};
  auto& list = rounded.drawn(b);
  ASSERT_EQ(list.size(), 1u);
  const auto& outline = *std::get<std::unique_ptr<items::Outline>>(list[0].value);
  // A radius of 50 cannot fit in a box of 40 × 20 and comes out as 10, half the shorter side. Four
  // equal edges give one outline that carries fill and stroke together.
  EXPECT_EQ(outline.radii, (std::array<double, 4>{10, 10, 10, 10}));
  EXPECT_TRUE(outline.has_fill);
  EXPECT_EQ(outline.stroke_style, 0);

  // A hidden left edge: the fill and three straight edges.
  model::Border uneven = b;
  uneven.edges[3].presence = model::Presence::Hidden;
  Page straight;
  auto& parts = straight.drawn(uneven);
  // With unequal edges a single outline no longer serves. The fill comes first in the list,
  // followed by the three visible edges.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<items::Fill>(parts[0].value));

  // No edge drawn at all: still an outline, with no stroke.
  model::Border bare = b;
  for (auto& e : bare.edges) e.presence = model::Presence::Invisible;
  Page fill_only;
  auto& only = fill_only.drawn(bare);
  ASSERT_EQ(only.size(), 1u);
  // Style 2 means no stroke, against 0 for the stroked outline above.
  EXPECT_EQ(std::get<std::unique_ptr<items::Outline>>(only[0].value)->stroke_style, 2);

  model::Border hidden = b;
  hidden.presence = model::Presence::Hidden;
  Page nothing;
  // Hiding the border as a whole drops its fill too, unlike hiding just its edges.
  EXPECT_TRUE(nothing.drawn(hidden).empty());
}

TEST(XfaBorders, WidgetBorders) {
  using layout::field::widget_border;
  using WB = layout::field::WidgetBorder;
  // With no border in the template, the second argument decides between a thin default (0.5 wide,
  // style 1) and none.
  EXPECT_EQ(widget_border(std::nullopt, true), (WB{items::Rgb{0, 0, 0}, items::Rgb{1, 1, 1}, 0.5, 1}));
  EXPECT_EQ(widget_border(std::nullopt, false), WB{});
  // A border with one visible edge, 30 thick.
  auto only = [](std::size_t edge) {
    model::Border b;
    for (auto& e : b.edges) e.presence = model::Presence::Hidden;
    b.edges[edge].presence = model::Presence::Visible;
    b.edges[edge].thickness = 30;
    return b;
  };
  // Just a bottom edge becomes style 2; a lone edge on another side becomes style 1.
  EXPECT_EQ(widget_border(only(2), false).style, 2);
  EXPECT_EQ(widget_border(only(1), false).style, 1);
  EXPECT_EQ(widget_border(only(3), false).style, 1);
  // The width is capped: 30 becomes 12.
  EXPECT_EQ(widget_border(only(0), false).width, 12);
  model::Border hidden = only(0);
  hidden.presence = model::Presence::Hidden;
  hidden.fill = model::Color{1, 0, 0};
  const WB none = widget_border(hidden, false);
  EXPECT_EQ(none.style, 0);
  // Neither the visible edge nor the red fill survives when the border itself is hidden.
  EXPECT_FALSE(none.color || none.background);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
