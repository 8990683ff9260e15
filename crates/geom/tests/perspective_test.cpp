/*
 * Exercises the homography solver and the corner ordering on good and degenerate quads. Solved
 * maps are judged by their coefficients or by where they send the source corners. Ordering results
 * are compared exactly, since order_quad only rearranges its input points and computes no new
 * coordinates.
 */
#include "quarn_geom/perspective.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QUARN_TEST_FILE {

using quarn_geom::perspective::Homography;
using quarn_geom::perspective::order_quad;
using quarn_geom::perspective::Point;
using quarn_geom::perspective::Quad;

namespace {
// Both quads run clockwise from the top left with y pointing down, the order that order_quad
// returns.
const Quad kUnit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
const Quad kSquare10{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
}  // namespace

TEST(Homography, UnitSquareOntoItselfIsIdentity) {
  auto h = Homography::from_points(kUnit, kUnit);
  ASSERT_TRUE(h);
  const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(h->h[i], expected[i], 1e-12) << i;
  // Exact, because this coefficient is assigned rather than solved for.
  EXPECT_EQ(h->h[8], 1.0);
}

TEST(Homography, MapsPhotographedCornersOntoRectangle) {
  Quad src{{{12.5, 30}, {410, 8}, {430, 590}, {3, 560}}};
  Quad dst{{{0, 0}, {400, 0}, {400, 600}, {0, 600}}};
  auto h = Homography::from_points(src, dst);
  ASSERT_TRUE(h);
  for (int i = 0; i < 4; ++i) {
    Point p = h->apply(src[i]);
    EXPECT_NEAR(p.x, dst[i].x, 1e-6);
    EXPECT_NEAR(p.y, dst[i].y, 1e-6);
  }
  EXPECT_NE(h->h[6], 0.0);  // a true perspective, not an affine map
}

TEST(Homography, DegenerateOrNonFiniteSourcesGiveNone) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Quad bad[] = {
      {{{0, 0}, {1, 1}, {2, 2}, {0, 5}}},   // three collinear
      {{{0, 0}, {0, 0}, {1, 1}, {0, 1}}},   // two coincide
      {{{0, 0}, {1, 0}, {1, 1}, {inf, 1}}},
      {{{nan, 0}, {1, 0}, {1, 1}, {0, 1}}},
  };
  for (const Quad& q : bad) EXPECT_FALSE(Homography::from_points(q, kUnit));
  // The infinite corner now sits in the target, which has its own finiteness check.
  EXPECT_FALSE(Homography::from_points(kUnit, bad[2]));
}

TEST(OrderQuad, AnyInputOrderGivesClockwiseFromTopLeft) {
  Quad q = kSquare10;
  // next_permutation ends after the last order, so starting from the lowest one makes the loop
  // visit all 24; both calls must use the same comparison.
  std::sort(q.begin(), q.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  do {
    auto ordered = order_quad(q);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(*ordered, kSquare10);
  } while (std::next_permutation(q.begin(), q.end(), [](Point a, Point b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  }));
}

TEST(OrderQuad, SelfCrossingOrderIsPutRight) {
  auto ordered = order_quad({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
  ASSERT_TRUE(ordered);
  EXPECT_EQ(*ordered, kSquare10);
}

TEST(OrderQuad, RefusesQuadsThatAreNotConvexOrTooThin) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For the thin quad the extent is 1000, so each turn of 0.1 clears its floor of 0.001, but half
  // the sum, 0.2, stays below the area floor of 1. The dented quad fails earlier, on a negative
  // turn.
  const Quad bad[] = {
      {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}},         // one corner inside the others' triangle
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}},           // on one line
      {{{0, 0}, {1000, 0}, {1000, 0.0001}, {0, 0.0001}}},  // turns pass, area too small
      {{{0, 0}, {10, 0}, {10, nan}, {0, 10}}},
  };
  for (const Quad& q : bad) EXPECT_FALSE(order_quad(q));
}

}  // namespace QUARN_TEST_FILE
