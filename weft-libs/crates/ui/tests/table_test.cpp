#include "weft_ui/table.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_ui::testing::Harness;
namespace tk = weft_ui::tk;
namespace table = weft_ui::table;

const std::vector<table::Column> kColumns = {{"Name", 200, 120, 4000}, {"Pages", 100, 80, 300}, {"Size", 80, 60, 4000}};

struct Table {
  Harness h;
  tk::Id id = tk::Id::from("files");
  std::size_t rows = 100;
  std::vector<std::size_t> drawn;
  table::TableOutput out;

  void frame() {
    drawn.clear();
    h.frame([&](tk::Ui& ui) {
      out = table::show(ui, id, tk::Rect::from_min_size({0, 0}, {600, 300}), kColumns, rows, {},
                        [&](table::RowCells& r) {
                          drawn.push_back(r.row);
                          EXPECT_EQ(r.cells.size(), kColumns.size());
                        });
    });
  }
};

}  // namespace

TEST(Table, DraggedEdgeResizesWithinTheColumnsBoundsAndReadsBack) {
  Table t;
  t.frame();
  EXPECT_EQ(t.out.widths, (std::vector<float>{200, 100, 80}));
  // Only the rows in view are drawn: 300 - 28 points of 32-point rows.
  ASSERT_FALSE(t.drawn.empty());
  EXPECT_EQ(t.drawn.front(), 0u);
  EXPECT_LE(t.drawn.size(), 10u);

  // The edge right of "Name" dragged far left stops at its minimum.
  const tk::Vec2 edge{200, 14};
  t.h.press(edge);
  t.frame();
  for (float x = 190; x >= -200; x -= 30) {
    t.h.move({x, 14});
    t.frame();
  }
  t.h.release({-200, 14});
  t.frame();
  EXPECT_EQ(t.out.widths[0], 120);
  EXPECT_EQ(table::widths(t.h.ctx, t.id), t.out.widths);

  // Pages is capped at its maximum.
  t.h.press({220, 14});
  t.frame();
  for (float x = 250; x <= 700; x += 50) {
    t.h.move({x, 14});
    t.frame();
  }
  t.h.release({700, 14});
  t.frame();
  EXPECT_EQ(t.out.widths[1], 300);
}

TEST(Table, HeadingClickIsReportedAndForgetStartsOver) {
  Table t;
  t.frame();
  t.h.press({260, 14});
  t.frame();
  t.h.release({260, 14});
  t.frame();
  ASSERT_TRUE(t.out.heading_clicked.has_value());
  EXPECT_EQ(*t.out.heading_clicked, 1u);

  const std::vector<float> saved = {5000, -1, std::numeric_limits<float>::quiet_NaN()};
  table::set_widths(t.h.ctx, t.id, kColumns, saved);
  t.frame();
  // Clamped to the bounds; a value that is not a number takes the initial width.
  EXPECT_EQ(t.out.widths, (std::vector<float>{4000, 80, 80}));
  table::forget(t.h.ctx, t.id);
  EXPECT_FALSE(table::widths(t.h.ctx, t.id).has_value());
  t.frame();
  EXPECT_EQ(t.out.widths, (std::vector<float>{200, 100, 80}));
}

TEST(Table, AHeadingDraggedOntoAnotherReportsTheMove) {
  Table t;
  t.frame();
  // The heading under the pointer is reported, none is dragged yet.
  t.h.move({320, 14});
  t.frame();
  EXPECT_EQ(t.out.heading_hovered, std::optional<std::size_t>(2));
  EXPECT_FALSE(t.out.heading_dragged);
  // "Size" (300 to 380) let go on the right half of "Name" (0 to 200);
  // while it is dragged the table says which heading it is.
  t.h.press({320, 14});
  t.frame();
  for (float x = 300; x >= 150; x -= 30) {
    t.h.move({x, 14});
    t.frame();
    EXPECT_FALSE(t.out.moved);
    if (x < 300) { EXPECT_EQ(t.out.heading_dragged, std::optional<std::size_t>(2)) << x; }
  }
  t.h.release({150, 14});
  t.frame();
  ASSERT_TRUE(t.out.moved);
  EXPECT_EQ(t.out.moved->column, 2u);
  EXPECT_EQ(t.out.moved->target, 0u);
  EXPECT_TRUE(t.out.moved->after);
  EXPECT_FALSE(t.out.heading_clicked);
  t.frame();
  EXPECT_FALSE(t.out.moved);
  EXPECT_FALSE(t.out.heading_dragged);
}

// An edge dragged by less than half a point is no resize: it is not
// reported and the width goes back when the drag ends.
TEST(Table, AnEdgeMovedLessThanHalfAPointIsGivenBack) {
  Table t;
  t.frame();
  t.h.press({200, 14});
  t.frame();
  t.h.move({200.4f, 14});
  t.frame();
  EXPECT_FALSE(t.out.resized);
  t.h.release({200.4f, 14});
  t.frame();
  t.frame();
  EXPECT_FALSE(t.out.resized);
  EXPECT_EQ(t.out.widths[0], 200);
}

// Columns wider than the table scroll sideways, and the headings with them:
// after the body has scrolled, the heading under a point is the one over
// the column there.
TEST(Table, TheHeaderScrollsSidewaysWithTheBody) {
  Table t;
  table::set_widths(t.h.ctx, t.id, kColumns, std::vector<float>{500, 300, 80});
  t.frame();
  t.h.move({550, 14});
  t.frame();
  EXPECT_EQ(t.out.heading_hovered, std::optional<std::size_t>(1));
  EXPECT_EQ(t.out.scroll_x, 0);
  t.h.move({300, 150});
  t.h.pending.push_back(tk::event::Wheel{{-300, 0}, {}});
  t.frame();
  t.frame();
  ASSERT_GT(t.out.scroll_x, 0);
  t.h.move({550, 14});
  t.frame();
  const float at = 550 + t.out.scroll_x;  // in the columns' own coordinates
  const std::size_t under = at < 500 ? 0 : at < 800 ? 1 : 2;
  EXPECT_EQ(t.out.heading_hovered, std::optional<std::size_t>(under)) << t.out.scroll_x;
  EXPECT_NE(under, 1u) << "scrolled far enough to move past Pages";
}

}  // namespace QUARN_TEST_FILE
