// Ink lifted off photographed paper: thresholds, stroke sizes, what counts
// as ink and what as paper, and the kernels against plain loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "quarn_engine/signature_scan.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine::signature_scan;
using Grey = std::vector<std::uint8_t>;

TEST(SignatureInk, ThresholdsAndStrokeSizes) {
  const std::pair<std::uint8_t, std::pair<float, float>> cases[] = {
      {0, {100.0f, 50.0f}}, {50, {56.0f, 28.0f}}, {100, {12.0f, 6.0f}}, {200, {12.0f, 6.0f}}};
  for (auto [s, expected] : cases) EXPECT_EQ(thresholds(s), expected) << int(s);
  EXPECT_EQ(stroke_size(1000, 1000, std::nullopt), 12u);
  EXPECT_EQ(stroke_size(300, 300, std::nullopt), 4u);
  EXPECT_EQ(stroke_size(300, 300, 7), 7u);
  EXPECT_EQ(stroke_size(300, 300, 2), 4u);
}

// Paper of 220 with a horizontal stroke of `value`, `thick` rows high, from
// x0 to x1 at row y.
void stroke(Grey& g, std::size_t w, std::size_t y, std::size_t x0, std::size_t x1, std::size_t thick,
            std::uint8_t value) {
  for (std::size_t r = y; r < y + thick; ++r)
    for (std::size_t x = x0; x < x1; ++x) g[r * w + x] = value;
}

TEST(SignatureInk, PaperAloneHoldsNoInk) {
  // (Pure black is left out: its paper estimate is kept at 1, above it.)
  for (std::uint8_t v : {1, 90, 200, 255}) {
    Grey g(120 * 80, v);
    auto r = extract_ink(g, 120, 80, {std::nullopt, true, 50});
    EXPECT_FALSE(r.found) << int(v);
    EXPECT_EQ(std::count(r.alpha.begin(), r.alpha.end(), 0), 120 * 80);
  }
  // Sizes that do not fit give an all-zero opacity of the input's length.
  Grey odd(10, 0);
  for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 10}, {3, 3}, {10, 0}}) {
    auto r = extract_ink(odd, w, h, {});
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.alpha, Grey(10, 0));
  }
}

TEST(SignatureInk, AStrokeIsFoundAndBoxed) {
  const std::size_t w = 200, h = 120;
  Grey g(w * h, 220);
  stroke(g, w, 60, 40, 160, 3, 30);
  auto r = extract_ink(g, w, h, {std::nullopt, true, 50});
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.x, 40u);
  EXPECT_EQ(r.y, 60u);
  EXPECT_EQ(r.width, 120u);
  EXPECT_EQ(r.height, 3u);
  EXPECT_EQ(r.alpha[61 * w + 100], 255);
  EXPECT_EQ(r.alpha[20 * w + 100], 0);
}

TEST(SignatureInk, SpecksVanishAndFaintInkNeedsAFirmNeighbour) {
  const std::size_t w = 200, h = 120;
  // A 2 × 2 speck has fewer than six strong pixels.
  Grey speck(w * h, 220);
  stroke(speck, w, 50, 90, 92, 2, 20);
  EXPECT_FALSE(extract_ink(speck, w, h, {std::nullopt, true, 50}).found);
  EXPECT_TRUE(extract_ink(speck, w, h, {std::nullopt, false, 50}).found);
  // Faint ink (darkness between the thresholds) joined to a firm stroke
  // keeps part of its opacity; alone it vanishes.
  Grey joined(w * h, 220);
  stroke(joined, w, 60, 40, 100, 3, 30);
  stroke(joined, w, 60, 100, 160, 3, 180);
  auto with = extract_ink(joined, w, h, {std::nullopt, true, 50});
  const auto faint = with.alpha[61 * w + 130];
  EXPECT_GT(faint, 0);
  EXPECT_LT(faint, 255);
  Grey alone(w * h, 220);
  stroke(alone, w, 60, 100, 160, 3, 180);
  auto without = extract_ink(alone, w, h, {std::nullopt, true, 50});
  EXPECT_EQ(without.alpha[61 * w + 130], 0);
}

TEST(SignatureInk, ATableBesideTheSheetIsNotInk) {
  const std::size_t w = 300, h = 200;
  Grey g(w * h, 225);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < 80; ++x) g[y * w + x] = 40;  // dark desk, wider than any stroke
  stroke(g, w, 100, 150, 260, 3, 30);
  auto r = extract_ink(g, w, h, {std::nullopt, true, 50});
  ASSERT_TRUE(r.found);
  EXPECT_GE(r.x, 140u);
  for (std::size_t y = 0; y < h; ++y) EXPECT_EQ(r.alpha[y * w + 40], 0) << y;
}

TEST(SignatureInk, KernelsAgreeWithPlainLoops) {
  std::mt19937 rng(7);
  for (std::size_t len : {1u, 2u, 7u, 40u}) {
    Grey line(len);
    for (auto& v : line) v = static_cast<std::uint8_t>(rng());
    for (std::size_t r : {0u, 1u, 3u, 50u}) {
      for (auto kind : {Extremum::Max, Extremum::Min}) {
        auto got = sliding_extremum(line, r, kind);
        for (std::size_t i = 0; i < len; ++i) {
          std::uint8_t want = line[i];
          for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(r);
               j <= static_cast<std::ptrdiff_t>(i + r); ++j) {
            const auto v = line[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, len - 1))];
            want = kind == Extremum::Max ? std::max(want, v) : std::min(want, v);
          }
          EXPECT_EQ(got[i], want) << len << " " << r << " " << i;
        }
      }
    }
  }
  // Diagonal neighbours join; numbering follows each component's first pixel.
  const Grey mask{1, 0, 0, 1,  //
                  0, 1, 0, 1,  //
                  0, 0, 0, 0,  //
                  1, 1, 0, 1};
  auto c = label_components(mask, 4, 4);
  EXPECT_EQ(c.count, 4u);
  EXPECT_EQ(c.labels, (std::vector<std::uint32_t>{1, 0, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 3, 3, 0, 4}));
  // The blur's edge windows average what is inside the image.
  std::vector<float> row{0, 0, 9};
  box_blur(row, 3, 1, 1);
  EXPECT_EQ(row, (std::vector<float>{0, 3, 4.5f}));
  EXPECT_EQ(luminance(Grey{255, 0, 0, 255, 255, 255}), (Grey{76, 255}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
