/*
 * Checks that a rectangle's names, indexes, iteration and four-number array form agree on one
 * corner order.
 */
#include "quarn_geom/rect.hpp"

#include <gtest/gtest.h>

#include <array>

namespace QUARN_TEST_FILE {

using quarn_geom::Rect;

TEST(Rect, IndexAndNameAddressTheSameCorner) {
  Rect r{1, 2, 3, 4};
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], static_cast<double>(i + 1)) << i;
  r[0] = 10, r[1] = 20, r[2] = 30, r[3] = 40;
  EXPECT_EQ(r, (Rect{10, 20, 30, 40}));
  auto [x0, y0, x1, y1] = r;
  EXPECT_EQ((Rect{x0, y0, x1, y1}), r);
  EXPECT_EQ(r.x1, 30);
  double sum = 0;
  for (double v : r) sum += v;
  EXPECT_EQ(sum, 100);
  // The printer treats the rectangle as a container because it has iterators, so failure messages
  // show the four corners.
  EXPECT_EQ(::testing::PrintToString(r), "{ 10, 20, 30, 40 }");
}

TEST(Rect, ConvertsToAndFromFourNumbersInTheSameOrder) {
  const std::array<double, 4> numbers{1, 2, 3, 4};
  const Rect r = numbers;
  EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
  EXPECT_EQ((static_cast<std::array<double, 4>>(r)), numbers);
  // With the array on the left, the comparison works through the reversed Rect equality and the
  // implicit conversion from an array.
  EXPECT_EQ(numbers, r);
}

}  // namespace QUARN_TEST_FILE
