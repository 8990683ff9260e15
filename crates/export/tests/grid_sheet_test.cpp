#include <gtest/gtest.h>

#include "quarn_export/table.hpp"

namespace QUARN_TEST_FILE {

using quarn_export::table::sheet_from_grid_marked;
using quarn_ocr::Word;
using quarn_ocr::tables::TableGrid;

namespace {
Word word(std::string text, float x0, float y0, float x1, float y1, std::optional<float> conf = {}) {
  return Word{std::move(text), {x0, y0, x1, y1}, conf, "lumo"};
}
}  // namespace

TEST(GridSheet, WordsGoToTheirCellsInReadingOrder) {
  // Two columns 10..110..300, two rows 0..50..100; the first row joined.
  TableGrid grid{{10, 110, 300}, {0, 50, 100}, {{0, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}, 0};
  const std::vector<Word> words = {
      word("Total", 150, 10, 200, 30),
      word("Grand", 20, 12, 80, 32),           // same line, further left
      word("b", 20, 55, 40, 70),
      word("a-next", 20, 75, 60, 90),          // one line lower: a line feed
      word("  ", 60, 55, 80, 70),              // blank: no text of its own
      word("doubt", 150, 60, 200, 80, 40.0f),  // read poorly
      word("out", 400, 10, 420, 20),           // outside the grid
      word("stamp", 250, 60, 290, 80),         // inside an ignore zone
  };
  const std::array<float, 4> zone{240, 60, 270, 80};  // the centre (270, 70) on its edge
  auto sheet = sheet_from_grid_marked(grid, words, 400, 200, "p1", std::span(&zone, 1), true, 60);
  ASSERT_EQ(sheet.cells.size(), 3u);
  EXPECT_EQ(sheet.cells[0].text, "Grand Total");
  EXPECT_EQ(sheet.cells[0].column_span, 2u);
  EXPECT_EQ(sheet.cells[1].text, "b\na-next");
  EXPECT_EQ(sheet.cells[2].text, "doubt");
  EXPECT_TRUE(sheet.cells[2].marked);
  EXPECT_FALSE(sheet.cells[1].marked);
  EXPECT_EQ(sheet.column_widths, (std::vector<float>{100, 190}));
  EXPECT_EQ(sheet.columns, 2u);
  EXPECT_EQ(sheet.rows, 2u);
  EXPECT_EQ(sheet.header_rows, 1u);  // one filled cell in row 0
  EXPECT_EQ(sheet.name, "p1");

  sheet = sheet_from_grid_marked(grid, words, 400, 200, "p1", {}, false, 60);
  EXPECT_EQ(sheet.cells.size(), 3u);
  EXPECT_EQ(sheet.cells[2].text, "doubt stamp");
  for (const auto& c : sheet.cells) EXPECT_FALSE(c.marked);

  // No words: a sheet without cells; no boundaries: no widths, no rows.
  EXPECT_TRUE(sheet_from_grid_marked(grid, {}, 400, 200, "e", {}, true, 60).cells.empty());
  const auto bare = sheet_from_grid_marked(TableGrid{}, words, 400, 200, "e", {}, true, 60);
  EXPECT_TRUE(bare.cells.empty());
  EXPECT_EQ(bare.columns, 0u);
  EXPECT_TRUE(bare.column_widths.empty());
}

TEST(GridSheet, SkewTurnsCentresIntoTheGridFrame) {
  // A word near the corner of a 1000 x 1000 image moves by several pixels
  // under a 3 degree turn: it lands in the row above.
  TableGrid grid{{0, 500, 1000}, {0, 910, 1000}, {}, 3.0f};
  const std::vector<Word> words = {word("x", 960, 920, 980, 930)};
  const auto turned = sheet_from_grid_marked(grid, words, 1000, 1000, "s", {}, false, 60);
  grid.skew = 0;
  const auto straight = sheet_from_grid_marked(grid, words, 1000, 1000, "s", {}, false, 60);
  ASSERT_EQ(turned.cells.size(), 1u);
  ASSERT_EQ(straight.cells.size(), 1u);
  EXPECT_EQ(straight.cells[0].row, 1u);
  EXPECT_NE(turned.cells[0].row, straight.cells[0].row);
}

}  // namespace QUARN_TEST_FILE
