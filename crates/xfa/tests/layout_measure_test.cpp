/*
 * Checks how the layouter sizes containers: flowing rows that wrap, table cells, positioned
 * children, size limits and turned draws. fixed() and subform() build small node trees whose sizes
 * are known, and size_of, pack, cells and columns are called on them directly, without making
 * pages. The last argument of size_of is the nesting depth. The layouter keeps measured sizes and
 * counts its steps, so each test uses its own Fixture.
 */
#include <gtest/gtest.h>

#include "quarn_xfa/layout/layouter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace model = quarn_xfa::model;
using model::Box;
using model::Layout;

// form comes before run because run is initialised from it.
struct Fixture {
  model::Template form;
  layout::Layouter run{form, {layout::default_page_area()}, nullptr};
  layout::Ctx ctx;
};

model::Node fixed(double w, double h) {
  model::Draw d;
  d.common.w = w;
  d.common.h = h;
  return Box<model::Draw>(d);
}

model::Node subform(Layout layout, std::vector<model::Node> children) {
  model::Subform s;
  s.layout = layout;
  s.children = std::move(children);
  return Box<model::Subform>(std::move(s));
}

TEST(XfaMeasure, DepthLimit) {
  Fixture f;
  model::Subform s;
  s.layout = Layout::Tb;
  s.children.push_back(fixed(10, 10));
  s.common.w = 33;
  // At depth 65 the children are no longer measured: the height is 0 although a child is 10 high,
  // and the width is the subform's own.
  EXPECT_EQ(f.run.size_of(Box<model::Subform>(s), 200, f.ctx, 65), (std::pair<double, double>{33, 0}));
  s.common.w.reset();
  // Without a width of its own, the subform takes the 200 on offer.
  EXPECT_EQ(f.run.size_of(Box<model::Subform>(s), 200, f.ctx, 65), (std::pair<double, double>{200, 0}));
}

TEST(XfaMeasure, RowsWrapAndShrink) {
  Fixture f;
  auto node = subform(Layout::LrTb, {fixed(30, 10), fixed(50, 20)});
  std::get<Box<model::Subform>>(node)->common.margin = {1, 2, 3, 4};
  // The side margins 2 + 4 leave 100 of the 106, so both children share one row. The width shrinks
  // to 30 + 50 + 6 = 86, and the height is the taller child plus margins, 20 + 1 + 3 = 24.
  EXPECT_EQ(f.run.size_of(node, 106, f.ctx, 0), (std::pair<double, double>{86, 24}));
  auto wide = subform(Layout::LrTb, {fixed(60, 10), fixed(50, 20)});
  // 60 + 50 is more than 100, so the row wraps. The result then takes the full width, and the row
  // heights add up: 10 + 20.
  EXPECT_EQ(f.run.size_of(wide, 100, f.ctx, 0), (std::pair<double, double>{100, 30}));
  auto [two, h2] = f.run.pack({fixed(60, 10), fixed(50, 20)}, 100, f.ctx, 0);
  EXPECT_EQ(two[1].y, 10);
  auto [one, h1] = f.run.pack({fixed(60, 10), fixed(40, 20)}, 100, f.ctx, 0);
  // 60 + 40 fills the width exactly, and an exact fit must not wrap.
  EXPECT_EQ(one[1].y, 0);
  EXPECT_EQ(h1, 20);
}

TEST(XfaMeasure, CellsSpanColumns) {
  Fixture f;
  model::Subform row;
  row.layout = Layout::Row;
  model::Draw spanning;
  spanning.common.col_span = 3;
  spanning.common.h = 12;
  model::Draw first;
  first.common.h = 5;
  model::Draw past;
  past.common.w = 7;
  past.common.h = 5;
  // The first cell takes column 10, the second asks for three columns where two are left, and the
  // last two find none.
  row.children = {Box<model::Draw>(first), Box<model::Draw>(spanning), Box<model::Draw>(past),
                  Box<model::Draw>(model::Draw{})};
  row.common.margin = {1, 0, 2, 0};
  // Columns 10, 20, 30: the span starts in the middle column and takes the last two.
  auto [placed, height] = f.run.cells(row, {10, 20, 30}, 100, f.ctx, 0);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[1].width, 50);
  EXPECT_EQ(placed[2].width, 7);    // past the last column: its own w
  // 100 - 10 - 50 - 7 = 33.
  EXPECT_EQ(placed[3].width, 33);   // or what is left of the row
  // The tallest cell is 12, and the top and bottom margins add 1 + 2.
  EXPECT_EQ(height, 15);

  model::Subform table;
  table.layout = Layout::Table;
  auto with = [](std::size_t n) {
    model::Subform r;
    r.layout = Layout::Row;
    r.children.resize(n, Box<model::Draw>(model::Draw{}));
    return Box<model::Subform>(r);
  };
  table.children = {with(2), with(4), with(3)};
  // No column widths are given, so the longest row, with four cells, sets the number of columns
  // and the width is shared equally.
  EXPECT_EQ(f.run.columns(table, 100), (std::vector<double>{25, 25, 25, 25}));
}

TEST(XfaMeasure, MinAndMaxSizes) {
  Fixture f;
  auto tb = subform(Layout::Tb, {fixed(10, 10)});
  std::get<Box<model::Subform>>(tb)->common.min_h = 50;
  // size_of leaves the minimum height out for a top-to-bottom subform, but applies it to a
  // positioned one, as the next case shows.
  EXPECT_EQ(f.run.size_of(tb, 100, f.ctx, 0).second, 10);
  auto positioned = subform(Layout::Position, {fixed(10, 10)});
  std::get<Box<model::Subform>>(positioned)->common.min_h = 50;
  EXPECT_EQ(f.run.size_of(positioned, 100, f.ctx, 0).second, 50);
  model::Draw d;
  d.common.w = 40;
  d.common.min_w = 80;
  d.common.max_w = 60;
  // The maximum is applied after the minimum: 40 is raised to 80, then cut to 60.
  EXPECT_EQ(f.run.size_of(Box<model::Draw>(d), 100, f.ctx, 0).first, 60);
  d.common.max_w = 0;
  // A maximum of 0 counts as no maximum, so the minimum of 80 stands.
  EXPECT_EQ(f.run.size_of(Box<model::Draw>(d), 100, f.ctx, 0).first, 80);
}

TEST(XfaMeasure, TurnedDrawsTakeTheirTurnedBox) {
  Fixture f;
  model::Draw d;
  d.common.x = 10;
  d.common.y = 20;
  d.common.w = 30;
  d.common.h = 40;
  // One quarter turn about the corner (10, 20) lays the height of 40 along x and sends the width
  // of 30 upwards. What rises above the container's top adds nothing to its height.
  d.common.rotate = 1;
  // Occupies x 10…50 and y −10…20: the container's height is 20, its width 50.
  auto node = subform(Layout::Position, {Box<model::Draw>(d)});
  EXPECT_EQ(f.run.size_of(node, 200, f.ctx, 0), (std::pair<double, double>{50, 20}));
}

TEST(XfaMeasure, CacheNeedsEqualInheritedSettings) {
  Fixture f;
  auto node = subform(Layout::Tb, {fixed(10, 10), fixed(20, 5)});
  f.run.size_of(node, 100, f.ctx, 0);
  const auto steps = f.run.steps;
  f.run.size_of(node, 100, f.ctx, 0);
  EXPECT_EQ(f.run.steps, steps + 1);  // one step for the call, none for the children
  // Font size cannot change these fixed children, but the stored size is reused only when the
  // inherited settings are equal, so this call must measure again.
  layout::Ctx bigger = f.ctx;
  bigger.size = 12;
  f.run.size_of(node, 100, bigger, 0);
  // The second call brought the count to steps + 1; going past steps + 2 means this one visited
  // the children as well.
  EXPECT_GT(f.run.steps, steps + 2);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
