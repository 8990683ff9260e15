/*
 * Feeds points and a scale through the geometry side of measuring, with no document involved, and
 * checks the length, area, angle and label that come out. reading() is held to values worked out
 * by hand, validate_geometry() to a table of accepted and refused shapes, and the kind names to a
 * round trip. The two functions differ in strictness: reading() gives a lone point a zero area,
 * while validate_geometry() refuses an area of two points. Tests share no state; each builds its
 * scale with uniform() and compares failures as text through error_of().
 */
#include "quarn_measure/reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace QUARN_TEST_FILE {

using quarn_measure::MeasureKind;
using quarn_measure::Point;
using quarn_measure::Scale;

namespace {

// The result of make is dereferenced directly, so the arguments must be ones it accepts. Tests
// that need an uneven or refused scale change the fields afterwards.
Scale uniform(double factor, const char* unit = "in", std::uint8_t precision = 2) {
  return *Scale::make(factor, unit, precision);
}

// Folds success and failure into one string, so a table row can expect either; the value of a
// success is dropped.
std::string error_of(const auto& result) {
  return result ? std::string("ok") : result.error().message();
}

}  // namespace

TEST(Reading, DistanceLengthLabelAndDirection) {
  // Angles are in degrees from the positive x axis with y pointing up, so a point straight below
  // gives -90, and one straight to the left gives 180 rather than -180.
  struct Case {
    Point to;
    double angle;
  } cases[] = {{{100, 0}, 0}, {{0, 100}, 90}, {{0, -100}, -90}, {{-100, 0}, 180}};
  for (const Case& c : cases) {
    std::vector<Point> pts{{0, 0}, c.to};
    auto r = quarn_measure::reading(MeasureKind::Distance, pts, uniform(1.0 / 72));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->length, 100.0 / 72, 1e-12);
    EXPECT_EQ(r->value, r->length);
    // 100 units at 1/72 are 1.3888..., which two decimals round to 1.39; the length itself stays
    // unrounded.
    EXPECT_EQ(r->label, "1.39 in");
    EXPECT_EQ(r->unit, "in");
    EXPECT_NEAR(r->angle, c.angle, 1e-9);
    EXPECT_EQ(r->area, 0);
  }
}

TEST(Reading, SeparateAxisFactors) {
  Scale s = uniform(1);
  // Only y is doubled, so the vertical run of 10 units must read 20 while x keeps its factor of 1.
  s.y = 2;
  std::vector<Point> pts{{5, 0}, {5, 10}};
  auto r = quarn_measure::reading(MeasureKind::Distance, pts, s);
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->length, 20);
  EXPECT_DOUBLE_EQ(r->delta_y, 20);
  EXPECT_DOUBLE_EQ(r->delta_x, 0);
}

TEST(Reading, AreaOfATriangleInEitherOrientation) {
  // The second list walks the same corners the other way round. A signed area would come out as
  // -50 there, so this pins the sign as well as half of 10 times 10.
  for (std::vector<Point> pts :
       {std::vector<Point>{{0, 0}, {10, 0}, {0, 10}}, std::vector<Point>{{0, 0}, {0, 10}, {10, 0}}}) {
    auto r = quarn_measure::reading(MeasureKind::Area, pts, uniform(1, "m"));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->area, 50);
    EXPECT_DOUBLE_EQ(r->value, 50);
    EXPECT_EQ(r->unit, "m^2");
    EXPECT_EQ(r->label, "50.00 m^2");
    EXPECT_NEAR(r->length, 10 + std::sqrt(200.0), 1e-12);  // the closing edge is not part of the length
  }
}

TEST(Reading, LabelPrecisionAndRounding) {
  // 2.5, 0.125 and 0.375 are exact in binary, so these rows are true ties: 0.125 drops to 0.12 and
  // 0.375 rises to 0.38, the even last digit each time.
  struct Case {
    double length;
    std::uint8_t precision;
    const char* label;
  } cases[] = {
      {2.5, 0, "2 u"},  // exact tie goes to even
      {3.5, 0, "4 u"}, {0.125, 2, "0.12 u"}, {0.375, 2, "0.38 u"}, {1.0 / 3, 6, "0.333333 u"}, {7, 0, "7 u"},
  };
  for (const Case& c : cases) {
    std::vector<Point> pts{{0, 0}, {c.length, 0}};
    auto r = quarn_measure::reading(MeasureKind::Perimeter, pts, uniform(1, "u", c.precision));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->label, c.label);
  }
}

TEST(Reading, DrawingInProgressAndRefusals) {
  // A shape still being drawn must give a reading and not an error, so one point yields zero with
  // the area unit already in the label.
  std::vector<Point> one{{3, 4}};
  auto r = quarn_measure::reading(MeasureKind::Area, one, uniform(1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, 0);
  EXPECT_EQ(r->label, "0.00 in^2");

  std::vector<Point> many(2049, Point{0, 0});
  EXPECT_EQ(error_of(quarn_measure::reading(MeasureKind::Perimeter, many, uniform(1))),
            quarn_measure::kGeometryMessage);
  // The unit is changed after make has returned, which shows that reading() checks the scale it is
  // handed.
  Scale bad = uniform(1);
  bad.unit = "";
  std::vector<Point> two{{0, 0}, {1, 0}};
  EXPECT_EQ(error_of(quarn_measure::reading(MeasureKind::Distance, two, bad)),
            "unit labels must be 1 to 24 printable characters");
}

TEST(Geometry, ShapeRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Points 5e-7 apart count as the same vertex. An area may repeat its first point at the end. The
  // bow tie's diagonals cross at (5, 5), and in the touching case the vertex (5, 0) lies on the
  // first edge. Coordinates are accepted up to 1e9 in magnitude, that value included.
  struct Case {
    const char* what;
    MeasureKind kind;
    std::vector<Point> points;
    const char* expected;
  } cases[] = {
      {"distance", MeasureKind::Distance, {{0, 0}, {1, 0}}, "ok"},
      {"distance of three",
       MeasureKind::Distance,
       {{0, 0}, {1, 0}, {2, 0}},
       "distance needs exactly two points"},
      {"perimeter of one", MeasureKind::Perimeter, {{0, 0}}, "perimeter needs at least two points"},
      {"area of two", MeasureKind::Area, {{0, 0}, {1, 0}}, "area needs at least three points"},
      {"same point",
       MeasureKind::Distance,
       {{0, 0}, {0, 0.0000005}},
       "adjacent measurement vertices must be distinct"},
      {"repeat inside a perimeter",
       MeasureKind::Perimeter,
       {{0, 0}, {5, 0}, {5, 0}},
       "adjacent measurement vertices must be distinct"},
      {"closed square", MeasureKind::Area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, "ok"},
      {"closed triangle", MeasureKind::Area, {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, "ok"},
      {"three points back to the first are not trimmed", MeasureKind::Area, {{0, 0}, {10, 0}, {0, 0}}, "ok"},
      {"bow tie",
       MeasureKind::Area,
       {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
       "area boundary must not intersect itself"},
      {"edges touching at a point",
       MeasureKind::Area,
       {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}},
       "area boundary must not intersect itself"},
      {"collinear overlapping edges", MeasureKind::Area, {{0, 0}, {10, 0}, {5, 0}, {15, 0}}, "ok"},
      {"coordinate of 1e9", MeasureKind::Distance, {{0, 0}, {1e9, -1e9}}, "ok"},
      {"coordinate beyond 1e9",
       MeasureKind::Distance,
       {{0, 0}, {1.0000001e9, 0}},
       quarn_measure::kGeometryMessage.data()},
      {"NaN", MeasureKind::Perimeter, {{0, 0}, {nan, 0}}, quarn_measure::kGeometryMessage.data()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(quarn_measure::validate_geometry(c.kind, c.points)), c.expected) << c.what;

  // The zigzag keeps neighbours distinct, so a perimeter breaks no rule but the count. A distance
  // gets the same message and not "exactly two points", so the count must be tested before the
  // rules of each kind.
  std::vector<Point> too_many;
  for (int i = 0; i < 2049; ++i) too_many.push_back({double(i), double(i % 2)});
  for (MeasureKind kind : {MeasureKind::Distance, MeasureKind::Perimeter, MeasureKind::Area})
    EXPECT_EQ(error_of(quarn_measure::validate_geometry(kind, too_many)), quarn_measure::kGeometryMessage);
}

TEST(Reading, KindTexts) {
  for (MeasureKind kind : {MeasureKind::Distance, MeasureKind::Perimeter, MeasureKind::Area})
    EXPECT_EQ(quarn_measure::kind_from_text(quarn_measure::kind_text(kind)), kind);
  EXPECT_EQ(quarn_measure::kind_text(MeasureKind::Perimeter), "perimeter");
  // Names are matched with case, so a capital letter makes the text unknown.
  EXPECT_EQ(quarn_measure::kind_from_text("Area"), std::nullopt);
}

}  // namespace QUARN_TEST_FILE
