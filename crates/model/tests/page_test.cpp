/*
 * Checks how page geometry is derived from raw dictionary values: boxes, rotation, user unit,
 * display size and the matrix from display to page coordinates. Pages are assembled in memory from
 * direct values, and an empty document is passed along because the getters require one. The last
 * test covers the size estimate for objects, whose expected values are sums of fixed costs and
 * name lengths.
 */
#include "quarn_model/page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_model::Matrix;
using quarn_model::Page;
using quarn_model::Rect;

namespace {

Object arr(std::initializer_list<Object> items) { return Object(Array(items)); }

// Entries are set as given and nothing is inherited, so a key left out of the list is truly absent
// and exercises the getter's default.
Page page_with(std::initializer_list<std::pair<const char*, Object>> entries) {
  Page p;
  for (const auto& [k, v] : entries) p.dict.set(k, v);
  p.id = {3, 0};
  return p;
}

}  // namespace

// Elements that are not numbers are dropped before counting, and exactly four finite numbers must
// remain. Corners are then sorted per axis: [1.5 2 3.25 -4] gives y from -4 to 2. Everything else,
// a null pointer included, yields no rectangle.
TEST(PageGeometry, ReadsRectangles) {
  Document doc = Document::new_empty();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Object value;
    std::optional<Rect> expected;
  } cases[] = {
      {"corners swapped", arr({612, 792, 0, 0}), Rect{0, 0, 612, 792}},
      {"three numbers", arr({0, 0, 612}), std::nullopt},
      {"a name is skipped", arr({0, Object::name("x"), 0, 612, 792}), Rect{0, 0, 612, 792}},
      {"reals", arr({1.5, 2, 3.25, -4}), Rect{1.5, -4, 3.25, 2}},
      {"five numbers", arr({0, 0, 1, 1, 1}), std::nullopt},
      {"not finite", arr({0, 0, nan, 1}), std::nullopt},
      {"not an array", Object(5), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_model::rect(doc, &c.value), c.expected) << c.what;
  EXPECT_EQ(quarn_model::rect(doc, nullptr), std::nullopt);
}

// The result is the overlap of both boxes: -10 is raised to 0 while 100 stays. If the overlap has
// no area, the media box is used whole, and without either box the page is 612 by 792.
TEST(PageGeometry, CropBoxIsClippedToMediaBox) {
  Document doc = Document::new_empty();
  auto media = arr({0, 0, 612, 792});
  EXPECT_EQ(page_with({{"MediaBox", media}, {"CropBox", arr({-10, -10, 100, 100})}}).crop(doc),
            (Rect{0, 0, 100, 100}));
  EXPECT_EQ(page_with({{"MediaBox", media}, {"CropBox", arr({700, 800, 900, 900})}}).crop(doc),
            (Rect{0, 0, 612, 792}));
  EXPECT_EQ(page_with({{"MediaBox", media}, {"CropBox", arr({612, 0, 700, 792})}}).crop(doc),
            (Rect{0, 0, 612, 792}));  // only touching
  EXPECT_EQ(page_with({}).crop(doc), (Rect{0, 0, 612, 792}));
}

// Rotation is reduced to 0 up to 270, so -90 becomes 270 and 450 becomes 90. A value that is not a
// whole multiple of 90 counts as 0, as do huge reals such as 1e300. The user unit is held between
// 1 and 75000, with 1 for NaN or a non-number.
TEST(PageGeometry, RotationAndUserUnit) {
  Document doc = Document::new_empty();
  struct Rot {
    Object value;
    int expected;
  } rotations[] = {{Object(-90), 270}, {Object(450), 90},     {Object(45), 0},
                   {Object(90.0), 90}, {Object(90.5), 0},     {Object::name("x"), 0},
                   {Object(1e300), 0}, {Object(-1e300), 0},   {Object(std::int64_t{-720}), 0}};
  for (const auto& r : rotations) EXPECT_EQ(page_with({{"Rotate", r.value}}).rotation(doc), r.expected);
  EXPECT_EQ(page_with({}).rotation(doc), 0);

  struct Unit {
    Object value;
    double expected;
  } units[] = {{Object(0.5), 1}, {Object(2), 2}, {Object(100000), 75000},
               {Object(std::numeric_limits<double>::quiet_NaN()), 1}, {Object::name("x"), 1}};
  for (const auto& u : units) EXPECT_EQ(page_with({{"UserUnit", u.value}}).user_unit(doc), u.expected);
}

TEST(PageGeometry, DisplaySizeAndViewMatrix) {
  Document doc = Document::new_empty();
  Page p = page_with({{"MediaBox", arr({0, 0, 200, 100})}, {"Rotate", Object(90)}});
  EXPECT_EQ(p.display_size(doc), (std::pair<double, double>{100, 200}));
  Matrix m = p.view_matrix(doc);
  // The matrix maps display points back to the page: the quarter turn makes the 200 by 100 page
  // display as 100 by 200, and its display origin is page point (200, 0).
  EXPECT_EQ(m.apply(0, 0), (std::pair<double, double>{200, 0}));
  EXPECT_EQ(m.apply(100, 200), (std::pair<double, double>{0, 100}));

  // The display origin lands on the corner the rotation brings to the lower
  // left, for every rotation.
  const std::pair<double, double> origin[] = {{10, 20}, {110, 20}, {110, 220}, {10, 220}};
  for (int r = 0; r < 4; ++r) {
    // The box starts at (10, 20) rather than zero, so a matrix that ignored the box offset would
    // fail.
    Page q = page_with({{"MediaBox", arr({10, 20, 110, 220})}, {"Rotate", Object(90 * r)}});
    EXPECT_EQ(q.view_matrix(doc).apply(0, 0), origin[r]) << r * 90;
  }

  Page big = page_with({{"MediaBox", arr({0, 0, 200, 100})}, {"UserUnit", Object(2)}});
  EXPECT_EQ(big.display_size(doc), (std::pair<double, double>{400, 200}));
  // Display size grows with the unit while the matrix shrinks by it: display point (400, 200) maps
  // to page point (200, 100).
  EXPECT_EQ(big.view_matrix(doc), (Matrix{0.5, 0, 0, 0.5, 0, 0}));
}

TEST(PageGeometry, WeightBoundsCopies) {
  Dict d;
  d.set("Type", Object::name("Page"));  // 4 + (56 + 4)
  d.set("Count", Object(3));             // 5 + 56
  // 56 for the dictionary itself, 64 for the Type entry and 61 for Count, 181 in all.
  EXPECT_EQ(quarn_model::weight(Object(d), 0), 56u + 64u + 61u);
  EXPECT_EQ(quarn_model::weight(Object(quarn_cos::object::ObjRef{4, 0}), 0), 56u);
  EXPECT_EQ(quarn_model::weight(arr({1, 2}), 0), 56u * 3);
  // The second argument is the nesting depth already reached. At 257 even a plain integer weighs
  // the largest size instead of 56.
  EXPECT_EQ(quarn_model::weight(Object(1), 257), std::numeric_limits<std::size_t>::max());
}

}  // namespace QUARN_TEST_FILE
