/*
 * Checks measurement annotations by writing them into small PDFs built in memory and reading them
 * back. Most tests start from distance_of(), change the field under test, pass the result to
 * add(), and then look at the raw dictionary through annot() or at the parsed form through list().
 * Others build annotation dictionaries by hand to reach the refusals and limits of annot() and
 * list(), and the last one checks csv() on plain values without a document. Expected values rest
 * on a scale of 72 units to the inch.
 */
#include "quarn_measure/annotation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_measure::MeasureKind;
using quarn_measure::NewMeasurement;
using quarn_measure::Point;
using quarn_measure::Scale;

namespace {

// 72 units make one inch, and the precision of 2 is why the expected texts read 2.00 and not 2.
Scale inches() {
  return *Scale::make(1.0 / 72, "in", 2);
}

// The starting point for the other kinds too: tests overwrite kind, author or label afterwards,
// and pass as many points as their case needs. The page is left at its default, which the tests
// read back as page 0.
NewMeasurement distance_of(std::vector<Point> points) {
  NewMeasurement m;
  m.points = std::move(points);
  m.scale = inches();
  m.label = "Wall";
  m.author = "Ann";
  m.kind = MeasureKind::Distance;
  return m;
}

// Success becomes "ok", so a call that should have failed shows up as a plain text mismatch
// instead of a read of an error that is not there.
std::string error_of(const auto& result) {
  return result ? std::string("ok") : result.error().message();
}

// Copies the name into a string, so the result does not depend on the dictionary, and keeps a
// missing key apart from an empty name.
std::optional<std::string> name_of(const Dict& d, const char* key) {
  auto n = d.name(key);
  return n ? std::optional<std::string>(std::string(*n)) : std::nullopt;
}

// The decoded normal appearance of an annotation, or "(none)".
std::string normal_content(const Document& doc, const Dict& annotation) {
  // The lookup accepts only a reference under /N. Each way of failing gives "(none)", which holds
  // none of the texts searched for, so the test fails with a readable message.
  const Object* ap = annotation.get("AP");
  const Dict* apd = ap ? ap->as_dict() : nullptr;
  const auto n = apd ? apd->reference("N") : std::nullopt;
  if (!n) return "(none)";
  const auto stream = doc.get(*n);
  const auto* s = stream->as_stream();
  if (!s) return "(none)";
  const auto bytes = s->decoded();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

// A measure dictionary in PDF text.
const char* kMeasure =
    "<< /Type /Measure /Subtype /RL /R (1 in = 1 in) /X [<< /U (in) /C 0.5 >>] /D [<< /U (in) /C 1 >>] /A "
    "[<< /U (sq in) /C 1 >>] >>";

}  // namespace

// The line is 144 units long, so at 72 units to the inch the value is 2.00 in. The test reads the
// raw keys first and then the same annotation through list().
TEST(Annotation, AddsADistanceThatReadsAsADimension) {
  Document doc = measure_test::one_page("");
  // The id and the date come back as /NM and /M below.
  const quarn_measure::Meta meta{"id-1", "D:20260101120000Z"};
  auto index = quarn_measure::add(doc, distance_of({{100, 100}, {244, 100}}), meta);
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(*index, 0u);

  auto a = quarn_measure::annot(doc, 0, 0);
  ASSERT_TRUE(a);
  const Dict& d = a->dict;
  EXPECT_EQ(name_of(d, "Subtype"), "Line");
  EXPECT_EQ(name_of(d, "IT"), "LineDimension");
  EXPECT_EQ(quarn_measure::text(d, "Subj"), "distance");
  EXPECT_EQ(quarn_measure::text(d, "TQMeasureValue"), "2.00 in");
  EXPECT_EQ(quarn_measure::text(d, "Contents"), "2.00 in");
  EXPECT_EQ(quarn_measure::text(d, "TQMeasureLabel"), "Wall");
  EXPECT_EQ(quarn_measure::text(d, "T"), "Ann");
  EXPECT_EQ(quarn_measure::text(d, "NM"), "id-1");
  EXPECT_EQ(quarn_measure::text(d, "M"), "D:20260101120000Z");
  EXPECT_EQ(d.get("Cap")->as_bool(), true);
  EXPECT_EQ(name_of(d, "CP"), "Top");
  const auto* le = d.get("LE")->as_array();
  ASSERT_TRUE(le && le->size() == 2);
  EXPECT_EQ((*le)[0].as_name(), std::optional<std::string_view>("OpenArrow"));
  // Reading the scale back from /Measure must give an equal Scale, not merely one with the same
  // ratio.
  EXPECT_EQ(*Scale::read(doc, *d.get("Measure")), inches());
  // The value text is 7 bytes: at least 42 points wide around the centre,
  // and 16 points of room above the line.
  const auto* rect = d.get("Rect")->as_array();
  ASSERT_TRUE(rect && rect->size() == 4);
  // The text centre is x = 172, so 42 points reach from 151 to 193, inside the line. The ends of
  // the line therefore set the x bounds, while the room for the text sets the top: 100 + 16 = 116.
  const double x0 = *(*rect)[0].as_f64(), y0 = *(*rect)[1].as_f64(), x1 = *(*rect)[2].as_f64(),
               y1 = *(*rect)[3].as_f64();
  EXPECT_LE(x0, 100);
  EXPECT_GE(x1, 244);
  EXPECT_LE(y0, 100);
  EXPECT_GE(y1, 116);
  // Keys that make it a measurement come after the ones every comment has.
  EXPECT_LT(*d.position("Contents"), *d.position("IT"));

  const auto listing = quarn_measure::list(doc);
  ASSERT_EQ(listing.measurements.size(), 1u);
  const auto& m = listing.measurements[0];
  // The reading taken from the stored annotation must equal the one computed directly from the
  // same points and scale.
  EXPECT_EQ(m.reading, *quarn_measure::reading(MeasureKind::Distance,
                                               std::vector<Point>{{100, 100}, {244, 100}}, inches()));
  EXPECT_EQ(m.id, "id-1");
  EXPECT_EQ(m.author, "Ann");
  EXPECT_EQ(m.label, "Wall");
  EXPECT_EQ(m.points, (std::vector<Point>{{100, 100}, {244, 100}}));
}

TEST(Annotation, AddsPolygonsAndPolylinesAfterExistingComments) {
  quarn_testkit::PdfBuilder b;
  // This note takes index 0, so the added measurements must get 1 and 2.
  const auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
  const auto annots = b.add("[" + std::to_string(note) + " 0 R]");
  b.add_page("", 612, 792, "/Annots " + std::to_string(annots) + " 0 R");
  Document doc = measure_test::open(b);

  // A square of 72 by 72 units is one square inch.
  NewMeasurement area = distance_of({{0, 0}, {72, 0}, {72, 72}, {0, 72}});
  area.kind = MeasureKind::Area;
  // The fill colour is what makes /IC appear on the polygon.
  area.style.fill = std::array<double, 3>{0, 0, 1};
  NewMeasurement perimeter = distance_of({{0, 0}, {72, 0}, {72, 72}});
  perimeter.kind = MeasureKind::Perimeter;
  // An empty author must leave /T out, not write an empty string.
  perimeter.author = "";
  EXPECT_EQ(*quarn_measure::add(doc, area, {}), 1u);
  EXPECT_EQ(*quarn_measure::add(doc, perimeter, {}), 2u);
  // The indirect /Annots array grew; the page still points at it.
  EXPECT_EQ(doc.get(annots, 0)->as_array()->size(), 3u);

  const auto polygon = quarn_measure::annot(doc, 0, 1);
  EXPECT_EQ(name_of(polygon->dict, "Subtype"), "Polygon");
  EXPECT_EQ(name_of(polygon->dict, "IT"), "PolygonDimension");
  EXPECT_EQ(quarn_measure::text(polygon->dict, "TQMeasureValue"), "1.00 in^2");
  EXPECT_TRUE(polygon->dict.contains("IC"));
  EXPECT_FALSE(polygon->dict.contains("LE"));
  const auto polyline = quarn_measure::annot(doc, 0, 2);
  EXPECT_EQ(name_of(polyline->dict, "Subtype"), "PolyLine");
  EXPECT_EQ(quarn_measure::text(polyline->dict, "Subj"), "perimeter");
  EXPECT_FALSE(polyline->dict.contains("T"));

  const auto listing = quarn_measure::list(doc);
  // The text note is not a measurement and is not listed, yet it still takes up an index: the
  // second measurement reports index 2, its place in /Annots.
  ASSERT_EQ(listing.measurements.size(), 2u);
  EXPECT_EQ(listing.measurements[0].reading.kind, MeasureKind::Area);
  EXPECT_EQ(listing.measurements[1].index, 2u);
  // Two sides of 72 units are 144, or 2 inches. The path stays open, so the diagonal back to the
  // start is not counted.
  EXPECT_DOUBLE_EQ(listing.measurements[1].reading.value, 2.0);
}

// Hand-computed at 1/72 in per unit: 144 units, a 216 + 288 polyline and
// the right triangle on the same points.
TEST(Annotation, AppearanceShowsTheValueAboveTheShape) {
  // The polyline is 504 units, and 504 / 72 = 7. The triangle is 216 * 288 / 2 = 31104 square
  // units, and 31104 / 72^2 = 6.
  const std::vector<Point> corner = {{0, 0}, {216, 0}, {216, 288}};
  struct Case {
    MeasureKind kind;
    std::vector<Point> points;
    const char* subtype;
    const char* value;
  } cases[] = {
      {MeasureKind::Distance, {{0, 0}, {144, 0}}, "Line", "2.00 in"},
      {MeasureKind::Perimeter, corner, "PolyLine", "7.00 in"},
      {MeasureKind::Area, corner, "Polygon", "6.00 in^2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A fresh document for each case, so the annotation under test is at index 0 each time.
    Document doc = measure_test::one_page("");
    NewMeasurement m = distance_of(c.points);
    m.kind = c.kind;
    ASSERT_TRUE(quarn_measure::add(doc, m, {}));
    const auto a = quarn_measure::annot(doc, 0, 0);
    ASSERT_TRUE(a);
    const Dict& d = a->dict;
    EXPECT_EQ(name_of(d, "Subtype"), c.subtype);
    EXPECT_EQ(quarn_measure::text(d, "TQMeasureValue"), c.value);
    EXPECT_EQ(quarn_measure::text(d, "Subj"), quarn_measure::kind_text(c.kind));
    // The creator's /Subj is replaced where it stood; the measurement keys
    // follow the comment's own.
    EXPECT_LT(*d.position("Subj"), *d.position("IT"));
    const std::string drawn = normal_content(doc, d);
    // The value has to be the operand of a text-showing operator; finding it elsewhere in the
    // stream would not prove that it is drawn.
    EXPECT_NE(drawn.find(std::string("(") + c.value + ") Tj"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("/Helv 10 Tf"), std::string::npos) << drawn;
  }
}

// Each case must fail with its exact message and leave the document without a modified object,
// which shows that the checks come before the first write.
TEST(Annotation, AddRefusesBeforeWriting) {
  // Three points are enough for an area, but on one line they enclose nothing, so it is the size
  // check that refuses them.
  NewMeasurement collinear = distance_of({{0, 0}, {10, 0}, {20, 0}});
  collinear.kind = MeasureKind::Area;
  NewMeasurement long_label = distance_of({{0, 0}, {72, 0}});
  // One byte over the limit of 512; the end of the test accepts exactly 512.
  long_label.label = std::string(513, 'l');
  NewMeasurement long_author = distance_of({{0, 0}, {72, 0}});
  long_author.author = std::string(513, 'a');
  NewMeasurement off_page = distance_of({{0, 0}, {72, 0}});
  // Pages count from zero here but from one in messages, so page 4 is reported as page 5.
  off_page.page = 4;
  NewMeasurement bad_scale = distance_of({{0, 0}, {72, 0}});
  // Written straight into the field after the scale was made, so add() has to check the scale
  // itself.
  bad_scale.scale.precision = 8;
  struct Case {
    const char* what;
    NewMeasurement m;
    const char* expected;
    // Whether is_annot() should hold for the error. The missing page and the line too short to
    // draw set it; the other cases do not.
    bool from_annotations = false;
  } cases[] = {
      {"zero area", collinear, "measurement must have a positive length or area"},
      {"label of 513 bytes", long_label, "measurement label and author must be at most 512 bytes"},
      {"author of 513 bytes", long_author, "measurement label and author must be at most 512 bytes"},
      {"missing page", off_page, "page 5 does not exist", true},
      {"bad scale", bad_scale, "precision must be between 0 and 6 decimal places"},
      {"one distinct point", distance_of({{0, 0}}), "distance needs exactly two points"},
      {"too short to draw", distance_of({{0, 0}, {0.5, 0}}), "invalid line (too short)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = measure_test::one_page("");
    auto r = quarn_measure::add(doc, c.m, {});
    EXPECT_EQ(error_of(r), c.expected);
    // error() may be read only when the call failed; an unexpected success has already been
    // reported by the line above.
    if (!r) {
      EXPECT_EQ(r.error().is_annot(), c.from_annotations);
    }
    EXPECT_TRUE(doc.modified_objects().empty());
  }
  Document doc = measure_test::one_page("");
  NewMeasurement fits = distance_of({{0, 0}, {72, 0}});
  fits.label = std::string(512, 'l');
  EXPECT_TRUE(quarn_measure::add(doc, fits, {}));
}

// The first page holds an inline dictionary at index 0 and a reference to the number 42 at index
// 1, and index 2 is past the end. The second page has no /Annots, and there is no third page, so
// every refusal has its own message.
TEST(Annotation, FindingAnAnnotation) {
  quarn_testkit::PdfBuilder b;
  const auto number = b.add("42");
  b.add_page("", 612, 792, "/Annots [<< /Subtype /Line >> " + std::to_string(number) + " 0 R]");
  b.add_page("");
  const Document doc = measure_test::open(b);
  EXPECT_EQ(error_of(quarn_measure::annot(doc, 0, 0)), "inline measurement annotations cannot be edited yet");
  EXPECT_EQ(error_of(quarn_measure::annot(doc, 0, 1)), "invalid annotation dictionary");
  EXPECT_EQ(error_of(quarn_measure::annot(doc, 0, 2)), "measurement annotation does not exist");
  EXPECT_EQ(error_of(quarn_measure::annot(doc, 1, 0)), "page has no annotations");
  EXPECT_EQ(error_of(quarn_measure::annot(doc, 2, 0)), "measurement page does not exist");
}

TEST(Annotation, ListingReportsUnreadableMeasurementsAndSkipsTheRest) {
  // Three numbers cannot pair up into vertices.
  std::string odd = "[0 0 10";
  std::string huge = "[";
  // 4098 is even, so these numbers do form pairs, 2049 of them; it is their count that is refused,
  // not an odd one left over.
  for (int i = 0; i < 4098; ++i) huge += std::to_string(i % 7) + " ";
  const auto dim = [](const char* it, const std::string& rest) {
    return std::string("<< /Type /Annot /Subtype /PolyLine /IT /") + it + " " + rest + " >>";
  };
  quarn_testkit::PdfBuilder b;
  // Braced initialisers are evaluated in order, so an entry's position here is its index in the
  // first page's /Annots. Entry 3 has a scale and vertices, but its /IT is not one of the
  // dimension names. Entry 4 is the only readable measurement.
  const std::uint32_t objs[] = {
      b.add(dim("PolyLineDimension", std::string("/Measure ") + kMeasure + " /Vertices " + odd + "]")),
      b.add(dim("PolyLineDimension", std::string("/Measure ") + kMeasure + " /Vertices " + huge + "]")),
      b.add(dim("PolyLineDimension", "/Vertices [0 0 10 0]")),
      b.add(dim("PolyLineArrow", std::string("/Measure ") + kMeasure + " /Vertices [0 0 10 0]")),
      b.add(dim("LineDimension", std::string("/Measure ") + kMeasure + " /L [0 0 20 0] /NM (shared)")),
      b.add(dim("PolygonDimension", std::string("/Measure ") + kMeasure + " /Vertices [0 0 (x) 0 5 5]")),
      b.add(dim("LineDimension", std::string("/Measure ") + kMeasure)),
  };
  std::string refs;
  for (auto n : objs) refs += std::to_string(n) + " 0 R ";
  b.add_page("", 612, 792, "/Annots [" + refs + "]");
  // The second page refers to entry 4 again, and the listing must hold it only once, under the
  // first page.
  b.add_page("", 612, 792, "/Annots [" + std::to_string(objs[4]) + " 0 R]");
  const Document doc = measure_test::open(b);

  const auto listing = quarn_measure::list(doc);
  EXPECT_FALSE(listing.truncated);
  ASSERT_EQ(listing.measurements.size(), 1u);
  EXPECT_EQ(listing.measurements[0].id, "shared");
  EXPECT_EQ(listing.measurements[0].page, 0u);
  EXPECT_EQ(listing.measurements[0].index, 4u);
  EXPECT_DOUBLE_EQ(listing.measurements[0].reading.value, 10);  // /C 0.5
  struct Expected {
    std::size_t index;
    const char* reason;
  } expected[] = {
      {0, "invalid measurement vertex count"}, {1, "invalid measurement vertex count"},
      {2, "measurement has no scale"},         {5, "invalid vertex"},
      {6, "measurement has no vertices"},
  };
  // Index 3 must be missing here as well as from the measurements: what is not a dimension is
  // passed over, not reported.
  ASSERT_EQ(listing.unsupported.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(listing.unsupported[i].index, expected[i].index);
    EXPECT_EQ(listing.unsupported[i].reason, expected[i].reason);
  }
}

// The first page uses up the whole limit with null entries, so the valid measurement on the second
// page is one entry too many. This shows that nulls count and that the limit runs across pages.
TEST(Annotation, ListingStopsAtTheEntryLimit) {
  quarn_testkit::PdfBuilder b;
  const auto m = b.add(std::string("<< /IT /LineDimension /Measure ") + kMeasure + " /L [0 0 20 0] >>");
  std::string many = "[";
  for (std::size_t i = 0; i < quarn_measure::kMaxListedEntries; ++i) many += "null ";
  b.add_page("", 612, 792, "/Annots " + many + "]");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(m) + " 0 R]");
  const auto listing = quarn_measure::list(measure_test::open(b));
  EXPECT_TRUE(listing.truncated);
  EXPECT_TRUE(listing.measurements.empty());
}

// Covers the header on its own, the doubling of quotes inside a cell, and the apostrophe put
// before text that a spreadsheet might take for a formula.
TEST(Annotation, CsvQuotesAndGuardsCells) {
  EXPECT_EQ(quarn_measure::csv({}), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");

  quarn_measure::Measurement a;
  a.page = 0;
  // Page and index are printed counting from one, so 0 and 2 come out as 1 and 3.
  a.index = 2;
  a.label = "=SUM(A1)";
  a.author = "Bo \"B\" Ek";
  a.scale = inches();
  // The scale column shows this ratio text, not the factor.
  a.scale.ratio = "1 in = 10 ft";
  a.reading.kind = MeasureKind::Area;
  a.reading.value = 2.5;
  a.reading.unit = "ft^2";
  quarn_measure::Measurement b = a;
  b.page = 1;
  b.index = 0;
  b.label = "";
  // Leading spaces do not hide the minus sign: the cell still gets its apostrophe, and the spaces
  // are kept.
  b.author = "  -x";
  // A leading tab is guarded by itself, although plain text follows it.
  b.scale.ratio = "\tplain";
  b.reading.kind = MeasureKind::Distance;
  b.reading.value = 3.0;
  b.reading.unit = "@ft";
  // Numbers and the type stay bare while the text cells are quoted, even an empty one. The value
  // is written in its short form, 2.5 and 3, not with the two decimals of the scale.
  EXPECT_EQ(quarn_measure::csv({a, b}),
            "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
            "1,3,area,2.5,\"ft^2\",\"'=SUM(A1)\",\"Bo \"\"B\"\" Ek\",\"1 in = 10 ft\"\r\n"
            "2,1,distance,3,\"'@ft\",\"\",\"'  -x\",\"'\tplain\"\r\n");
}

}  // namespace QUARN_TEST_FILE
