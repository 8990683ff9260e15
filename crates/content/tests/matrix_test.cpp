/*
 * Checks Matrix through exact and near-exact numeric results: parsing from operands, composition
 * order, inversion and bounding boxes. Fallible calls are asserted before their result is
 * dereferenced, so a failure ends that test first.
 */
#include "quarn_content/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QUARN_TEST_FILE {

using quarn_content::Matrix;
using quarn_cos::object::Object;

TEST(Matrix, FromOperandsNeedsExactlySixNumbers) {
  std::vector<Object> six{Object(1), Object(0.5), Object(0), Object(1), Object(5), Object(7)};
  auto m = Matrix::from_operands(six);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (Matrix{1, 0.5, 0, 1, 5, 7}));
  // Still six operands, so only the name at index 3 can cause the rejection.
  auto with_name = six;
  with_name[3] = Object::name("X");
  EXPECT_FALSE(Matrix::from_operands(with_name));
  auto seven = six;
  seven.push_back(Object(1));
  EXPECT_FALSE(Matrix::from_operands(seven));
}

TEST(Matrix, ComposesSelfFirst) {
  // Order matters: (0,0) moves to (5,7), then doubles to (10,14); scaling first would leave (5,7).
  auto m = Matrix::translate(5, 7).then(Matrix::scale(2, 2));
  auto p = m.apply(0, 0);
  EXPECT_DOUBLE_EQ(p[0], 10);
  EXPECT_DOUBLE_EQ(p[1], 14);
}

TEST(Matrix, InverseRefusesNearSingular) {
  EXPECT_EQ(Matrix::identity().invert(), Matrix::identity());
  EXPECT_FALSE((Matrix{0, 0, 0, 0, 1, 1}).invert());
  // The determinant is about 1e-13, not zero, so an exact zero test would wrongly accept this
  // matrix.
  EXPECT_FALSE((Matrix{1, 1, 1, 1 + 1e-13, 0, 0}).invert());
  // Determinant 2*3 - 1*(-1) = 7 gives inexact sevenths, hence the tolerances below.
  Matrix m{2, 1, -1, 3, 4, 5};
  auto inv = m.invert();
  ASSERT_TRUE(inv);
  auto back = m.then(*inv);
  EXPECT_NEAR(back.a, 1, 1e-12);
  EXPECT_NEAR(back.b, 0, 1e-12);
  EXPECT_NEAR(back.e, 0, 1e-12);
  EXPECT_NEAR(back.f, 0, 1e-12);
}

TEST(Matrix, BoundingBoxOfRotatedRectSwapsSides) {
  Matrix rot{0, 1, -1, 0, 0, 0};
  auto r = rot.bbox({0, 0, 100, 50});
  EXPECT_DOUBLE_EQ(r[2] - r[0], 50);
  EXPECT_DOUBLE_EQ(r[3] - r[1], 100);
  double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN corners must leave an inverted box, minimum above maximum, rather than NaN bounds.
  auto all_nan = Matrix{nan, 0, 0, nan, nan, nan}.bbox({0, 0, 1, 1});
  EXPECT_EQ(all_nan[0], std::numeric_limits<double>::max());
  EXPECT_EQ(all_nan[2], -std::numeric_limits<double>::max());
}

}  // namespace QUARN_TEST_FILE
