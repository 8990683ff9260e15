#include "weft_ui/grid.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_ui::testing::Harness;
namespace tk = weft_ui::tk;
namespace grid = weft_ui::grid;

}  // namespace

// Each column is as wide as its widest cell, 10 points lie between the
// columns and 8 between the rows, and a row is as high as its highest cell;
// the widths settle on the second frame.
TEST(Grid, ColumnsTakeTheirWidestCellAndTheSpacingLiesBetween) {
  Harness h;
  const std::vector<std::vector<tk::Vec2>> sizes = {{{40, 20}, {100, 24}}, {{70, 10}, {30, 30}}};
  std::vector<std::vector<tk::Rect>> placed;
  tk::Rect after;
  for (int frame = 0; frame < 2; ++frame)
    h.frame([&](tk::Ui& ui) {
      placed.assign(sizes.size(), {});
      const tk::Vec2 start = ui.cursor();
      grid::show(ui, tk::Id::from("grid"), {10, 8}, [&](grid::Grid& g) {
        for (std::size_t r = 0; r < sizes.size(); ++r) {
          for (const tk::Vec2 size : sizes[r]) g.cell([&](tk::Ui& cell) { placed[r].push_back(cell.allocate_space(size)); });
          g.end_row();
        }
      });
      after = tk::Rect::from_min_max(start, ui.min_rect().max);
    });
  const tk::Vec2 o = placed[0][0].min;
  EXPECT_FLOAT_EQ(placed[0][1].min.x, o.x + 70 + 10) << "the first column is as wide as its widest cell";
  EXPECT_FLOAT_EQ(placed[1][1].min.x, placed[0][1].min.x);
  EXPECT_FLOAT_EQ(placed[1][0].min.y, o.y + 24 + 8) << "the first row is as high as its highest cell";
  EXPECT_FLOAT_EQ(placed[1][1].min.y, placed[1][0].min.y);
  EXPECT_FLOAT_EQ(after.max.y, o.y + 24 + 8 + 30) << "no gap below the last row";
  EXPECT_FLOAT_EQ(after.max.x, o.x + 70 + 10 + 100);
}

}  // namespace QUARN_TEST_FILE
