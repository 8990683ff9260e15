/*
 * Checks the calculations and decisions behind rewriting a paragraph: its width, the distance
 * between lines, moves and matrices, text used for clipping, and which rewrite path it takes. The
 * lines are built in code, not read from page content, so each input can be set directly. The
 * larger tests are tables whose rows vary a plain case and print their name on failure. Results
 * that can't be computed are expected as errors with an exact message, while some missing
 * measurements fall back to a default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/text/geometry.hpp"
#include "quarn_edit/text/operators.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_content::Matrix;
using quarn_cos::object::Dict;
using rewrite::ParaGeometry;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 12 pt line starting at (x, y) with the given text matrix rotation.
TextLine line_at(double x, double y, Matrix tm = {}, Matrix ctm = {}) {
  TextLine line;
  line.text_matrix = tm;
  line.ctm = ctm;
  // The start is set on its own and not worked out from tm, so a test can place a line without
  // giving its matrix a matching offset.
  line.start = {x, y};
  line.font_resource = "F1";
  line.size = 12;
  return line;
}

// A quarter turn to the left: the baseline, normally along x, runs up the page.
const Matrix kTurned{0, 1, -1, 0, 0, 0};

}  // namespace

TEST(ParaWidth, Cases) {
  struct Case {
    const char* name;
    ParaGeometry geometry;
    bool requested;
    double width;
    double expected;
  };
  const quarn_geom::Rect crop{0, 0, 612, 792};
  const quarn_geom::Rect bounds{100, 700, 200, 712};
  const ParaGeometry base{.bounds = bounds, .reach = {0, 0, 50, 10}, .crop = crop, .scale = 2, .size = 6};
  // Applies one change to a copy of the base paragraph, which is 100 wide and has an em of 2 × 6 =
  // 12.
  auto with = [&](auto change) {
    ParaGeometry g = base;
    change(g);
    return g;
  };
  // A requested width is held between one em and 14400, and the upper limit wins when the em is
  // larger. A single line grows to 36 short of the crop's right edge: 612 - 36 - 100 = 476, less
  // an indent of 10 gives 466. Right-to-left text grows the other way, 200 - 4 - 36 = 160. Turned
  // text measures the width of its reach, here 50, but still gets at least one em.
  const Case cases[] = {
      {"requested above the limit", base, true, 20000, 14400},
      {"requested below one em", base, true, 3, 12},
      {"requested in range", base, true, 250.5, 250.5},
      {"one em above the limit", with([](auto& g) { g.size = 20000; }), true, 5, 14400},
      {"multi-line keeps its width", base, false, 0, 100},
      {"multi-line narrower than an em", with([](auto& g) { g.size = 100; }), false, 0, 200},
      {"one line grows to the right margin", with([](auto& g) { g.single_line = true; }), false, 0, 476},
      {"with the move", with([](auto& g) { g.single_line = true, g.indent = 10; }), false, 0, 466},
      {"centred one line stays", with([](auto& g) { g.single_line = true, g.centred = true; }), false, 0,
       100},
      {"right to left grows to the left margin",
       with([](auto& g) { g.single_line = true, g.keep_width = true, g.indent = -4; }), false, 0, 160},
      {"turned measures its reach", with([](auto& g) { g.upright = false; }), false, 0, 50},
      {"turned, one em", with([](auto& g) { g.upright = false, g.size = 50; }), false, 0, 100},
      {"bounds not a number", with([](auto& g) {
         // A measured width that isn't a number falls back to one em, whereas an infinite one is
         // refused in the next test.
         g.bounds = {kNaN, 0, 1, 1};
       }),
       false, 0, 12},
  };
  for (const auto& c : cases) {
    auto w = c.geometry.width(c.requested, c.width);
    ASSERT_TRUE(w.has_value()) << c.name;
    EXPECT_DOUBLE_EQ(*w, c.expected) << c.name;
  }
}

// The check covers the requested width as well as the one measured from the bounds, so infinite
// bounds fail even though no width was asked for.
TEST(ParaWidth, Refusals) {
  const ParaGeometry g{.bounds = {0, 0, 10, 10}, .crop = {0, 0, 612, 792}, .scale = 1, .size = 10};
  EXPECT_EQ(g.width(true, kNaN).error().message(), "the paragraph's width must be a number");
  EXPECT_EQ(g.width(true, kInf).error().message(), "the paragraph's width must be a number");
  ParaGeometry huge = g;
  huge.bounds = {0, 0, kInf, 10};
  EXPECT_EQ(huge.width(false, 0).error().message(), "the paragraph's width must be a number");
}

TEST(TurnedLineWidth, RoomAlongTheBaseline) {
  const rewrite::Advance advance{.size = 10, .family = 2};  // Courier: 6 per character
  const quarn_geom::Rect crop{0, 0, 612, 792};
  // Turned 90°: the baseline runs up from y = 100 to 792 − 36.
  const TextLine up = line_at(100, 100, kTurned);
  // Three characters need 18, less than the 30 passed in, so the 30 stays. With several lines the
  // longest decides: 10 characters need 60.
  EXPECT_DOUBLE_EQ(rewrite::turned_line_width(up, crop, 0, 0, 30, "abc", advance), 30);
  EXPECT_DOUBLE_EQ(rewrite::turned_line_width(up, crop, 0, 0, 30, "abc\nabcdefghij", advance), 60);
  // 200 characters would need 1200, but the page leaves 792 - 36 - 100 = 656 above the start, and
  // the move of 56 brings that down to 600.
  EXPECT_DOUBLE_EQ(rewrite::turned_line_width(up, crop, 0, 56, 30, std::string(200, 'a'), advance), 600);
  // Turned −90°: down to 36 above the bottom edge.
  const TextLine down = line_at(100, 300, Matrix{0, -1, 1, 0, 0, 0});
  // Downwards the room is 300 - 36 = 264, so the same text is held to that.
  EXPECT_DOUBLE_EQ(rewrite::turned_line_width(down, crop, 0, 0, 30, std::string(200, 'a'), advance), 264);
}

TEST(LineLead, Cases) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> rows;
    std::optional<double> spacing;
    rewrite::LeadMeasures measures;
    double expected;
  };
  // The first two lines are 14 apart in y. The turned pair is 20 apart in x, which for a vertical
  // baseline is the distance between rows.
  const std::vector<TextLine> lines{line_at(100, 700), line_at(100, 686), line_at(0, 0, kTurned),
                                    line_at(20, 0, kTurned)};
  const rewrite::LeadMeasures plain{.scale = 1, .size = 10, .source_size = 10};
  // A spacing factor comes first and is held between 0.5 and 5 times the size, so 10 gives 50 and
  // 0.1 gives 5. Without one the distance between rows counts, then the leading, then 1.2 times
  // the size. A line index that doesn't exist, an empty row or a source size of zero also ends at
  // that last value, 12.
  const Case cases[] = {
      {"factor above the range", {{0}}, 10, plain, 50},
      {"factor below the range", {{0}}, 0.1, plain, 5},
      {"factor", {{0}, {1}}, 1.5, plain, 15},
      {"rows", {{0}, {1}}, std::nullopt, plain, 14},
      {"rows at a new size and scale",
       {{0}, {1}},
       std::nullopt,
       {.scale = 2, .size = 20, .source_size = 10},
       14},
      {"turned rows", {{2}, {3}}, std::nullopt, plain, 20},
      {"one row with a leading", {{0}}, std::nullopt, {.scale = 1, .size = 10, .leading = 13}, 13},
      {"one row", {{0}}, std::nullopt, plain, 12},
      {"missing row line", {{0}, {9}}, std::nullopt, plain, 12},
      {"empty row", {{0}, {}}, std::nullopt, plain, 12},
      {"no source size", {{0}, {1}}, std::nullopt, {.scale = 1, .size = 10, .source_size = 0}, 12},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(rewrite::line_lead(c.rows, lines, c.spacing, c.measures), c.expected) << c.name;
}

// The result has two layers: an error when the space can't be inverted, and an empty value when
// there is nothing to move.
TEST(DrawnMovement, Cases) {
  // A move of zero needs no inverse, so even an all-zero matrix passes here; the loop below
  // refuses it for a real move.
  EXPECT_EQ(*rewrite::drawn_movement(Matrix{0, 0, 0, 0, 0, 0}, 0, 0), std::nullopt);
  // The move is divided by the scale, 4/2 and 8/4, and the offset of 50 plays no part. In the
  // turned space below, a move of (3, 5) on the page becomes (5, -3).
  EXPECT_EQ(**rewrite::drawn_movement(Matrix{2, 0, 0, 4, 50, 50}, 4, 8), (std::pair{2.0, 2.0}));
  EXPECT_EQ(**rewrite::drawn_movement(Matrix{0, 1, -1, 0, 0, 0}, 3, 5), (std::pair{5.0, -3.0}));
  // The second matrix has the determinant 1·4 - 2·2 = 0, and the third holds a value that isn't a
  // number.
  for (const Matrix m : {Matrix{0, 0, 0, 0, 0, 0}, Matrix{1, 2, 2, 4, 0, 0}, Matrix{kNaN, 0, 0, 1, 0, 0}}) {
    auto r = rewrite::drawn_movement(m, 1, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the paragraph is drawn in a space it can't be moved in");
  }
}

TEST(EmitTextMatrix, Cases) {
  const TextLine first = line_at(0, 0, Matrix{1, 0, 0, 1, 72, 700}, Matrix{1, 0, 0, 1, 10, 20});
  // Line and anchor share one transform, which cancels out, so the text matrix comes back
  // unchanged.
  EXPECT_EQ(*rewrite::emit_text_matrix(first, first), (Matrix{1, 0, 0, 1, 72, 700}));
  const TextLine anchor = line_at(0, 0, {}, Matrix{2, 0, 0, 2, 0, 0});
  // The first line lies at (72 + 10, 700 + 20) = (82, 720) on the page. Undoing the anchor's scale
  // of 2 halves that to (41, 360) and the matrix to 0.5.
  EXPECT_EQ(*rewrite::emit_text_matrix(first, anchor), (Matrix{0.5, 0, 0, 0.5, 41, 360}));
  const TextLine singular = line_at(0, 0, {}, Matrix{1, 1, 1, 1, 0, 0});
  EXPECT_EQ(rewrite::emit_text_matrix(first, singular).error().message(),
            "the paragraph has a singular transform");
}

// Refusal depends on the operators being touched, not on clipping text merely being there:
// operators 1, 2 and 5 miss the clipping line, while 7 belongs to it.
TEST(RefuseClippingText, Cases) {
  TextLine clip;
  clip.clip = true;
  clip.ops = {4, 7};
  TextLine plain;
  plain.ops = {1, 2};
  const std::vector<TextLine> lines{plain, clip};
  EXPECT_TRUE(rewrite::refuse_clipping_text(lines, std::set<std::size_t>{}).has_value());
  EXPECT_TRUE(rewrite::refuse_clipping_text(lines, std::set<std::size_t>{1, 2, 5}).has_value());
  const auto refused = rewrite::refuse_clipping_text(lines, std::unordered_set<std::size_t>{1, 7});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "text used as a clipping path cannot be edited: its glyphs mask the artwork behind them");
}

namespace {

// No text means the wording stays as it is, which differs from an empty new text. editor_text is
// the last member so that rows can leave it out and take the default.
struct PathCase {
  const char* name;
  std::optional<std::string> text;
  blocks::BlockStyle style;
  std::vector<TextLine> lines;
  std::vector<std::vector<std::size_t>> rows;
  rewrite::RewritePath expected;
  // The paragraph's own text, scanned when no new text is given.
  const char* editor_text = "Hello";
};

// The block gets pointers into the case's lines and a view of its text, so the case must outlive
// the call. The first line also serves as the anchor, so a case needs at least one.
std::expected<rewrite::RewritePath, quarn_edit::EditError> path_of(const PathCase& c,
                                                                   const Dict& fonts = {}) {
  blocks::TextBlock block;
  block.font = "Helvetica";
  block.editor_text = c.editor_text;
  block.rows = c.rows;
  std::vector<const TextLine*> lines;
  for (const auto& l : c.lines) lines.push_back(&l);
  std::optional<std::string_view> text;
  if (c.text) text = *c.text;
  return rewrite::choose_rewrite_path(text_fixture::empty_doc(), fonts, block, lines, c.lines.front(), text,
                                      c.style);
}

// One default range is enough, because these cases depend on there being a range and not on what
// it sets.
blocks::BlockStyle with_ranges() {
  blocks::BlockStyle s;
  s.ranges.push_back({});
  return s;
}
blocks::BlockStyle with_font() {
  blocks::BlockStyle s;
  s.font_resource = "F2";
  return s;
}
blocks::BlockStyle with_face() {
  blocks::BlockStyle s;
  // A default face still counts as a choice, since the optional now holds a value.
  s.font = blocks::Face{};
  return s;
}

}  // namespace

TEST(ChooseRewritePath, Cases) {
  const TextLine a = line_at(0, 0);
  TextLine bigger = line_at(0, -14);
  bigger.size = 14;
  TextLine visual = a;
  visual.legacy_indic = true;
  const TextLine turned = line_at(0, 0, kTurned);
  // The first flag is false as soon as one line is turned; the second sends the paragraph down the
  // path for mixed styles.
  const rewrite::RewritePath simple{true, false}, styled{true, true}, turned_simple{false, false};
  // Ranges, a document font, uneven lines and text that needs shaping lead to the styled path.
  // Some conditions override that: visual-order text stays simple despite its ranges, and a chosen
  // face or bold setting keeps mixed lines or complex text simple.
  const PathCase cases[] = {
      {"plain", "Hi", {}, {a}, {{0}}, simple},
      {"document font", "Hi", with_font(), {a}, {{0}}, styled},
      {"ranges", "Hi", with_ranges(), {a}, {{0}}, styled},
      {"ranges on visual-order text", "Hi", with_ranges(), {visual}, {{0}}, simple},
      {"Hebrew", "\u05E9\u05DC\u05D5\u05DD", {}, {a}, {{0}}, simple},
      {"Hebrew in the paragraph's own text", std::nullopt, with_face(), {a}, {{0}}, simple, "\u05E9"},
      {"turned", "Hi", {}, {a, turned}, {{0}, {1}}, turned_simple},
      {"two lines in a row are mixed", "Hi", {}, {a, a}, {{0, 1}}, styled},
      {"lines of different sizes are mixed", "Hi", {}, {a, bigger}, {{0}, {1}}, styled},
      {"mixed with a face stays simple", "Hi", with_face(), {a, bigger}, {{0}, {1}}, simple},
      {"combining mark", "e\u0301", {}, {a}, {{0}}, styled},
      {"Khmer", "\u1780", {}, {a}, {{0}}, styled},
      {"zero-width joiner", "a\u200Db", {}, {a}, {{0}}, styled},
      {"line break", "a\nb", {}, {a}, {{0}}, styled},
      {"complex with a bold choice",
       "a\nb",
       [] {
         blocks::BlockStyle s;
         s.bold = true;
         return s;
       }(),
       {a},
       {{0}},
       simple},
      {"no new text", std::nullopt, {}, {a}, {{0}}, simple},
  };
  for (const auto& c : cases) {
    auto p = path_of(c);
    ASSERT_TRUE(p.has_value()) << c.name << ": " << p.error().message();
    EXPECT_EQ(*p, c.expected) << c.name;
  }
}

// A font resource whose name starts with TQFull selects the styled path even without new text or
// style. TQFul is one letter short and changes nothing.
TEST(ChooseRewritePath, FullFontMakesEveryTextMixed) {
  Dict fonts;
  fonts.set("TQFull1", text_fixture::helvetica());
  const PathCase c{"full", std::nullopt, {}, {line_at(0, 0)}, {{0}}, {}};
  EXPECT_EQ(*path_of(c, fonts), (rewrite::RewritePath{true, true}));
  Dict short_name;
  short_name.set("TQFul", text_fixture::helvetica());
  EXPECT_EQ(*path_of(c, short_name), (rewrite::RewritePath{true, false}));
}

// These inputs are accepted without the range or document font, as the table above shows; the
// combination is what gets refused. Hebrew is found in the paragraph's own text too when no new
// text is given.
TEST(ChooseRewritePath, Refusals) {
  const TextLine a = line_at(0, 0);
  const TextLine turned = line_at(0, 0, kTurned);
  const char* hebrew =
      "formatting part of right-to-left (Hebrew) text, or choosing a document font for it, isn't supported "
      "yet";
  const char* turned_message =
      "formatting part of turned text, or choosing a document font for it, isn't supported yet";
  const PathCase cases[] = {
      {"Hebrew with ranges", "\u05E9", with_ranges(), {a}, {{0}}, {}},
      {"Hebrew presentation form with a font", "\uFB2A", with_font(), {a}, {{0}}, {}},
      {"Hebrew in the paragraph's own text with ranges",
       std::nullopt,
       with_ranges(),
       {a},
       {{0}},
       {},
       "\u05E9"},
      {"turned with a font", "Hi", with_font(), {a, turned}, {{0}, {1}}, {}},
      {"turned with ranges", "Hi", with_ranges(), {turned}, {{0}}, {}},
  };
  // Matched to the cases by position, so a new case needs its message at the same index.
  const char* messages[] = {hebrew, hebrew, hebrew, turned_message, turned_message};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto p = path_of(cases[i]);
    ASSERT_FALSE(p.has_value()) << cases[i].name;
    EXPECT_EQ(p.error().message(), messages[i]) << cases[i].name;
  }
}

}  // namespace QUARN_TEST_FILE
