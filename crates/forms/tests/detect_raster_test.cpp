#include "quarn_forms/detect/raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace QUARN_TEST_FILE {

namespace {

using quarn_forms::detect::Rect;
using namespace quarn_forms::detect::raster;

// A white opaque RGBA image on which black pixels are drawn.
struct Image {
  std::uint32_t width, height;
  std::vector<std::uint8_t> rgba;
  Image(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}
  void dark(std::uint32_t x, std::uint32_t y) {
    auto* p = &rgba[(std::size_t{y} * width + x) * 4];
    p[0] = p[1] = p[2] = 0;
  }
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (auto y = y0; y < y1; ++y)
      for (auto x = x0; x < x1; ++x) dark(x, y);
  }
  // A box ruled with 1-pixel lines; x1, y1 exclusive.
  void ruled(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    fill(x0, y0, x1, y0 + 1);
    fill(x0, y1 - 1, x1, y1);
    fill(x0, y0, x0 + 1, y1);
    fill(x1 - 1, y0, x1, y1);
  }
  quarn_forms::detect::Shapes shapes(double scale) const { return quarn_forms::detect::raster::shapes(rgba, width, height, scale); }
};

void expect_rect(const Rect& got, const Rect& want) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "corner " << i;
}

TEST(RasterShapes, InputsOutsideTheLimitsGiveNothing) {
  Image ok(400, 200);
  ok.fill(50, 100, 350, 101);
  ASSERT_EQ(ok.shapes(2).lines.size(), 1u);
  EXPECT_TRUE(ok.shapes(0.2).empty());
  EXPECT_TRUE(ok.shapes(21).empty());
  Image narrow(7, 200);
  EXPECT_TRUE(narrow.shapes(1).empty());
  EXPECT_TRUE(shapes(std::vector<std::uint8_t>(16), 13'000'000, 1, 1).empty());
  EXPECT_TRUE(shapes(std::vector<std::uint8_t>(ok.rgba.begin(), ok.rgba.end() - 1), 400, 200, 2).empty());
  // Transparent pixels count as white, whatever their colour.
  Image clear = ok;
  for (std::size_t i = 3; i < clear.rgba.size(); i += 4) clear.rgba[i] = 0;
  EXPECT_TRUE(clear.shapes(2).empty());
}

TEST(RasterShapes, UnderlineUnlessClosedAtBothEnds) {
  Image plain(400, 200);
  plain.fill(50, 100, 350, 101);
  auto got = plain.shapes(2);
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_TRUE(got.boxes.empty());
  expect_rect(got.lines[0], {25, 50, 175, 50});

  Image both = plain;
  both.fill(50, 92, 51, 101);
  both.fill(349, 92, 350, 101);
  EXPECT_TRUE(both.shapes(2).lines.empty());

  Image one = plain;
  one.fill(50, 92, 51, 101);
  EXPECT_EQ(one.shapes(2).lines.size(), 1u);
}

TEST(RasterShapes, EmptyRuledBoxReachesTheRulesOuterEdges) {
  Image img(400, 200);
  img.ruled(100, 80, 300, 120);
  auto got = img.shapes(2);
  EXPECT_TRUE(got.lines.empty());
  ASSERT_EQ(got.boxes.size(), 1u);
  // Pixels [100, 300) x [80, 120) from the top of a 200-pixel image.
  expect_rect(got.boxes[0], {50, 40, 150, 60});
}

TEST(RasterShapes, LabelledBoxGivesItsEmptyPart) {
  Image img(600, 200);
  img.ruled(100, 80, 500, 120);
  // Print in the left part, nearly as tall as the box: dots too small and
  // too far apart to be rules. The last column of print is pixel 186.
  for (std::uint32_t x = 106; x < 190; x += 6)
    for (std::uint32_t y = 84; y < 116; y += 6) img.fill(x, y, x + 3, y + 3);
  auto got = img.shapes(2);
  ASSERT_EQ(got.boxes.size(), 1u);
  const Rect& box = got.boxes[0];
  // From the first empty column (187) plus the bridged gap of 2 to the
  // box's right edge.
  EXPECT_NEAR(box.x0, 189 / 2.0, 1e-9);
  EXPECT_NEAR(box.x1, 250, 1e-9);
  EXPECT_NEAR(box.y0, 40, 1e-9);
  EXPECT_NEAR(box.y1, 60, 1e-9);
}

TEST(RasterShapes, RegionAtTheImageBorderIsNoBox) {
  Image img(400, 200);
  // Three sides of a box against the left edge: the inside touches the border.
  img.fill(0, 80, 200, 81);
  img.fill(0, 119, 200, 120);
  img.fill(199, 80, 200, 120);
  EXPECT_TRUE(img.shapes(2).boxes.empty());
}

TEST(Runs, MarksLongMostlyDarkRunsWithTheirGaps) {
  // One row: a run of 6 with a one-position gap, a short run, a sparse run.
  const std::vector<std::uint8_t> row{1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const auto got = runs(row, 20, 1, 4, 1, Direction::Horizontal);
  const std::vector<std::uint8_t> want{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(got, want);
  // The same as a column.
  EXPECT_EQ(runs(row, 1, 20, 4, 1, Direction::Vertical), want);
  // With gaps of 2 bridged, 1 0 0 1 0 0 1 0 0 1 is too sparse to count.
  EXPECT_EQ(runs(row, 20, 1, 4, 2, Direction::Horizontal), want);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
