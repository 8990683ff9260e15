/*
 * Checks a scale's whole life: made from a factor, a calibration or a drawing ratio, validated,
 * written as a measure dictionary, read back, and stored in or looked up from a page's viewports.
 * Documents are built in memory by the measure_test helpers, and PDF text is parsed by obj() where
 * a dictionary has to be odd or refused. The viewport tests rely on the later entry winning where
 * rectangles overlap, which is what lets set_scale() append and still take effect. The last test
 * covers the conversion between view and user coordinates. Error messages are compared word for
 * word, so rewording one means changing these tables too.
 */
#include "quarn_measure/scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "helpers.hpp"

namespace QUARN_TEST_FILE {

using measure_test::obj;
using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_measure::PageUnit;
using quarn_measure::Point;
using quarn_measure::Scale;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One default user space unit is 1/72 inch, so this scale reads true paper size. Tests copy it and
// alter a field to get a variant.
Scale inch_scale(std::uint8_t precision = 2) {
  return *Scale::make(1.0 / 72, "in", precision);
}

// Gives "ok" or the message, so accepted and refused cases can share a table column.
std::string error_of(const auto& result) {
  return result ? std::string("ok") : result.error().message();
}

}  // namespace

TEST(Scale, MakeWritesAreaUnitAndRatio) {
  const Scale s = inch_scale();
  EXPECT_EQ(s.area_unit, "in^2");
  // make writes the factor with enough digits to identify the double, unlike ratio_number below,
  // which shortens 1.0000004 to 1.
  EXPECT_EQ(s.ratio, "1 pt = 0.013888888888888888 in");
  // The x factor already leads to the final unit, so the distance and area factors have nothing
  // left to convert and stay at 1.
  EXPECT_EQ(s.distance_factor, 1.0);
  EXPECT_EQ(s.area_factor, 1.0);
  EXPECT_EQ(Scale::make(1.0, "mm", 2)->ratio, "1 pt = 1 mm");
}

TEST(Scale, DictionaryReadsBackTheSameScale) {
  // The one scale here whose axes differ; it makes the dictionary carry the Y and CYX entries that
  // the others leave out.
  Scale uneven = inch_scale(3);
  uneven.y = 2.0 / 72;
  for (const Scale& s : {inch_scale(2), inch_scale(0), inch_scale(6), uneven}) {
    SCOPED_TRACE(testing::Message() << "precision " << int(s.precision) << " y " << s.y);
    auto dict = s.dictionary();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->name("Subtype"), std::optional<std::string_view>("RL"));
    const auto* x = dict->get("X")->as_array();
    ASSERT_TRUE(x && x->size() == 1);
    const auto* format = (*x)[0].as_dict();
    ASSERT_TRUE(format);
    // With no decimals the format is written as F /R, rounding to whole units, and has no D entry;
    // otherwise F is D and the D entry carries the precision.
    EXPECT_EQ(format->name("F"), std::optional<std::string_view>(s.precision == 0 ? "R" : "D"));
    EXPECT_EQ(format->contains("D"), s.precision > 0);
    // Y appears only when it differs from X, and then CYX must come with it, because the reader
    // refuses a Y without one.
    EXPECT_EQ(dict->contains("Y"), s.y != s.x);
    EXPECT_EQ(dict->contains("CYX"), s.y != s.x);
    auto back = Scale::read(Document::new_empty(), Object(*dict));
    ASSERT_TRUE(back) << back.error().message();
    // Equality covers the factors too, so splitting y over two entries on writing and joining them
    // on reading must lose nothing.
    EXPECT_EQ(*back, s);
  }
}

TEST(Scale, ReadsNumberFormats) {
  const std::string x = "/X [<< /U (in) /C 0.5 >>] ";
  const std::string a = "/A [<< /U (in^2) /C 1 >>] ";
  // Builds a complete measure dictionary in which only the distance format and the trailing
  // entries vary, so that a row's outcome hangs on the text it passes in.
  const auto measure = [&](std::string d, std::string extra = "") {
    return "<< /Type /Measure /Subtype /RL /R (1 in = 2 ft) " + x + "/D [<< /U (in) /C 1 " + d + " >>] " + a +
           extra + " >>";
  };
  // D is the denominator of the decimal format: 1000 means three places and 1 means none. A D that
  // is no whole number, such as 2.5 or a string, falls back to two places, yet 1000.0 still counts
  // as 1000. Under F /R the D entry is ignored, so 8 passes there but is refused as a decimal
  // denominator. Y without CYX is refused since a slanted length could not combine the two axes.
  struct Case {
    std::string text;
    std::string expected;  // "ok" or the error
    int precision = 2;
  } cases[] = {
      {measure(""), "ok", 2},
      {measure("/F /D /D 1000"), "ok", 3},
      {measure("/D 1"), "ok", 0},
      {measure("/D 2.5"), "ok", 2},
      {measure("/D (100)"), "ok", 2},
      {measure("/D 1000.0"), "ok", 3},
      {measure("/F /R /D 8"), "ok", 0},
      {measure("/D 8"), "unsupported measurement precision"},
      {measure("/F /F"), "fractional measurement formats are not supported yet"},
      {measure("/F /T"), "fractional measurement formats are not supported yet"},
      {measure("/F /DD"), "fractional measurement formats are not supported yet"},
      {"<< /Subtype /RD " + x + " >>", "only rectilinear measurement scales are supported"},
      {"<< /D [<< /C 1 >>] /A [<< /C 1 >>] >>", "measurement scale lacks a number format"},
      {"<< /X 5 >>", "invalid measurement number format"},
      {"<< /X [<< /C 1 >> << /C 2 >>] >>", "compound measurement units are not supported yet"},
      {"<< /X [5] >>", "invalid number format dictionary"},
      {"<< /X [<< /U (in) >>] >>", "missing conversion factor"},
      {"<< " + x + "/D [<< /U (cm) /C 1 >>] " + a + ">>",
       "different coordinate and distance units are not supported yet"},
      {measure("", "/Y [<< /U (in) /C 2 >>]"), "Y scale requires CYX for lengths and areas"},
      {"5", "invalid measure dictionary"},
      {"<< " + x + "/D [<< /U (in) /C 1 >>] /A [<< /U ( ) /C 1 >>] >>",
       "unit labels must be 1 to 24 printable characters"},
  };
  const Document doc = Document::new_empty();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = Scale::read(doc, obj(c.text));
    EXPECT_EQ(error_of(s), c.expected);
    // Refused rows have no scale to look at, so their precision column is unused.
    if (s) {
      EXPECT_EQ(s->precision, c.precision);
      EXPECT_EQ(s->x, 0.5);
    }
  }
  // Y gives 2 ft per unit and CYX turns that into the unit of X, so y becomes 2 times 3. The ratio
  // is the R text as it stands, not something worked out from the factors.
  auto with_y = Scale::read(doc, obj(measure("", "/Y [<< /U (ft) /C 2 >>] /CYX 3")));
  ASSERT_TRUE(with_y);
  EXPECT_EQ(with_y->y, 6.0);
  EXPECT_EQ(with_y->ratio, "1 in = 2 ft");
}

TEST(Scale, ValidatesFactorsLabelsAndRatio) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; kNan is usable in them
    // because it lives at namespace scope.
    void (*change)(Scale&);
    const char* expected;
  } cases[] = {
      {"as made", [](Scale&) {}, "ok"},
      {"zero factor", [](Scale& s) { s.x = 0; }, "scale factors must be finite and between 1e-12 and 1e12"},
      {"huge area factor", [](Scale& s) { s.area_factor = 2e12; },
       "scale factors must be finite and between 1e-12 and 1e12"},
      {"NaN y", [](Scale& s) { s.y = kNan; }, "scale factors must be finite and between 1e-12 and 1e12"},
      {"precision 7", [](Scale& s) { s.precision = 7; }, "precision must be between 0 and 6 decimal places"},
      {"24 characters", [](Scale& s) { s.unit = std::string(24, 'u'); }, "ok"},
      {"24 two-byte characters",
       [](Scale& s) {
         s.unit.clear();
         // These 24 characters take 48 bytes and still pass, so the label limit counts characters.
         // The ratio limit further down counts bytes.
         for (int i = 0; i < 24; ++i) s.unit += "\xC3\xA9";
       },
       "ok"},
      {"25 characters", [](Scale& s) { s.unit = std::string(25, 'u'); },
       "unit labels must be 1 to 24 printable characters"},
      {"blank", [](Scale& s) { s.unit = "  "; }, "unit labels must be 1 to 24 printable characters"},
      {"empty area unit", [](Scale& s) { s.area_unit = ""; },
       "unit labels must be 1 to 24 printable characters"},
      {"tab", [](Scale& s) { s.unit = "i\tn"; }, "unit labels must be 1 to 24 printable characters"},
      {"C1 control", [](Scale& s) { s.unit = "i\xC2\x85n"; },
       "unit labels must be 1 to 24 printable characters"},
      {"ratio of 256 bytes", [](Scale& s) { s.ratio = std::string(256, 'r'); }, "ok"},
      {"ratio of 257 bytes", [](Scale& s) { s.ratio = std::string(257, 'r'); }, "invalid scale ratio"},
      {"empty ratio", [](Scale& s) { s.ratio = ""; }, "ok"},
      {"ratio with a line feed", [](Scale& s) { s.ratio = "1\n2"; }, "invalid scale ratio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scale s = inch_scale();
    c.change(s);
    EXPECT_EQ(error_of(s.validate()), c.expected);
    // dictionary() must refuse with the same message as validate(), so that an invalid scale
    // cannot be written into a file.
    EXPECT_EQ(error_of(s.dictionary()), c.expected);
  }
}

TEST(Scale, RatioNumbers) {
  // Exponents carry no plus sign or padding, as in 4e-7 and 1e30, where printf would give 4e-07
  // and 1e+30. Small values keep their digits and do not collapse to 0, while a tiny excess over 1
  // is rounded away.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},   {100, "100"}, {2.54, "2.54"},   {0.0000004, "4e-7"},
      {1e30, "1e30"}, {10, "10"},   {1.0000004, "1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(quarn_measure::ratio_number(value), text) << value;
}

TEST(Scale, CalibrationAndDrawingRatio) {
  // 72 units on the page are declared to be 2 in, so one unit is 2/72 in.
  auto c = Scale::calibrate({0, 0}, {72, 0}, 2, "in", 2);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->x, 2.0 / 72);

  // One inch on paper is 72 points and stands for 10 ft, so a point is 10/72 ft. The ratio text
  // keeps the two sides as given.
  auto r = Scale::ratio_of({0, 0}, {1, 0}, 1, PageUnit::Kind::Inch, 10, "ft", 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ratio, "1 in = 10 ft");
  EXPECT_DOUBLE_EQ(r->x, 10.0 / 72);

  EXPECT_EQ(error_of(Scale::ratio_of({0, 0}, {1, 0}, 0, PageUnit::Kind::Inch, 10, "ft", 2)),
            "both sides of a scale ratio must be finite and positive");
  EXPECT_EQ(error_of(Scale::ratio_of({0, 0}, {1, 0}, 1, PageUnit::Kind::Inch, kInf, "ft", 2)),
            "both sides of a scale ratio must be finite and positive");
  // 5e-7 apart is treated as one point, the same closeness that validate_geometry refuses between
  // neighbouring vertices.
  EXPECT_EQ(error_of(Scale::ratio_of({0, 0}, {0, 5e-7}, 1, PageUnit::Kind::Inch, 10, "ft", 2)),
            "calibration needs two distinct points");
  EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {1, 0}, 0, "in", 2)),
            "calibration distance must be finite and positive");
  EXPECT_EQ(error_of(Scale::calibrate({kNan, 0}, {1, 0}, 1, "in", 2)), quarn_measure::kGeometryMessage);
  EXPECT_EQ(error_of(Scale::calibrate({0, 0}, {1, 0}, 1, "", 2)),
            "unit labels must be 1 to 24 printable characters");
}

TEST(Scale, PageUnitLabels) {
  // Surrounding blanks are ignored, but case is not: "MM" is unknown.
  EXPECT_EQ(PageUnit::from_label(" mm "), PageUnit(PageUnit::Kind::Millimetre));
  EXPECT_EQ(PageUnit::from_label("cm"), PageUnit(PageUnit::Kind::Centimetre));
  EXPECT_EQ(PageUnit::from_label("MM"), std::nullopt);
  EXPECT_EQ(PageUnit::from_label("px"), std::nullopt);
  // 72 points to the inch over 25.4 mm to the inch.
  EXPECT_DOUBLE_EQ(PageUnit(PageUnit::Kind::Millimetre).points_per_unit(), 2.834645669291339);
}

namespace {

// The two measures differ in their unit names, so the unit of a looked-up scale tells which
// viewport supplied it.
const char* kM1 =
    "<< /Type /Measure /Subtype /RL /X [<< /U (m1) /C 1 >>] /D [<< /U (m1) /C 1 >>] /A [<< /U (a1) /C 1 >>] "
    ">>";
const char* kM2 =
    "<< /Type /Measure /Subtype /RL /X [<< /U (m2) /C 2 >>] /D [<< /U (m2) /C 1 >>] /A [<< /U (a2) /C 1 >>] "
    ">>";

}  // namespace

TEST(Viewports, ScaleInForceAtAPoint) {
  // The second rectangle is given with its corners swapped and must be read as 50 to 200 on both
  // axes. The third has three numbers and must be passed over without failing the lookup. The
  // fourth is a proper viewport with no measure.
  const std::string vp = std::string("/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure ") + kM1 +
                         ">> << /BBox [200 200 50 50] /Measure " + kM2 +
                         ">> << /BBox [0 0 300] /Measure 5 >> << /BBox [400 400 500 500] >>]";
  const Document doc = measure_test::one_page("", vp);
  // (75, 75) lies in the first two rectangles and the later one wins. (0, 0) and (200, 200) show
  // that edges belong to a viewport. (250, 10) is in no usable one, so the default applies, but
  // (450, 450) hits the viewport without a scale and gives an error instead of the default.
  struct Case {
    Point at;
    const char* expected;  // unit, or the error
  } cases[] = {
      {{10, 10}, "m1"},
      {{75, 75}, "m2"},
      {{0, 0}, "m1"},
      {{200, 200}, "m2"},
      {{250, 10}, "in"},
      {{450, 450}, "viewport has no measurement scale"},
      {{kNan, 0}, quarn_measure::kGeometryMessage.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    auto s = quarn_measure::scale_at_or(doc, 0, c.at, 1.0 / 72, "in");
    EXPECT_EQ(s ? s->unit : s.error().message(), c.expected);
  }
  // Page indexes start at 0, so 1 is already past the end of this document.
  EXPECT_EQ(error_of(quarn_measure::scale_at_or(doc, 1, {0, 0}, 1, "in")), "measurement page does not exist");
  EXPECT_EQ(error_of(quarn_measure::scale_at_or(measure_test::one_page("", "/VP 5"), 0, {0, 0}, 1, "in")),
            "invalid page viewports");
}

TEST(Viewports, UserUnitScalesTheDefault) {
  // A larger UserUnit makes each unit cover more paper, so the default factor grows with it: 0.5
  // becomes 1 at UserUnit 2. Values below 1 and values that are not numbers count as 1, and large
  // ones are capped at 75000.
  const std::pair<const char*, double> cases[] = {
      {"", 1}, {"/UserUnit 2", 2}, {"/UserUnit 0.5", 1}, {"/UserUnit 100000", 75000}, {"/UserUnit (2)", 1}};
  for (const auto& [entry, factor] : cases) {
    auto s = quarn_measure::scale_at_or(measure_test::one_page("", entry), 0, {1, 1}, 0.5, "in");
    ASSERT_TRUE(s) << entry;
    EXPECT_DOUBLE_EQ(s->x, 0.5 * factor) << entry;
    EXPECT_EQ(s->precision, 2);
  }
}

TEST(Viewports, SetScaleAppendsAViewportThatTakesPrecedence) {
  Document doc = measure_test::one_page("");
  ASSERT_TRUE(quarn_measure::set_scale(doc, 0, 0, 0, 200, 200, "Plan", inch_scale()));
  Scale feet = *Scale::make(0.5, "ft", 1);
  // This rectangle lies wholly inside the first, so a point such as (75, 75) is in both and shows
  // which one takes precedence.
  ASSERT_TRUE(quarn_measure::set_scale(doc, 0, 50, 50, 100, 100, "Detail", feet));
  EXPECT_EQ(quarn_measure::scale_at_or(doc, 0, {75, 75}, 1, "pt")->unit, "ft");
  // Comparing the whole scale shows that adding the second viewport left the first as it was
  // stored.
  EXPECT_EQ(*quarn_measure::scale_at_or(doc, 0, {10, 10}, 1, "pt"), inch_scale());
  EXPECT_EQ(quarn_measure::scale_at_or(doc, 0, {300, 300}, 1, "pt")->unit, "pt");

  const auto page = quarn_measure::page(doc, 0);
  const auto* vps = page->dict.get("VP")->as_array();
  ASSERT_TRUE(vps && vps->size() == 2);
  const auto* second = (*vps)[1].as_dict();
  EXPECT_EQ(second->name("Type"), std::optional<std::string_view>("Viewport"));
  EXPECT_EQ(quarn_measure::text(*second, "Name"), "Detail");

  // A rectangle of zero width is refused, and the name limit is in bytes. An infinite corner gets
  // the geometry message, not the one about a positive rectangle.
  struct Case {
    double x0, y0, x1, y1;
    std::string name;
    std::size_t page;
    const char* expected;
  } refusals[] = {
      {0, 0, 0, 10, "a", 0, "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {0, 0, 10, 10, std::string(257, 'n'), 0,
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {0, 0, 10, kInf, "a", 0, quarn_measure::kGeometryMessage.data()},
      {0, 0, 10, 10, "a", 3, "measurement page does not exist"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(error_of(quarn_measure::set_scale(doc, c.page, c.x0, c.y0, c.x1, c.y1, c.name, inch_scale())),
              c.expected);
  // Precision 9 is set after make, so set_scale() itself has to validate the scale.
  Scale bad = inch_scale();
  bad.precision = 9;
  EXPECT_EQ(error_of(quarn_measure::set_scale(doc, 0, 0, 0, 10, 10, "a", bad)),
            "precision must be between 0 and 6 decimal places");
  // Still the two viewports from the start: a refused call must leave the page untouched.
  EXPECT_EQ(quarn_measure::page(doc, 0)->dict.get("VP")->as_array()->size(), 2u);
}

TEST(Viewports, SetScaleKeepsAnIndirectViewportArrayAndItsLimit) {
  quarn_testkit::PdfBuilder b;
  // The array is an object of its own that the page merely refers to, and its number is kept to
  // look at it after the change.
  const auto array = b.add("[]");
  b.add_page("", 612, 792, "/VP " + std::to_string(array) + " 0 R");
  std::string full = "[";
  // Fills the second page's array with 1024 entries, after which one more must be refused.
  for (int i = 0; i < 1024; ++i) full += "<< /BBox [0 0 1 1] >> ";
  const auto crowded = b.add(full + "]");
  b.add_page("", 612, 792, "/VP " + std::to_string(crowded) + " 0 R");
  Document doc = measure_test::open(b);

  ASSERT_TRUE(quarn_measure::set_scale(doc, 0, 0, 0, 10, 10, "a", inch_scale()));
  // The new entry has to go into the referenced array. Replacing the reference with a direct array
  // would cut the page off from that object.
  EXPECT_TRUE(quarn_measure::page(doc, 0)->dict.get("VP")->is_ref());
  EXPECT_EQ(doc.get(array, 0)->as_array()->size(), 1u);
  EXPECT_EQ(error_of(quarn_measure::set_scale(doc, 1, 0, 0, 10, 10, "a", inch_scale())),
            "page has too many measurement viewports");
}

TEST(ViewCoordinates, RoundTripOnRotatedCroppedAndScaledPages) {
  // Rotation, a crop box away from the origin and a unit size each change the mapping, and two
  // rows combine them so that the order of the steps matters.
  const char* pages[] = {"",
                         "/Rotate 90",
                         "/Rotate 180",
                         "/Rotate 270",
                         "/CropBox [10 20 300 400] /Rotate 90",
                         "/UserUnit 2 /Rotate 270"};
  for (const char* entries : pages) {
    SCOPED_TRACE(entries);
    const Document doc = measure_test::one_page("", entries);
    for (Point v : {Point{0, 0}, Point{12.5, 40}, Point{100, 3}}) {
      auto user = quarn_measure::view_to_user(doc, 0, v);
      ASSERT_TRUE(user);
      auto back = quarn_measure::user_to_view(doc, 0, *user);
      ASSERT_TRUE(back);
      // A round trip shows only that the two functions undo each other; a mistake made in both
      // would cancel out. The fixed values on the plain page below pin the mapping itself.
      EXPECT_NEAR(back->x, v.x, 1e-9);
      EXPECT_NEAR(back->y, v.y, 1e-9);
    }
  }
  const Document plain = measure_test::one_page("");
  // View coordinates start at the top left with y going down, while user space has y going up, so
  // the view origin lands at the page height of 792.
  EXPECT_EQ(*quarn_measure::view_to_user(plain, 0, {0, 0}), (Point{0, 792}));
  EXPECT_EQ(*quarn_measure::view_to_user(plain, 0, {10, 792}), (Point{10, 0}));
  EXPECT_EQ(error_of(quarn_measure::view_to_user(plain, 0, {2e9, 0})), quarn_measure::kGeometryMessage);
  EXPECT_EQ(error_of(quarn_measure::user_to_view(plain, 2, {0, 0})), "measurement page does not exist");
}

}  // namespace QUARN_TEST_FILE
