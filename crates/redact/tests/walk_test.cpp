#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../src/interp/extract.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/interp.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_content::Matrix;
using quarn_cos::budget::DecodeBudget;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_redact::Area;
using quarn_redact::interp::Counters;
using quarn_redact::interp::Output;
using quarn_redact::interp::Scope;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// Glyph widths of Helvetica at 12 points: a b c d e.
constexpr double kA = 6.672, kC = 6.0;

// A Type0 font with two-byte codes 10 units wide per 1000, writing as
// `encoding` says.
std::string type0(std::string_view encoding) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /" + std::string(encoding) +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry "
         "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >>";
}

struct Walked {
  Output out;
  Counters counters;
  Dict resources;
  std::vector<std::string> streams;
};

Dict resources_of(const Document& doc, const quarn_model::Page& page) {
  const auto* value = page.dict.get("Resources");
  if (!value) return {};
  auto held = doc.resolve(*value);
  const Dict* d = held->dict_or_stream_dict();
  return d ? *d : Dict{};
}

// Walks page `index` as the apply run does (or verifies it), with `budget`
// for the page walk's decodes (the page budget when none is given).
Walked walk(Document& doc, const std::vector<Area>& marks, bool verify = false, std::size_t index = 0,
            std::optional<DecodeBudget> given = std::nullopt) {
  Walked w;
  auto pages = quarn_model::pages(doc);
  auto budget = given.value_or(DecodeBudget::page());
  auto content = quarn_redact::page_streams_within(doc, pages.at(index).dict, index, budget);
  EXPECT_TRUE(content.has_value());
  w.streams = content->decoded;
  w.resources = resources_of(doc, pages.at(index));
  ImageBudget images = ImageBudget::new_(doc);
  Scope scope(marks, verify, w.counters, budget, images);
  scope.page = index;
  w.out = quarn_redact::interp::process(doc, scope, w.streams, w.resources);
  return w;
}

// Verifies content as rewritten by a walk: its new streams, with the
// XObjects it drew anew entered in the resources.
Output verify_result(Document& doc, const Walked& w, const std::vector<Area>& marks) {
  std::vector<std::string> streams = w.streams;
  for (std::size_t i = 0; i < streams.size(); ++i)
    if (w.out.streams[i]) streams[i] = *w.out.streams[i];
  Dict resources = w.resources;
  if (!w.out.new_xobjects.empty()) {
    Dict xobjects;
    if (const auto* value = resources.get("XObject")) {
      auto held = doc.resolve(*value);
      if (const Dict* d = held->dict_or_stream_dict()) xobjects = *d;
    }
    for (const auto& [name, ref] : w.out.new_xobjects) xobjects.set(name, quarn_cos::object::Object(ref));
    resources.set("XObject", quarn_cos::object::Object(std::move(xobjects)));
  }
  Counters counters;
  auto budget = DecodeBudget::page();
  ImageBudget none;
  Scope scope(marks, true, counters, budget, none);
  return quarn_redact::interp::process(doc, scope, streams, resources);
}

struct GlyphAt {
  std::uint32_t code;
  double x, y;
};

// Where each glyph of the content lands on the page, read by the
// interpreter: a second reader of the rewritten content.
class Recorder : public quarn_content::Device {
 public:
  void text(const quarn_content::TextRun& run) override {
    const auto& ts = run.state.text;
    for (const auto& g : run.glyphs) {
      Matrix m = Matrix{ts.size * ts.scaling, 0, 0, ts.size, 0, ts.rise}
                     .then(Matrix::translate(g.x, g.y).then(run.text_matrix))
                     .then(run.state.ctm);
      auto p = m.apply(0, 0);
      glyphs.push_back({g.code, p[0], p[1]});
    }
  }
  std::vector<GlyphAt> glyphs;
};

std::vector<GlyphAt> glyphs_of(const Document& doc, const std::string& content, const Dict& resources) {
  Recorder recorder;
  auto budget = DecodeBudget::page();
  quarn_content::Interpreter interpreter(doc, recorder, budget);
  auto parsed = quarn_content::Pieces::join(std::vector<std::string>{content}).parse();
  interpreter.run(parsed.ops, resources);
  return recorder.glyphs;
}

// ---- Text ----

struct TextCase {
  const char* name;
  std::string content;
  Area mark;
  std::vector<std::uint32_t> cut;  // the codes that go
  std::string expect;              // a piece of the rewritten stream
  std::vector<std::string> absent = {};  // pieces it no longer holds
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextCut : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCut, CutsMarkedGlyphsAndKeepsTheOthersInPlace) {
  const TextCase& c = GetParam();
  PdfBuilder b;
  b.add_font("F1");
  const auto cid = b.add(type0("Identity-H"));
  const auto t3 = b.add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 97 "
      "/Widths [1] /Encoding << /Differences [97 /a] >> /CharProcs << /a " +
      r(b.add_stream("", "1 0 0 0 1 1 d1 0 0 1 1 re f")) + " >> >>");
  b.add_resources_entry("/Font << /F2 " + r(cid) + " /T3 " + r(t3) + " >>");
  b.add_page(c.content);
  Document doc = open_document(b);
  Walked w = walk(doc, {c.mark});
  ASSERT_FALSE(w.out.refused) << w.out.refused->message();
  ASSERT_TRUE(w.out.streams.at(0)) << "nothing was cut";
  const std::string& after = *w.out.streams[0];
  EXPECT_NE(after.find(c.expect), std::string::npos) << after;
  for (const auto& gone : c.absent) EXPECT_EQ(after.find(gone), std::string::npos) << gone << " in " << after;
  EXPECT_EQ(w.counters.glyphs_cut, c.cut.size());

  auto before = glyphs_of(doc, w.streams[0], w.resources);
  auto kept = glyphs_of(doc, after, w.resources);
  std::vector<GlyphAt> expected;
  for (const auto& g : before)
    if (std::find(c.cut.begin(), c.cut.end(), g.code) == c.cut.end()) expected.push_back(g);
  ASSERT_EQ(kept.size(), expected.size()) << after;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].code, expected[i].code);
    EXPECT_NEAR(kept[i].x, expected[i].x, 1e-6) << "glyph " << i;
    EXPECT_NEAR(kept[i].y, expected[i].y, 1e-6) << "glyph " << i;
  }
  EXPECT_EQ(verify_result(doc, w, {c.mark}).found, 0u);
}

// abcde from x = 100 at 12 points: c spans 113.344 to 119.344.
const Area kOverC{113.344, 690, 119.344, 720};

INSTANTIATE_TEST_SUITE_P(
    Walk, TextCut,
    ::testing::Values(
        // The mark lies exactly on c: b and d touch it along an edge and stay.
        TextCase{"tj", "BT /F1 12 Tf 100 700 Td (abcde) Tj ET", kOverC, {'c'}, "[(ab) -500 (de)] TJ"},
        TextCase{"tj_in_invisible_mode", "BT 3 Tr /F1 12 Tf 100 700 Td (abcde) Tj ET", kOverC, {'c'}, "-500"},
        // a's advance merges with the adjustment after it.
        TextCase{"tj_array_merges", "BT /F1 12 Tf 100 700 Td [(a) -120 (b)] TJ ET", {99, 690, 106, 720}, {'a'},
                 "[-676 (b)] TJ"},
        TextCase{"quote", "BT /F1 12 Tf 14 TL 100 714 Td (abcde) ' ET", kOverC, {'c'}, "T*"},
        // Tc 1 moves c to 115.344.
        TextCase{"double_quote", "BT /F1 12 Tf 14 TL 100 714 Td 2 1 (abcde) \" ET", {116, 690, 121, 720}, {'c'},
                 "2 Tw\n1 Tc\nT*\n"},
        // Numbers are written with at most four decimals, the kept ones and
        // the spacing " sets alike (Tc 1.5 moves c to 116.344).
        TextCase{"kept_number_rounded", "BT /F1 12 Tf 100 700 Td [(abcde) -33.333333 (x)] TJ ET", kOverC, {'c'},
                 "[(ab) -500 (de) -33.3333 (x)] TJ"},
        TextCase{"double_quote_spacing_rounded", "BT /F1 12 Tf 14 TL 100 714 Td 2.123456 1.5 (abcde) \" ET",
                 {117, 690, 122, 720}, {'c'}, "2.1235 Tw\n1.5 Tc\nT*\n"},
        // At size 0 glyphs stand 1 apart by Tc alone: e goes with no
        // adjustment in its place.
        TextCase{"size_zero_loses_spacing", "BT /F1 0 Tf 1 Tc 100 700 Td (abcde) Tj ET", {103.5, 690, 104.5, 720},
                 {'e'}, "[(abcd)] TJ"},
        // Every glyph gone and no advance to keep: the TJ stays, empty.
        TextCase{"nothing_left", "BT /F1 0 Tf 100 700 Td (ab) Tj ET", {99, 690, 101, 720}, {'a', 'b'}, "[] TJ"},
        // Two-byte codes 10 units wide from x = 100: the second goes.
        TextCase{"two_byte", "BT /F2 10 Tf 100 700 Td <000100020003> Tj ET", {112, 690, 118, 720}, {2}, "-1000"},
        // A Type 3 font whose every text lost all its glyphs is no longer
        // selected: the Tf goes with those texts where nothing is placed
        // from the positions they moved.
        TextCase{"type3_font_nothing_shows",
                 "q BT /T3 12 Tf 100 700 Td (a) Tj ET Q BT /F2 10 Tf 100 600 Td <0001> Tj ET",
                 {95, 690, 130, 720},
                 {'a'},
                 "100 700 Td",
                 {"/T3", "TJ"}},
        // Any other font's Tf stays, whatever lost its glyphs.
        TextCase{"other_font_nothing_shows",
                 "q BT /F1 12 Tf 100 700 Td (a) Tj ET Q BT /F2 10 Tf 100 600 Td <0001> Tj ET",
                 {99, 690, 106, 720}, {'a'}, "BT /F1 12 Tf 100 700 Td"},
        // The Tf sizes the adjustment that places the later text: both stay.
        TextCase{"font_sizing_later_text", "BT /F1 12 Tf 100 700 Td (a) Tj /F2 10 Tf <0001> Tj ET",
                 {99, 690, 106, 720}, {'a'}, "/F1 12 Tf"},
        // A new text object inside q ... Q does not set the position for
        // what follows Q.
        TextCase{"new_text_object_inside_q", "BT /F1 12 Tf 100 700 Td (a) Tj q BT ET Q /F2 10 Tf <0001> Tj ET",
                 {99, 690, 106, 720}, {'a'}, "/F1 12 Tf"},
        TextCase{"font_shown_again", "BT /F1 12 Tf 100 700 Td (a) Tj 0 -20 Td (b) Tj ET", {99, 690, 106, 720},
                 {'a'}, "/F1 12 Tf"}),
    [](const auto& info) { return std::string(info.param.name); });

// A box must lie in one single mark, within 0.01; meeting needs an overlap
// of some area. Fresh names skip what the dictionary and the walk hold.
TEST(Walk, MarksCoverAndMeetBoxesAndFreshNamesAreUnused) {
  PdfBuilder b;
  b.add_page("");
  Document doc = open_document(b);
  Counters counters;
  auto budget = DecodeBudget::page();
  ImageBudget images = ImageBudget::new_(doc);
  const std::vector<Area> marks{{0, 0, 10, 10}, {10, 0, 20, 10}};
  Scope scope(marks, false, counters, budget, images);
  struct Case {
    Area box;
    bool covered, meets;
  };
  for (const Case& c : {Case{{1, 1, 9, 9}, true, true},
                        Case{{-0.005, 0, 10.005, 10}, true, true},
                        Case{{-0.02, 0, 9, 9}, false, true},
                        Case{{5, 1, 15, 9}, false, true},  // in the two together, in neither alone
                        Case{{20, 0, 30, 10}, false, false},  // touches along an edge
                        Case{{25, 25, 30, 30}, false, false}}) {
    EXPECT_EQ(scope.covered(c.box), c.covered) << c.box[0] << " " << c.box[2];
    EXPECT_EQ(scope.meets(c.box), c.meets) << c.box[0] << " " << c.box[2];
  }
  Dict xobjects;
  xobjects.set("TQRedacted1", quarn_cos::object::Object(ObjRef{1, 0}));
  EXPECT_EQ(scope.fresh_name(xobjects), "TQRedacted2");
  EXPECT_EQ(scope.fresh_name(xobjects), "TQRedacted3");
}

TEST(Walk, GlyphGrazedByAMarkStays) {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 100 700 Td (abcde) Tj ET");
  Document doc = open_document(b);
  // Into b by 0.5 of its 6.672 (under a fifth), and over c.
  Walked w = walk(doc, {{100 + 2 * kA - 0.5, 690, 100 + 2 * kA + kC, 720}});
  ASSERT_TRUE(w.out.streams[0]);
  EXPECT_EQ(w.counters.glyphs_cut, 1u);
  EXPECT_NE(w.out.streams[0]->find("(ab) -500 (de)"), std::string::npos);
}

TEST(Walk, VerifyCountsGlyphsLeftUnderAMarkAndChangesNothing) {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 100 700 Td (abcde) Tj ET 10 10 20 20 re f");
  Document doc = open_document(b);
  const auto objects = doc.object_numbers().size();
  Walked w = walk(doc, {{90, 690, 200, 720}, {0, 0, 50, 50}}, true);
  // The path under the second mark is not counted.
  EXPECT_EQ(w.out.found, 5u);
  EXPECT_EQ(w.out.found_items, (std::vector<std::string>{"5 glyph(s) of text"}));
  EXPECT_FALSE(w.out.streams[0]);
  EXPECT_EQ(doc.object_numbers().size(), objects);
}

TEST(Walk, VerticalTextWhileAMarkIsPendingIsFlagged) {
  PdfBuilder b;
  const auto font = b.add(type0("Identity-V"));
  b.add_resources_entry("/Font << /V1 " + r(font) + " >>");
  b.add_page("BT /V1 10 Tf 500 700 Td <0001> Tj ET");
  Document doc = open_document(b);
  EXPECT_TRUE(walk(doc, {{0, 0, 10, 10}}).out.vertical);
}

TEST(Walk, CutTextLosesItsReplacementText) {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("/Span << /ActualText (abcde) /MCID 3 >> BDC BT /F1 12 Tf 100 700 Td (abcde) Tj ET EMC");
  Document doc = open_document(b);
  Walked w = walk(doc, {kOverC});
  ASSERT_TRUE(w.out.streams[0]);
  EXPECT_EQ(w.out.streams[0]->find("ActualText"), std::string::npos) << *w.out.streams[0];
  EXPECT_NE(w.out.streams[0]->find("/MCID 3"), std::string::npos);
  EXPECT_EQ(w.counters.marked_content, 1u);
}

// ---- Paths, shadings ----

struct PathCase {
  const char* name;
  std::string content;
  Area mark;
  std::optional<std::string> expect;  // the rewritten stream with blanks squeezed; none: unchanged
};

std::string squeezed(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : ch;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PathCut : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathCut, PaintGoesClipStays) {
  const PathCase& c = GetParam();
  PdfBuilder b;
  b.add_resources_entry(
      "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> /Sh4 << /ShadingType 4 /ColorSpace /DeviceGray >> >>");
  b.add_page(c.content);
  Document doc = open_document(b);
  Walked w = walk(doc, {c.mark});
  ASSERT_FALSE(w.out.refused);
  if (!c.expect) {
    EXPECT_FALSE(w.out.streams[0]) << *w.out.streams[0];
    return;
  }
  ASSERT_TRUE(w.out.streams[0]);
  EXPECT_EQ(squeezed(*w.out.streams[0]), *c.expect);
  EXPECT_EQ(verify_result(doc, w, {c.mark}).found, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, PathCut,
    ::testing::Values(PathCase{"fill_under", "1 g 10 10 50 50 re f 0 g", {0, 0, 100, 100}, "1 g 0 g"},
                      PathCase{"edge_only", "0 0 10 10 re f", {10, 0, 20, 10}, std::nullopt},
                      PathCase{"clip_only_inside", "10 10 50 50 re W n", {0, 0, 100, 100}, std::nullopt},
                      PathCase{"painted_clip_inside", "10 10 50 50 re W f", {0, 0, 100, 100}, "10 10 50 50 re W n"},
                      PathCase{"painted_clip_straddling", "10 10 50 50 re W f", {0, 0, 30, 100}, ""},
                      PathCase{"painted_clip_of_subpaths_straddling", "10 10 20 20 re 50 10 20 20 re W f 0 g",
                               {0, 0, 40, 100}, "0 g"},
                      PathCase{"covered_clip_becomes_its_box", "20 20 m 40 20 l 30 40 l h W n", {0, 0, 100, 100},
                               "20 20 m 40 20 l 40 40 l 20 40 l h W n"},
                      PathCase{"covered_painted_clip_becomes_its_box", "110 110 m 120 110 l 115 120 l h W f",
                               {100, 100, 150, 150}, "110 110 m 120 110 l 120 120 l 110 120 l h W n"},
                      // Within the cover's tolerance of a mark yet not meeting it:
                      // not under the mark, so left as written.
                      PathCase{"clip_beside_a_mark_stays", "150 100 m 150.005 120 l 150 140 l h W n",
                               {100, 100, 150, 150}, std::nullopt},
                      // A stroke's ink counts: a wide line whose points lie beside
                      // the mark goes when its width reaches into it, and a rule
                      // straight through a mark (a box of no area) goes too.
                      PathCase{"stroke_width", "10 w 0 50 m 100 50 l S", {40, 52, 60, 60}, "10 w"},
                      PathCase{"straight_rule_through_a_mark", "0.5 w 125 50 m 125 200 l S 0 g",
                               {100, 100, 150, 150}, "0.5 w 0 g"},
                      // A thin line whose ink stays clear of the mark stays.
                      PathCase{"stroke_beside_a_mark_stays", "1 w 0 50 m 100 50 l S", {40, 60, 60, 70},
                               std::nullopt},
                      // The box of all the points meets the mark, though no
                      // subpath does on its own.
                      PathCase{"subpaths_on_both_sides_of_a_mark_go",
                               "20 20 m 30 20 l 30 30 l h 180 180 m 190 180 l 190 190 l h f 0 g",
                               {100, 100, 150, 150}, "0 g"},
                      PathCase{"axial_shading_fenced", "/Sh1 sh", {10, 10, 20, 20},
                               "q -1000010 -1000010 m 1000010 -1000010 l 1000010 1000010 l -1000010 1000010 l h "
                               "10 10 m 10 20 l 20 20 l 20 10 l h W* n /Sh1 sh Q"},
                      PathCase{"mesh_shading_fenced", "/Sh4 sh", {10, 10, 20, 20},
                               "q -1000010 -1000010 m 1000010 -1000010 l 1000010 1000010 l -1000010 1000010 l h "
                               "10 10 m 10 20 l 20 20 l 20 10 l h W* n /Sh4 sh Q"},
                      // A name the page's resources lack still paints in some
                      // readers: it is fenced like any other.
                      PathCase{"unresolved_shading_fenced", "/Missing sh", {10, 10, 20, 20},
                               "q -1000010 -1000010 m 1000010 -1000010 l 1000010 1000010 l -1000010 1000010 l h "
                               "10 10 m 10 20 l 20 20 l 20 10 l h W* n /Missing sh Q"},
                      // Fenced whether or not it reaches a mark.
                      PathCase{"shading_away_from_the_mark_fenced", "0 0 5 5 re W n /Sh1 sh", {10, 10, 20, 20},
                               "0 0 5 5 re W n q -1000010 -1000010 m 1000010 -1000010 l 1000010 1000010 l "
                               "-1000010 1000010 l h 10 10 m 10 20 l 20 20 l 20 10 l h W* n /Sh1 sh Q"},
                      PathCase{"shading_in_a_scaled_space_fenced_in_it", "2 0 0 2 0 0 cm /Sh1 sh", {10, 10, 21, 20},
                               "2 0 0 2 0 0 cm q -500005 -500005 m 500005 -500005 l 500005 500005 l -500005 "
                               "500005 l h 5 5 m 5 10 l 10.5 10 l 10.5 5 l h W* n /Sh1 sh Q"},
                      PathCase{"shading_under_a_space_of_zeros_stays", "q 0 0 0 0 0 0 cm /Sh1 sh Q",
                               {10, 10, 20, 20}, std::nullopt},
                      // A mark beyond a million units adds no fence of its own.
                      PathCase{"shading_beside_a_far_mark", "/Sh1 sh", {2e6, 0, 3e6, 10}, "q /Sh1 sh Q"},
                      // Fenced, a shading one mark covers would paint nothing
                      // there yet stay in the file: it goes.
                      PathCase{"shading_one_mark_covers_goes", "q 10 10 5 5 re W n /Sh1 sh Q", {0, 0, 100, 100},
                               "q 10 10 5 5 re W n Q"},
                      // A path goes whole with all its subpaths, those away
                      // from the mark included.
                      PathCase{"path_of_several_subpaths_goes_whole", "0 0 100 1 re 0 50 100 1 re 0 99 100 1 re f",
                               {10, 40, 20, 60}, ""},
                      PathCase{"stroked_subpaths_go_whole", "0 0 m 100 0 l 0 50 m 100 50 l S", {10, 45, 20, 55},
                               ""},
                      PathCase{"two_squares_one_under_the_mark", "110 110 20 20 re 400 400 20 20 re f",
                               {100, 100, 200, 200}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A path begun in one content stream and painted in the next: the earlier
// stream keeps what it holds, and the box of all the path's points decides
// for the later one.
TEST(Walk, PathOverTwoStreams) {
  struct Case {
    const char* name;
    std::vector<std::string> streams;
    std::optional<std::string> second;  // the later stream rewritten, blanks squeezed; none: unchanged
  };
  const Area mark{100, 100, 200, 200};
  const std::vector<Case> cases{
      {"start point before a stroke under the mark", {"q 1 0 0 rg 150 150 m", "160 160 l S Q"}, "Q"},
      // Neither point lies under the mark; the line between them does.
      {"box of both streams' points", {"50 50 m", "250 250 l S"}, ""},
      {"both points beside the mark", {"50 50 m", "60 60 l S"}, std::nullopt},
      // What the earlier stream built is ended unpainted, not left for the
      // next fill to paint.
      {"outline begun before", {"150 150 m 190 150 l 190 190 l", "h f 300 300 10 10 re f"}, "n 300 300 10 10 re f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.add_page("");
    Document doc = open_document(b);
    Dict resources = resources_of(doc, quarn_model::pages(doc).at(0));
    Counters counters;
    auto budget = DecodeBudget::page();
    ImageBudget images = ImageBudget::new_(doc);
    const std::vector<Area> marks{mark};
    Scope scope(marks, false, counters, budget, images);
    Output out = quarn_redact::interp::process(doc, scope, c.streams, resources);
    ASSERT_EQ(out.streams.size(), 2u);
    EXPECT_FALSE(out.streams[0]) << *out.streams[0];
    if (!c.second) {
      EXPECT_FALSE(out.streams[1]) << *out.streams[1];
      EXPECT_EQ(counters.paths_dropped, 0u);
      continue;
    }
    ASSERT_TRUE(out.streams[1]);
    EXPECT_EQ(squeezed(*out.streams[1]), *c.second);
    EXPECT_EQ(counters.paths_dropped, 1u);
  }
}

// ---- Form geometry ----

TEST(Walk, CutSectionNamingAPropertyListGetsAnInlineCopy) {
  PdfBuilder b;
  b.add_font("F1");
  const auto props = b.add("<< /ActualText (abcde) /Alt (letters) /Lang (en) >>");
  b.add_resources_entry("/Properties << /P1 " + r(props) + " >>");
  b.add_page("/Span /P1 BDC BT /F1 12 Tf 100 700 Td (abcde) Tj ET EMC");
  Document doc = open_document(b);
  const auto stored = *doc.get(props, 0);
  Walked w = walk(doc, {kOverC});
  ASSERT_TRUE(w.out.streams[0]);
  const std::string now = squeezed(*w.out.streams[0]);
  EXPECT_NE(now.find("/Span <</Lang (en)>> BDC"), std::string::npos) << now;
  EXPECT_EQ(now.find("ActualText"), std::string::npos);
  EXPECT_EQ(w.counters.marked_content, 1u);
  // Whoever else names the resource still reads it whole.
  EXPECT_EQ(*doc.get(props, 0), stored);
}

// A page of two content streams, cut at the "c" of its text. An operator
// whose operands end one stream and whose name begins the next goes whole
// into the later one, and both streams come back rewritten; comments that
// run over a stream's edge stay comments, hiding the same bytes.
TEST(Walk, ContentOverTwoStreams) {
  struct Case {
    const char* name;
    std::array<std::string, 2> streams;
    std::array<std::optional<std::string>, 2> expect;  // each rewritten, blanks squeezed; none: unchanged
  };
  const std::vector<Case> cases{
      {"operator split over the two",
       {"BT /F1 12 Tf 100 700 Td (abcde)", "Tj ET"},
       {"BT /F1 12 Tf 100 700 Td", "[(ab) -500 (de)] TJ ET"}},
      {"second begun inside a comment of the first",
       {"BT /F1 12 Tf 100 700 Td % to the end", "of the line\n(abcde) Tj ET"},
       {std::nullopt, "of the line [(ab) -500 (de)] TJ ET"}},
      {"first ended inside a comment running into the second",
       {"BT /F1 12 Tf 100 700 Td (abcde) Tj % runs on", "into the next\nET"},
       {"BT /F1 12 Tf 100 700 Td [(ab) -500 (de)] TJ % runs on", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.add_font("F1");
    const auto page = b.add_page("");
    const auto first = b.add_stream("", c.streams[0]);
    const auto second = b.add_stream("", c.streams[1]);
    b.set(page, "<< /Type /Page /Parent " + r(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents [" +
                    r(first) + " " + r(second) + "] >>");
    Document doc = open_document(b);
    Walked w = walk(doc, {kOverC});
    ASSERT_EQ(w.out.streams.size(), 2u);
    EXPECT_EQ(w.counters.glyphs_cut, 1u);
    std::vector<std::string> now(c.streams.begin(), c.streams.end());
    for (std::size_t i = 0; i < 2; ++i) {
      if (!c.expect[i]) {
        EXPECT_FALSE(w.out.streams[i]) << *w.out.streams[i];
        continue;
      }
      ASSERT_TRUE(w.out.streams[i]) << i;
      EXPECT_EQ(squeezed(*w.out.streams[i]), *c.expect[i]) << i;
      now[i] = *w.out.streams[i];
    }
    // Read again as a page reader would, the commented bytes still skipped.
    std::string names;
    for (const auto& op : quarn_content::Pieces::join(now).parse().ops) names += op.name + " ";
    EXPECT_EQ(names, "BT Tf Td TJ ET ");
  }
}

TEST(Walk, FormBoxAndMatrixTellAbsentFromUnusable) {
  using quarn_redact::verify::extract::Absent;
  using quarn_redact::verify::extract::Invalid;
  using quarn_content::Rect;
  struct Case {
    std::string dict;
    std::optional<Rect> box;  // none: absent
    bool invalid;
  };
  PdfBuilder b;
  const auto ten = b.add("10");
  const std::vector<Case> cases{
      {"<< >>", std::nullopt, false},
      {"<< /BBox null >>", std::nullopt, false},
      {"<< /BBox [10 20 0 5] >>", Rect{0, 5, 10, 20}, false},
      {"<< /BBox [0 0 " + r(ten) + " 1.5] >>", Rect{0, 0, 10, 1.5}, false},
      {"<< /BBox [0 0 10] >>", std::nullopt, true},
      {"<< /BBox [0 0 /X 10] >>", std::nullopt, true},
      {"<< /BBox 4 >>", std::nullopt, true},
  };
  const std::vector<std::string> matrices{"<< >>", "<< /Matrix [1 0 0 1 " + r(ten) + " 3] >>",
                                          "<< /Matrix << /A 1 >> >>", "<< /Matrix [1 0 0 1 0] >>",
                                          "<< /Matrix [1 0 0 1 0 /X] >>"};
  std::vector<std::uint32_t> nums;
  for (const Case& c : cases) nums.push_back(b.add(c.dict));
  std::vector<std::uint32_t> matrix_nums;
  for (const auto& m : matrices) matrix_nums.push_back(b.add(m));
  b.add_page("");
  Document doc = open_document(b);
  auto dict_of = [&](std::uint32_t num) { return *doc.get(num, 0)->as_dict(); };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto box = quarn_redact::verify::extract::bbox_of(doc, dict_of(nums[i]));
    if (c.invalid) {
      EXPECT_TRUE(std::holds_alternative<Invalid>(box)) << c.dict;
    } else if (!c.box) {
      EXPECT_TRUE(std::holds_alternative<Absent>(box)) << c.dict;
    } else {
      ASSERT_TRUE(std::holds_alternative<Rect>(box)) << c.dict;
      const Rect& got = std::get<Rect>(box);
      EXPECT_EQ(std::vector<double>({got.x0, got.y0, got.x1, got.y1}),
                std::vector<double>({c.box->x0, c.box->y0, c.box->x1, c.box->y1}))
          << c.dict;
    }
  }
  auto identity = quarn_redact::verify::extract::matrix_of(doc, dict_of(matrix_nums[0]));
  ASSERT_TRUE(identity);
  EXPECT_EQ(std::vector<double>({identity->a, identity->b, identity->c, identity->d, identity->e, identity->f}),
            std::vector<double>({1, 0, 0, 1, 0, 0}));
  auto moved = quarn_redact::verify::extract::matrix_of(doc, dict_of(matrix_nums[1]));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->e, 10);
  EXPECT_EQ(moved->f, 3);
  for (std::size_t i = 2; i < matrices.size(); ++i)
    EXPECT_FALSE(quarn_redact::verify::extract::matrix_of(doc, dict_of(matrix_nums[i]))) << matrices[i];
}

// ---- Images and XObjects ----

TEST(Walk, InlineImageUnderAMarkGoesWholeAndVerifyCountsIt) {
  PdfBuilder b;
  b.add_page("q 10 0 0 10 20 20 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q");
  Document doc = open_document(b);
  EXPECT_EQ(walk(doc, {{0, 0, 100, 100}}, true).out.found, 1u);
  EXPECT_EQ(walk(doc, {{30, 0, 100, 100}}, true).out.found, 0u) << "touching along an edge";
  Walked w = walk(doc, {{0, 0, 100, 100}});
  ASSERT_TRUE(w.out.streams[0]);
  EXPECT_EQ(squeezed(*w.out.streams[0]), "q 10 0 0 10 20 20 cm Q");
  EXPECT_EQ(w.counters.images_removed, 1u);
}

TEST(Walk, InlineImageWhoseEndWasSearchedForIsUnreadable) {
  struct Case {
    std::string image;
    bool unreadable;
  };
  for (const auto& c : std::vector<Case>{{"BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI", false},
                                         {"BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 80> EI", false},
                                         {"BI /W 1 /H 1 /BPC 8 /CS /G /L 2 ID \x80\x80 EI", false},
                                         // Two bytes where one is due: the end was searched for.
                                         {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x80\x80 EI", true},
                                         {"BI /W 1 /H 1 /BPC 8 /CS /G /F /DCT ID \xff\xd8 EI", true}}) {
    PdfBuilder b;
    b.add_page("q 10 0 0 10 200 200 cm " + c.image + " Q");
    Document doc = open_document(b);
    EXPECT_EQ(walk(doc, {{0, 0, 10, 10}}).out.unreadable, c.unreadable) << c.image;
  }
}

TEST(Walk, ImageInsideAMarkIsRemoved) {
  PdfBuilder b;
  const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  "\x80");
  b.add_resources_entry("/XObject << /Im1 " + r(image) + " >>");
  b.add_page("q 10 0 0 10 20 20 cm /Im1 Do Q");
  Document doc = open_document(b);
  // The check counts no image XObject: samples under a mark are cleared in
  // place.
  EXPECT_EQ(walk(doc, {{0, 0, 100, 100}}, true).out.found, 0u);
  Walked w = walk(doc, {{0, 0, 100, 100}});
  ASSERT_TRUE(w.out.streams[0]);
  EXPECT_EQ(squeezed(*w.out.streams[0]), "q 10 0 0 10 20 20 cm Q");
  EXPECT_EQ(w.out.removed_names, std::vector<std::string>{"Im1"});
  EXPECT_EQ(w.out.removed_refs, (std::vector<ObjRef>{{image, 0}}));
}

// XObjects that are neither forms nor images go whole when they may reach a
// mark, which a box or matrix that can't be read never rules out.
struct OtherCase {
  const char* name;
  std::string dict;  // the XObject's entries
  std::string page;  // the page content, drawing it as /X
  bool removed;
};

void PrintTo(const OtherCase& c, std::ostream* os) { *os << c.name; }

class OtherXObject : public ::testing::TestWithParam<OtherCase> {};

TEST_P(OtherXObject, GoesWholeWhenItMayReachAMark) {
  const OtherCase& c = GetParam();
  PdfBuilder b;
  const auto x = b.add_stream("/Type /XObject " + c.dict, "");
  b.add_resources_entry("/XObject << /X " + r(x) + " >>");
  b.add_page(c.page);
  Document doc = open_document(b);
  const std::vector<Area> mark{{0, 0, 50, 50}};
  Walked w = walk(doc, mark);
  EXPECT_EQ(w.counters.xobjects_removed, c.removed ? 1u : 0u);
  EXPECT_EQ(w.out.removed_names, c.removed ? std::vector<std::string>{"X"} : std::vector<std::string>{});
  EXPECT_EQ(walk(doc, mark, true).out.found, c.removed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, OtherXObject,
    ::testing::Values(
        OtherCase{"ps_with_unreadable_box_far_away", "/Subtype /PS /BBox [0 0 /W 10]", "q 1 0 0 1 400 400 cm /X Do Q",
                  true},
        OtherCase{"ps_with_unreadable_matrix_far_away", "/Subtype /PS /BBox [0 0 10 10] /Matrix [1 0 0 1 0]",
                  "q 1 0 0 1 400 400 cm /X Do Q", true},
        OtherCase{"ps_far_away", "/Subtype /PS /BBox [0 0 10 10]", "q 1 0 0 1 400 400 cm /X Do Q", false},
        OtherCase{"ps_box_placed_under_the_mark", "/Subtype /PS /BBox [0 0 10 10] /Matrix [1 0 0 1 -380 -380]",
                  "q 1 0 0 1 400 400 cm /X Do Q", true},
        OtherCase{"no_subtype_under_the_mark", "", "q 10 0 0 10 20 20 cm /X Do Q", true},
        OtherCase{"no_subtype_touching_the_mark", "", "q 10 0 0 10 50 20 cm /X Do Q", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A form that reads the page's resources paints with the page's patterns;
// one with resources of its own names patterns of its own.
TEST(Walk, OnlyFormsReadingThePageResourcesReportPaintedPatterns) {
  for (bool own : {false, true}) {
    PdfBuilder b;
    const auto pattern = b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                                      "0 0 1 1 re f");
    const std::string patterns = "/Pattern << /P1 " + r(pattern) + " >>";
    const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]" +
                                       (own ? " /Resources << " + patterns + " >>" : std::string()),
                                   "/Pattern cs /P1 scn 300 300 10 10 re f");
    b.add_resources_entry(patterns + " /XObject << /Fm " + r(form) + " >>");
    b.add_page("/Fm Do");
    Document doc = open_document(b);
    Walked w = walk(doc, {{0, 0, 50, 50}});
    ASSERT_FALSE(w.out.refused);
    const bool reported =
        std::find(w.out.painted_patterns.begin(), w.out.painted_patterns.end(), "P1") != w.out.painted_patterns.end();
    EXPECT_EQ(reported, !own) << (own ? "own resources" : "inherited resources");
  }
}

TEST(Walk, SharedFormIsCopiedForThePageItWasCutOn) {
  PdfBuilder b;
  b.add_font("F1");
  const std::string form_content = "BT /F1 12 Tf 100 700 Td (abcde) Tj ET";
  const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /PieceInfo << >>", form_content);
  b.add_resources_entry("/XObject << /TQRedacted1 " + r(form) + " /Fm1 " + r(form) + " >>");
  b.add_page("/Fm1 Do");
  b.add_page("/Fm1 Do");
  Document doc = open_document(b);
  const auto stored = *doc.get(form, 0);

  // The BBox lies away from the mark; the text beyond it is still there to
  // be read, so the form is walked.
  Walked w = walk(doc, {kOverC}, false, 0);
  ASSERT_FALSE(w.out.refused);
  ASSERT_EQ(w.out.new_xobjects.size(), 1u);
  EXPECT_EQ(w.out.new_xobjects[0].first, "TQRedacted2");
  EXPECT_EQ(squeezed(*w.out.streams[0]), "/TQRedacted2 Do");
  EXPECT_EQ(w.out.removed_names, std::vector<std::string>{"Fm1"});
  ASSERT_EQ(w.out.form_tags.size(), 1u);
  EXPECT_EQ(w.out.form_tags[0].old_ref, (ObjRef{form, 0}));
  EXPECT_EQ(w.counters.forms_rewritten, 1u);

  auto copy = doc.get(w.out.new_xobjects[0].second.num, 0);
  ASSERT_TRUE(copy->as_stream());
  EXPECT_FALSE(copy->as_stream()->dict.contains("PieceInfo"));
  auto data = copy->as_stream()->decoded();
  ASSERT_TRUE(data.has_value());
  EXPECT_NE(std::string(data->begin(), data->end()).find("[(ab) -500 (de)] TJ"), std::string::npos);
  EXPECT_EQ(*doc.get(form, 0), stored);
  EXPECT_EQ(verify_result(doc, w, {kOverC}).found, 0u);
  // The other page, its marks elsewhere, draws the stored form unchanged.
  EXPECT_FALSE(walk(doc, {{0, 0, 5, 5}}, false, 1).out.streams[0]);
}

// ---- Refusals ----

std::string many(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct RefusalCase {
  const char* name;
  std::string content;
  std::string resources;
  std::string says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NothingChanges) {
  const RefusalCase& c = GetParam();
  PdfBuilder b;
  b.add_font("F1");
  // Object 2: a soft mask's group over the mark; 3 to 54: forms each
  // drawing the next.
  b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>", "0 g 0 0 100 100 re f");
  for (std::uint32_t n = 3; n <= 54; ++n)
    b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fm " +
                     r(n + 1 <= 54 ? n + 1 : n) + " >> >>",
                 n < 54 ? "/Fm Do" : "0 0 10 10 re f");
  b.add_resources_entry(c.resources);
  b.add_page(c.content);
  Document doc = open_document(b);
  Walked w = walk(doc, {{0, 0, 50, 50}});
  ASSERT_TRUE(w.out.refused);
  EXPECT_NE(w.out.refused->message().find(c.says), std::string::npos) << w.out.refused->message();
  EXPECT_NE(w.out.refused->message().find("nothing was changed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, Refusal,
    ::testing::Values(RefusalCase{"soft_mask", "/GS1 gs 0 0 10 10 re f",
                                  "/ExtGState << /GS1 << /SMask << /S /Luminosity /G 2 0 R >> >> >>",
                                  "page 1 paints through a soft mask"},
                      RefusalCase{"q_too_deep", many("q ", 4100), "", "q operators"},
                      // Readers place what follows such a matrix apart: some by
                      // its first six numbers, some by its last six.
                      RefusalCase{"cm_with_seven_operands",
                                  "q 9 1 0 0 1 0 400 cm BT /F1 12 Tf 100 300 Td (abcde) Tj ET Q", "",
                                  "page 1 sets a cm matrix with 7 operands"},
                      RefusalCase{"tm_with_seven_operands", "BT /F1 12 Tf 9 1 0 0 1 100 700 Tm (abcde) Tj ET", "",
                                  "page 1 sets a Tm matrix with 7 operands"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Form limits ----

struct FormLimitCase {
  const char* name;
  std::uint32_t chain;  // forms each drawing the next, the last one a square under the mark
  bool self_drawing;    // the last form draws itself too
  std::string page;     // the page content, drawing the first form as /Fm
  DecodeBudget budget;
  std::uint64_t removed;    // XObjects removed
  std::uint64_t rewritten;  // forms redrawn as new objects
  std::string error;        // the failure the run ends with; empty: none
};

void PrintTo(const FormLimitCase& c, std::ostream* os) { *os << c.name; }

class FormLimit : public ::testing::TestWithParam<FormLimitCase> {};

// No limit refuses the page: a form too deep is removed, and a spent page
// budget (forms counted or bytes decoded) fails the run through the error,
// its Do kept. Verification of what is left then finds nothing.
TEST_P(FormLimit, DeepFormsGoAndASpentBudgetFailsTheRun) {
  const FormLimitCase& c = GetParam();
  PdfBuilder b;
  std::vector<std::uint32_t> forms;
  for (std::uint32_t n = 0; n < c.chain; ++n) forms.push_back(b.reserve());
  for (std::size_t n = 0; n < forms.size(); ++n) {
    const bool end = n + 1 == forms.size();
    std::string content = end ? "0 0 10 10 re f" : "/Fm Do";
    if (end && c.self_drawing) content += " /Fm Do";
    std::string resources;
    if (!end || c.self_drawing) resources = " /Resources << /XObject << /Fm " + r(forms[end ? n : n + 1]) + " >> >>";
    b.set_stream(forms[n], "/Type /XObject /Subtype /Form /BBox [0 0 100 100]" + resources, content);
  }
  const std::uint32_t first = forms.front();
  b.add_resources_entry("/XObject << /Fm " + r(first) + " >>");
  b.add_page(c.page);
  Document doc = open_document(b);
  const std::vector<Area> mark{{0, 0, 50, 50}};
  Walked w = walk(doc, mark, false, 0, c.budget);
  ASSERT_FALSE(w.out.refused) << w.out.refused->message();
  EXPECT_EQ(w.counters.xobjects_removed, c.removed);
  EXPECT_EQ(w.counters.forms_rewritten, c.rewritten);
  if (c.error.empty()) {
    EXPECT_FALSE(w.out.error) << w.out.error->message();
    EXPECT_EQ(w.counters.paths_dropped, c.self_drawing ? 50u : (c.chain <= 50 ? 1u : 0u));
    EXPECT_EQ(verify_result(doc, w, mark).found, 0u);
  } else {
    ASSERT_TRUE(w.out.error);
    EXPECT_EQ(w.out.error->message(), c.error);
    // The form the budget could not pay for is still drawn.
    const std::string now = w.out.streams[0].value_or(w.streams[0]);
    EXPECT_NE(squeezed(now).find("/Fm Do"), std::string::npos) << now;
    // Verification with the same budget counts what it could not read.
    EXPECT_GT(walk(doc, mark, true, 0, c.budget).out.found, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walk, FormLimit,
    ::testing::Values(
        FormLimitCase{"fifty_nested_forms_are_walked", 50, false, "/Fm Do", DecodeBudget::page(), 0, 50, ""},
        FormLimitCase{"the_51st_nested_form_goes", 51, false, "/Fm Do", DecodeBudget::page(), 1, 50, ""},
        FormLimitCase{"a_form_drawing_itself_goes_at_depth_50", 1, true, "/Fm Do", DecodeBudget::page(), 1, 50,
                      ""},
        // The sentence names the page budget's size whatever the count left.
        FormLimitCase{"forms_past_the_count", 1, false, "/Fm Do /Fm Do /Fm Do", DecodeBudget::new_(1 << 20, 2), 0,
                      2, "stream data could not be decoded: the page draws more than 50000 form XObjects"},
        FormLimitCase{"form_content_past_the_bytes", 1, false, "/Fm Do", DecodeBudget::new_(16, 50000), 0, 0,
                      "stream data could not be decoded: decoded output exceeds the limit of 16 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Walk, AFormDrawnMoreThan50000TimesOverAMarkFailsTheRun) {
  PdfBuilder b;
  const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 10 10 re f");
  b.add_resources_entry("/XObject << /Fm " + r(form) + " >>");
  b.add_page(many("/Fm Do ", 50001));
  Document doc = open_document(b);
  Walked w = walk(doc, {{0, 0, 50, 50}});
  ASSERT_FALSE(w.out.refused);
  ASSERT_TRUE(w.out.error);
  EXPECT_EQ(w.out.error->message(), "stream data could not be decoded: the page draws more than 50000 form XObjects");
  EXPECT_EQ(w.counters.forms_rewritten, 50000u);
}

TEST(Walk, SoftMaskAwayFromTheMarksIsNoRefusal) {
  PdfBuilder b;
  const auto group = b.add_stream("/Type /XObject /Subtype /Form /BBox [200 200 300 300]", "0 g 200 200 100 100 re f");
  b.add_resources_entry("/ExtGState << /GS1 << /SMask << /S /Luminosity /G " + r(group) + " >> >> >>");
  b.add_page("/GS1 gs 200 200 10 10 re f");
  Document doc = open_document(b);
  EXPECT_FALSE(walk(doc, {{0, 0, 50, 50}}).out.refused);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
