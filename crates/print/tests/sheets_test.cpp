/*
 * Checks how the direction of a page's text is judged from its content stream. text_direction
 * walks the operators and adds 1 to a running score for each text-showing operator whose line runs
 * up and subtracts 1 for one that runs down, following forms to a limited depth and within a
 * decode budget. text_reads_up gives a yes or no for a page as displayed, its rotation included.
 * The first tests build and open whole PDFs; the later ones call the walk directly, with a chosen
 * matrix, depth and budget.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_print/sheets.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_print::sheets::text_reads_up;

// Td only moves the text position, so this line keeps running along x. The two Tm matrices below
// send the x direction to (0, 1), which is up the page, and to (0, -1), which is down.
constexpr const char* kRight = "BT 72 700 Td (right) Tj ET\n";
constexpr const char* kUp = "BT 0 1 -1 0 300 100 Tm (up) Tj ET\n";
constexpr const char* kDown = "BT 0 -1 1 0 300 700 Tm (down) Tj ET\n";

// page_entries is raw dictionary text for the page, such as "/Rotate 90".
bool reads_up(const std::string& content, const std::string& page_entries = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_page(content, 612, 792, page_entries);
  auto doc = quarn_testkit::open_document(b);
  return text_reads_up(doc, 0);
}

// More up than down is needed: two up and one down read up, while one of each is a tie and does
// not, and neither does an empty page.
TEST(TextReadsUp, VotesOnTheDisplayedPage) {
  const std::pair<std::string, bool> cases[] = {
      {kRight, false},
      {kUp, true},
      {kDown, false},
      {std::string(kUp) + kUp + kDown, true},
      {std::string(kUp) + kDown, false},
      {"", false},
      // TJ, ' and " vote too; a cm turns the text with the page content.
      {"BT 0 1 -1 0 300 100 Tm [(a) 10 (b)] TJ (c) ' 1 2 (d) \" ET", true},
      {"q 0 1 -1 0 0 0 cm BT (turned) Tj ET Q", true},
      // BT starts every text object level again.
      {"BT 0 1 -1 0 300 100 Tm ET BT (plain) Tj ET", false},
      // A Tm that is no matrix turns the line back along x.
      {"BT 0 1 -1 0 300 100 Tm /x 1 0 0 1 0 Tm (plain) Tj ET", false},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(reads_up(content), expected) << content;
}

// Rotate turns the page clockwise: 270 makes rightward text run up and 180 turns downward text up.
// Neither stream reads up without rotation, as the table above shows, so the entry alone makes the
// difference.
TEST(TextReadsUp, RotationOfTheDisplayedPageCounts) {
  EXPECT_FALSE(reads_up(kRight, "/Rotate 90")) << "left-to-right text runs down once turned clockwise";
  EXPECT_TRUE(reads_up(kRight, "/Rotate 270"));
  EXPECT_TRUE(reads_up(kDown, "/Rotate 180"));
}

TEST(TextReadsUp, FormsAtMostFourLevelsDown) {
  for (int levels : {1, 4, 5}) {
    quarn_testkit::PdfBuilder b;
    // The chain is built from the inside out: the only text sits in the innermost form, and each
    // wrapper does nothing but draw the previous one. Reaching the text therefore means following
    // every level.
    std::uint32_t inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", kUp);
    // Starts at 1 because the innermost form already counts as a level. All wrappers use the name
    // /X, which each resolves through its own Resources.
    for (int i = 1; i < levels; ++i) {
      inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                               quarn_testkit::r(inner) + " >> >>",
                           "/X Do");
    }
    b.add_resources_entry("/XObject << /X " + quarn_testkit::r(inner) + " >>");
    b.add_page("/X Do");
    auto doc = quarn_testkit::open_document(b);
    EXPECT_EQ(text_reads_up(doc, 0), levels <= 4) << levels << " levels";
  }
}

TEST(TextReadsUp, EdgesOfTheWalk) {
  // Unbalanced q beyond the kept depth: the rotation inside still counts.
  std::string deep;
  // More saves than the 256 the walk keeps; the surplus must not stop the operators after it from
  // taking effect.
  for (int i = 0; i < 300; ++i) deep += "q ";
  EXPECT_TRUE(reads_up(deep + "0 1 -1 0 0 0 cm BT (x) Tj ET"));

  quarn_testkit::PdfBuilder b;
  b.add_page(kUp);
  auto doc = quarn_testkit::open_document(b);
  // The document has a single page, so index 1 does not exist, and the answer is a plain false.
  EXPECT_FALSE(text_reads_up(doc, 1)) << "past the last page";
}

using quarn_cos::Buffer;
using quarn_cos::budget::DecodeBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using quarn_geom::Matrix;

Buffer bytes(std::string_view text) { return Buffer(text.begin(), text.end()); }

// A quarter turn that makes x run up. In the row that uses it, the cm cancels this turn, so the
// score is 1 only if the unmatched Q returns to the matrix passed in.
const Matrix kTurnedUp{0, 1, -1, 0, 0, 0};

// Gives every call a fresh budget and a score from 0, so rows cannot influence each other. The
// default matrix leaves directions as they are, and without resources no form name can be found.
std::int64_t score_of(const Document& doc, const std::string& content, const Dict& resources = {},
                      const Matrix& matrix = {}, unsigned depth = 0) {
  auto budget = DecodeBudget::new_(1 << 20, 100);
  std::int64_t score = 0;
  quarn_print::sheets::text_direction(doc, bytes(content), resources, matrix, depth, score, budget);
  return score;
}

// The rise of a line must exceed its sideways run to count: a line with direction (1, 1) gets no
// vote, one with (1, 1.01) does. Votes go by operator, so one TJ with three strings adds 1.
TEST(TextDirection, EachRuleOfTheWalk) {
  const Document doc = Document::new_empty();
  // The first q saves the unturned matrix and 255 of the next 256 save the turned one, which makes
  // 256. The last q is dropped, so 256 Q reach the unturned matrix and the score is 0. Were it
  // kept, they would stop at a turned matrix and the score would be 1.
  std::string saves_past_the_limit = "q 0 1 -1 0 0 0 cm";
  for (int i = 0; i < 256; ++i) saves_past_the_limit += " q";
  for (int i = 0; i < 256; ++i) saves_past_the_limit += " Q";
  struct Case {
    // Printed on failure, where the content strings alone would be hard to tell apart.
    const char* what;
    std::string content;
    std::int64_t score;
    Matrix matrix{};
  } cases[] = {
      {"sideways text does not vote", kRight, 0},
      {"up", kUp, 1},
      {"down", kDown, -1},
      {"one vote per operator, however many strings and glyphs",
       "BT 0 1 -1 0 0 0 Tm [(abc) -20 (de) (f)] TJ (ghi) Tj ET", 2},
      {"Tj, TJ, ' and \" all vote", "BT 0 1 -1 0 0 0 Tm (a) Tj [(b)] TJ (c) ' 1 2 (d) \" ET", 4},
      {"a line at 45 degrees runs neither up nor down", "BT 1 1 -1 1 0 0 Tm (x) Tj ET", 0},
      {"just past 45 degrees runs up", "BT 1 1.01 -1 1 0 0 Tm (x) Tj ET", 1},
      {"text before any BT runs along x", "0 1 -1 0 0 0 cm (x) Tj", 1},
      {"BT starts the line along x again", "BT 0 1 -1 0 0 0 Tm ET BT (x) Tj ET", 0},
      {"a Tm that is no matrix turns the line back along x", "BT 0 1 -1 0 0 0 Tm /x 1 0 0 1 0 Tm (x) Tj ET", 0},
      {"a Tm of five numbers is no matrix", "BT 0 1 -1 0 0 0 Tm 1 0 0 1 0 Tm (x) Tj ET", 0},
      {"Td moves the line without turning it", "BT 0 1 -1 0 0 0 Tm 5 5 Td (x) Tj ET", 1},
      {"cm turns the text with the content", "q 0 1 -1 0 0 0 cm BT (x) Tj ET Q", 1},
      {"cm operands that are no matrix change nothing", "0 1 -1 /x 0 0 cm BT (x) Tj ET", 0},
      // As drawn: extra operands before the six are dropped.
      {"cm takes its last six numbers", "7 0 1 -1 0 0 0 cm BT (x) Tj ET", 1},
      {"cm applies before the matrix in force", "0 1 -1 0 0 0 cm BT (x) Tj ET", -1, Matrix{-1, 0, 0, -1, 0, 0}},
      {"Q brings the saved matrix back", "q 0 1 -1 0 0 0 cm Q BT (x) Tj ET", 0},
      {"Q with nothing saved goes back to the starting matrix", "0 1 -1 0 0 0 cm Q BT (x) Tj ET", 0},
      {"that starting matrix is the one passed in", "0 -1 1 0 0 0 cm Q BT (x) Tj ET", 1, kTurnedUp},
      {"q and Q keep the line direction as it is", "BT q 0 1 -1 0 0 0 Tm Q (x) Tj ET", 1},
      // The q that finds 256 saved is dropped, so the 256 Q pop every saved
      // matrix, back to before the first q.
      {"a q past 256 saved is dropped", saves_past_the_limit + " BT (x) Tj ET", 0},
      {"an unknown form is skipped", "/Nothing Do BT 0 1 -1 0 0 0 Tm (x) Tj ET", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(score_of(doc, c.content, {}, c.matrix), c.score) << c.what;

  std::int64_t score = 5;
  auto budget = DecodeBudget::new_(1 << 20, 100);
  quarn_print::sheets::text_direction(doc, bytes(kUp), {}, {}, 0, score, budget);
  EXPECT_EQ(score, 6) << "votes are added to the score passed in";
}

// A document whose /X is a form with `content` (and the /Matrix given, if
// any), and the resources that name it.
struct WithForm {
  Document doc = Document::new_empty();
  Dict resources;

  explicit WithForm(const std::string& content, const std::vector<double>& matrix = {}) {
    // An empty object goes in first to obtain a reference for the resources to name; the stream is
    // stored under the same number at the end.
    form = doc.add(Object());
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Form"));
    // An empty list leaves the key out altogether, which tests a form without a matrix.
    if (!matrix.empty()) d.set("Matrix", Object(Array(matrix.begin(), matrix.end())));
    Dict xobjects;
    xobjects.set("X", Object(form));
    resources.set("XObject", Object(xobjects));
    // The dictionary names no Filter, so the bytes are the content itself. It has no Resources
    // either, so an /X Do inside the form is resolved through the resources of the content that
    // draws it.
    doc.set(form.num, form.generation, Object(Stream::from_raw(d, bytes(content))));
  }

  // Kept so that a test can replace the form's stream while the name /X still leads to it.
  quarn_cos::object::ObjRef form;

  static std::vector<double> parse_matrix(const std::string& text) {
    std::vector<double> out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t used = 0;
      out.push_back(std::stod(text.substr(at), &used));
      at += used;
    }
    return out;
  }
};

// A form inherits the matrix in force but not the line direction, and nothing it changes reaches
// its caller.
TEST(TextDirection, FormsAreWalkedWithTheirOwnState) {
  struct Case {
    const char* what;
    std::string form, page;
    std::int64_t score;
    // The form's own Matrix entry, not the one the walk starts with.
    std::vector<double> matrix = {};
    // The level the page content is taken to stand at. Forms are followed from levels 0 to 3, so a
    // form that draws itself, started from 0, votes at levels 1, 2, 3 and 4 and then stops.
    unsigned depth = 0;
  } cases[] = {
      {"a form's text votes", kUp, "/X Do", 1},
      {"under the form's matrix and the matrix in force", "BT (x) Tj ET", "/X Do", 1, {0, 1, -1, 0, 0, 0}},
      {"a form's line starts along x", "(x) Tj", "BT 0 1 -1 0 0 0 Tm /X Do ET", 0},
      {"and leaves its caller's line as it was", "BT 1 0 0 1 0 0 Tm ET", "BT 0 1 -1 0 0 0 Tm /X Do (x) Tj ET", 1},
      {"a form's Q with nothing saved goes back to the form's start", "Q BT (x) Tj ET", "/X Do", 1,
       {0, 1, -1, 0, 0, 0}},
      {"a form's cm stays in the form", "0 -1 1 0 0 0 cm", "/X Do BT (x) Tj ET", 0},
      // Drawn from the page and at each of the four levels below it.
      {"a form drawing itself is followed four levels down", std::string(kUp) + " /X Do", "/X Do", 4},
      {"content at depth 3 still follows forms", kUp, "/X Do", 1, {}, 3},
      {"content at depth 4 does not", kUp, "/X Do", 0, {}, 4},
  };
  for (const auto& c : cases) {
    WithForm f(c.form, c.matrix);
    EXPECT_EQ(score_of(f.doc, c.page, f.resources, {}, c.depth), c.score) << c.what;
  }
}

// Drawing the same form twice costs two streams. With 1 stream the first drawing votes and the
// second is skipped; with 3, both vote and 1 is left.
TEST(TextDirection, EveryFormTakesAStreamOfTheBudget) {
  WithForm f(kUp);
  for (std::uint64_t streams : {0, 1, 3}) {
    auto budget = DecodeBudget::new_(1 << 20, streams);
    std::int64_t score = 0;
    quarn_print::sheets::text_direction(f.doc, bytes("/X Do /X Do"), f.resources, {}, 0, score, budget);
    EXPECT_EQ(score, std::min<std::int64_t>(streams, 2)) << streams << " streams";
    // The count is what remains, and a refused form takes nothing from it: 0, 0 and 1 for the
    // three budgets.
    EXPECT_EQ(budget.count, streams - std::min<std::uint64_t>(streams, 2));
  }
  // A form whose data cannot be decoded is skipped, and the walk goes on.
  WithForm broken(kUp);
  Dict d;
  d.set("Subtype", Object::name("Form"));
  d.set("Filter", Object::name("FlateDecode"));
  broken.doc.set(broken.form.num, broken.form.generation, Object(Stream::from_raw(d, bytes("not flate"))));
  // The 1 comes from the page's own text after the failed form; a walk that gave up at the form
  // would score 0.
  EXPECT_EQ(score_of(broken.doc, std::string("/X Do ") + kUp, broken.resources), 1);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
