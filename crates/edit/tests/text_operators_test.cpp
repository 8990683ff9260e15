/*
 * Checks how edited text is turned into PDF operators, by comparing serialised operator text with
 * expected strings. Advance measures text. LineWriter uses those widths to place, align, justify
 * and mark wrapped rows, and reports underline segments. The block-level calls wrap the rows in a
 * complete text unit, with a cover first when the paragraph was invisible. Refusals are checked
 * through the error message of the returned result. The small fixtures fix a font, size and
 * leading, so each expected number can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_edit/text/operators.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_content::Matrix;
using quarn_content::Op;
using rewrite::Advance;
using rewrite::EncodedRun;
using rewrite::Encoder;
using rewrite::LineWriter;
using rewrite::RowCursor;
using Rows = std::vector<blocks::WrappedRow>;

namespace {

// Operators as content text, one per line joined by " | ".
std::string text_of(const std::vector<Op>& ops) {
  // Each newline turns into the three characters " | ", so dropping three at the end removes the
  // separator after the last operator. An empty operator list stays an empty string.
  const auto bytes = quarn_content::serialize_ops(ops);
  std::string s(bytes.begin(), bytes.end());
  std::string out;
  for (char c : s) out += c == '\n' ? std::string(" | ") : std::string(1, c);
  if (out.size() >= 3) out.resize(out.size() - 3);
  return out;
}

// WinAnsi bytes under one resource, as a standard font's encoder gives them;
// a "#" cannot be encoded.
Encoder winansi_encoder(std::string resource) {
  // Returning nullopt is how an encoder says that it can't show a piece. The "#" gives tests a
  // character that triggers this without needing a real font gap.
  return [resource](std::string_view piece) -> std::optional<std::vector<EncodedRun>> {
    if (piece.find('#') != std::string_view::npos) return std::nullopt;
    return std::vector<EncodedRun>{{resource, quarn_fonts::win_ansi(piece)}};
  };
}

// A writer with Helvetica at size 10 in a space of scale 1.
struct Writer {
  // The line writer holds pointers to the two members above it, so a test may assign to advance or
  // encoder in place and the writer sees the change. A copy of this struct would still point into
  // the object it was copied from.
  Advance advance{.size = 10};
  Encoder encoder = winansi_encoder("F1");
  LineWriter writer{.width = 200,
                    .size = 10,
                    .leading = 12,
                    .advance = &advance,
                    .encoder = &encoder,
                    .align_width = 200,
                    .default_alignment = 0};

  // Every call starts from a new cursor at the origin with F1 selected, so a row at the left edge
  // in F1 needs neither Td nor Tf. An error comes back as text, which lets a refusal be compared
  // like any other output.
  std::string write(const Rows& rows, std::vector<rewrite::UnderlineSegment>* segments = nullptr) {
    RowCursor cursor{"F1", 0, 0};
    std::vector<Op> out;
    auto result = writer.write_all(rows, cursor, out);
    if (!result) return "error: " + result.error().message();
    if (segments) *segments = *result;
    return text_of(out);
  }
};

}  // namespace

TEST(Advance, StandardFontWidths) {
  struct Case {
    const char* name;
    Advance advance;
    const char* text;
    double expected;
  };
  // Widths are thousandths of the font size: "A " in Helvetica is (667 + 278) × 10 / 1000 = 9.45.
  // U+00E9 takes two bytes in UTF-8 but counts as one character, so with "A" it adds two spacings,
  // not three. The horizontal and overall scales multiply: 6.67 × 0.5 × 3 = 10.005.
  const Case cases[] = {
      {"Helvetica A and space", {.size = 10}, "A ", (667 + 278) * 10 / 1000.0},
      {"Times-Roman", {.size = 10, .family = 1}, "A ", (722 + 250) * 10 / 1000.0},
      {"Courier", {.size = 10, .family = 2}, "Ab", 12.0},
      {"Courier-BoldOblique", {.size = 10, .family = 2, .bold = true, .italic = true}, "Ab", 12.0},
      {"no-break space as space", {.size = 10}, "\u00A0", 2.78},
      {"character spacing per character", {.size = 10, .char_spacing = 1}, "\u00E9A", 5.56 + 6.67 + 2},
      {"both factors", {.size = 10, .horizontal_scale = 0.5, .scale = 3}, "A", 6.67 * 1.5},
      {"family past Courier", {.size = 10, .family = 7}, "Ab", 12.0},
      {"no WinAnsi code: question mark", {.size = 10}, "\u4E00", 5.56},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.advance.of(c.text), c.expected, 1e-9) << c.name;
}

TEST(Advance, TypeThreeFallbackCountsEachCharacter) {
  fallback::Type3Fallback t3;
  t3.advances = {{U'\u4E00', 1.0}, {U'a', 0.5}};
  // The glyphs give 10 + 5 + 10 = 25 and four spacings of 0.5 give 2, so the scaled total is 27 ×
  // 2 = 54.
  const Advance advance{.fallback = &t3, .size = 10, .char_spacing = 0.5, .scale = 2};
  // Two U+4E00, one a, and a character missing from the table (spacing only).
  EXPECT_NEAR(advance.of("\u4E00a\u4E00z"), (2 * 10 + 5 + 4 * 0.5) * 2, 1e-9);
}

// A break marker takes its kind and count from the row it leads into. The break after "one" is
// soft with N 3 because "two" is a continuation carrying 3, and the break after "two" is hard
// because "three" starts a new paragraph. Nothing follows the last row. The leading 12.345678 is
// written with four decimals.
TEST(LineWriter, PositionsMarkersAndNumbers) {
  Writer w;
  w.writer.leading = 12.345678;
  const Rows rows{{"one", false, 0}, {"two", true, 3}, {"three", false, 0}};
  EXPECT_EQ(w.write(rows),
            "(one) Tj | /TQSoft <</N 3>> BDC | EMC | 0 -12.3457 Td | (two) Tj | /TQHard BMC | EMC | "
            "0 -12.3457 Td | (three) Tj");
}

// The offset is worked out from the free space: half of 186.66 for centre, all of it for right. An
// explicit right edge replaces the width, and 10 − 13.34 = −3.34 is kept though negative. A lone
// justified row is also the last row, so it isn't stretched but set at the side where its
// direction starts. A value outside the known alignments, such as 9, acts as left.
TEST(LineWriter, Alignment) {
  struct Case {
    const char* name;
    std::uint8_t alignment;
    bool right_to_left;
    bool use_right_edge;
    double right_edge;
    const char* expected;
  };
  // "AA" is 13.34 wide: 186.66 free of 200.
  const Case cases[] = {
      {"left", 0, false, false, 0, "(AA) Tj"},
      {"centre", 1, false, false, 0, "93.33 0 Td | (AA) Tj"},
      {"right", 2, false, false, 0, "186.66 0 Td | (AA) Tj"},
      {"right edge, not clamped", 2, false, true, 10, "-3.34 0 Td | (AA) Tj"},
      {"justify single row left to right", 3, false, false, 0, "(AA) Tj"},
      {"justify single row right to left", 3, true, false, 0, "186.66 0 Td | (AA) Tj"},
      {"no alignment", 9, false, false, 0, "(AA) Tj"},
  };
  for (const auto& c : cases) {
    Writer w;
    w.writer.default_alignment = c.alignment;
    w.writer.right_to_left = c.right_to_left;
    w.writer.use_right_edge = c.use_right_edge;
    w.writer.right_edge = c.right_edge;
    EXPECT_EQ(w.write({{"AA", false, 0}}), c.expected) << c.name;
  }
}

TEST(LineWriter, AlignmentPerHardParagraphAndAlignScale) {
  Writer w;
  // One entry belongs to each hard paragraph, not to each row, and kNoAlign falls back to the
  // default. The align scale divides the offset: right gives 186.66 / 2 = 93.33 and centre 93.33 /
  // 2 = 46.665, so the step from the second row to the third is 46.665 − 93.33 = −46.665.
  w.writer.alignments = {2, blocks::kNoAlign};
  w.writer.default_alignment = 1;
  w.writer.align_scale = 2;
  // Row 0 and its soft continuation are right-aligned, the next paragraph
  // takes the default (centre); offsets are relative to the previous row.
  EXPECT_EQ(w.write({{"AA", false, 0}, {"AA", true, 1}, {"AA", false, 0}}),
            "93.33 0 Td | (AA) Tj | /TQSoft <</N 1>> BDC | EMC | 0 -12 Td | (AA) Tj | /TQHard BMC | EMC | "
            "-46.665 -12 Td | (AA) Tj");
}

// With 18.9 measured, the right-aligned offset is 200 − 18.9 = 181.1. The trailing spaces still
// appear in the shown string and reach past the edge.
TEST(LineWriter, TrailingSpacesAreWrittenButNotMeasured) {
  Writer w;
  w.writer.default_alignment = 2;
  // Leading spaces count; trailing ones don't: "  AA" is 2 × 2.78 + 13.34.
  EXPECT_EQ(w.write({{"  AA  ", false, 0}}), "181.1 0 Td | (  AA  ) Tj");
}

// A stretched row loses its outer spaces, since they would otherwise count as gaps. The second row
// is 16.12 wide with one gap, so it gets 100 − 16.12 = 83.88. Word spacing persists between rows,
// so the unstretched last row has to set it back to 0.
TEST(LineWriter, JustifiesWithWordSpacing) {
  Writer w;
  w.writer.default_alignment = 3;
  w.writer.width = 100;
  std::vector<rewrite::UnderlineSegment> segments;
  // "A A A" is 3 × 6.67 + 2 × 2.78 = 25.57 wide: 74.43 over two gaps.
  EXPECT_EQ(w.write({{" A A A ", false, 0}, {"A A", true, 0}, {"A", false, 0}}, &segments),
            "37.215 Tw | (A A A) Tj | /TQSoft <</N 0>> BDC | EMC | 0 -12 Td | 83.88 Tw | (A A) Tj | /TQHard "
            "BMC | EMC | "
            "0 -12 Td | 0 Tw | (A) Tj");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_NEAR(segments[0].x1, 100, 1e-9);
  EXPECT_NEAR(segments[1].x1, 100, 1e-9);  // also justified: not the last row
  EXPECT_NEAR(segments[2].x1, 6.67, 1e-9);
  EXPECT_NEAR(segments[2].y, -25.2, 1e-9);
}

TEST(LineWriter, JustifiesWithGapsWhenWordSpacingDoesNotApply) {
  Writer w;
  w.writer.default_alignment = 3;
  w.writer.width = 100;
  // Without usable word spacing each gap becomes a TJ adjustment after the space. TJ numbers are
  // thousandths of the font size and are subtracted, so widening by 37.215 at size 10 is written
  // as −37.215 × 1000 / 10 = −3721.5.
  w.writer.word_spacing_works = false;
  EXPECT_EQ(
      w.write({{"A A A", false, 0}, {"A", false, 0}}),
      "(A ) Tj | [-3721.5] TJ | (A ) Tj | [-3721.5] TJ | (A) Tj | /TQHard BMC | EMC | 0 -12 Td | (A) Tj");
}

// "A A" measures 16.12 against a width of 10, so there is no free space to share out. The row is
// then written as it came, trailing space included, with no Tw at all.
TEST(LineWriter, FullRowIsNotJustified) {
  Writer w;
  w.writer.default_alignment = 3;
  w.writer.width = 10;
  EXPECT_EQ(w.write({{"A A ", false, 0}, {"A", false, 0}}),
            "(A A ) Tj | /TQHard BMC | EMC | 0 -12 Td | (A) Tj");
}

TEST(LineWriter, FontSwitchesWithinRow) {
  Writer w;
  // This encoder ignores its input and splits each row into three runs. The first needs no Tf
  // because the cursor already stands on F1. The last must select F1 again, as TQLat would
  // otherwise stay in force.
  w.encoder = [](std::string_view) -> std::optional<std::vector<EncodedRun>> {
    return std::vector<EncodedRun>{{"F1", {'a'}}, {"TQLat", {1}}, {"F1", {'b'}}};
  };
  EXPECT_EQ(w.write({{"x", false, 0}}), "(a) Tj | /TQLat 10 Tf | <01> Tj | /F1 10 Tf | (b) Tj");
}

// One row that can't be encoded fails the whole call, even after an earlier row was fine, and the
// message quotes the complete row rather than the single character.
TEST(LineWriter, Refusals) {
  Writer w;
  EXPECT_EQ(w.write({{"fine", false, 0}, {"not # fine", false, 0}}), "error: \"not # fine\" can't be shown");
}

TEST(LineWriter, UnderlineSegments) {
  Writer w;
  w.writer.default_alignment = 1;
  // Both scales are set together: the advance multiplies "AA" up to 26.68, and the writer divides
  // by its own scale to get a segment 13.34 long. With only one of them set, the line would not
  // match the glyphs.
  w.writer.scale = 2;
  w.advance.scale = 2;
  std::vector<rewrite::UnderlineSegment> segments;
  // "AA" measures 26.68 page units: centred at (200 − 26.68) × 0.5 (align
  // scale 1), and 26.68 / 2 long in text space.
  w.write({{"AA", false, 0}, {"AA", false, 0}}, &segments);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_NEAR(segments[0].x0, 86.66, 1e-9);
  EXPECT_NEAR(segments[0].x1, 86.66 + 13.34, 1e-9);
  EXPECT_NEAR(segments[0].y, -1.2, 1e-9);
  EXPECT_NEAR(segments[1].y, -13.2, 1e-9);
}

namespace {

TextLine box_line(interp::Box rect) {
  TextLine line;
  line.rect = rect;
  return line;
}

}  // namespace

TEST(RevealOps, CoversInvisibleParagraph) {
  blocks::TextBlock block;
  block.invisible = true;
  // Index 5 has no entry in the list below and is passed over, so only one rectangle is drawn. The
  // negative zero in the cover colour must come out as a plain 0.
  block.lines = {0, 5};
  const std::vector<TextLine> lines{box_line({100, 700, 150, 710})};
  blocks::BlockStyle style;
  style.extra = std::array<double, 3>{1, 1, -0.0};
  // Under a scale of 2 the page-space corners (margin 1) are halved.
  auto ops = rewrite::reveal_ops(block, lines, style, Matrix{2, 0, 0, 2, 0, 0});
  ASSERT_TRUE(ops.has_value()) << ops.error().message();
  EXPECT_EQ(text_of(*ops),
            "q | 1 1 0 rg | 49.5 349.5 m | 75.5 349.5 l | 75.5 355.5 l | 49.5 355.5 l | h | f | Q | 0 Tr");

  // A visible paragraph needs no cover, so the result is an empty list and not an error, even
  // though this style has no cover colour.
  block.invisible = false;
  EXPECT_TRUE(rewrite::reveal_ops(block, lines, {}, Matrix{})->empty());
}

TEST(RevealOps, MarginIsClamped) {
  blocks::TextBlock block;
  block.invisible = true;
  block.lines = {0, 1};
  // A box 10 high gets a margin of 1 in the test above. Heights of 1 and 100 show the limits on
  // either side, 0.5 and 2. Both rectangles become subpaths of a single fill.
  const std::vector<TextLine> lines{box_line({0, 0, 10, 1}), box_line({0, 0, 10, 100})};
  blocks::BlockStyle style;
  style.extra = std::array<double, 3>{0, 0, 0};
  auto ops = rewrite::reveal_ops(block, lines, style, Matrix{});
  ASSERT_TRUE(ops.has_value());
  EXPECT_EQ(text_of(*ops),
            "q | 0 0 0 rg | -0.5 -0.5 m | 10.5 -0.5 l | 10.5 1.5 l | -0.5 1.5 l | h | "
            "-2 -2 m | 12 -2 l | 12 102 l | -2 102 l | h | f | Q | 0 Tr");
}

TEST(RevealOps, Refusals) {
  blocks::TextBlock block;
  block.invisible = true;
  block.lines = {0};
  const std::vector<TextLine> lines{box_line({0, 0, 10, 10})};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::optional<std::array<double, 3>> cover;
    Matrix ctm;
    std::vector<TextLine> lines;
    const char* message;
  };
  const char* colour = "the cover colour must be RGB values from 0 to 1";
  const char* space = "the paragraph is drawn in a space it can't be covered in";
  // NaN gets a case of its own because it compares false with both ends of the range. The singular
  // matrix has determinant 1 × 4 − 2 × 2 = 0. The next one has about 1e-320, which isn't zero but
  // is below the normal double range, and it is refused in the same way.
  const Case cases[] = {
      {"no cover colour", std::nullopt, {}, lines, colour},
      {"above 1", std::array<double, 3>{0, 1.5, 0}, {}, lines, colour},
      {"not a number", std::array<double, 3>{nan, 0, 0}, {}, lines, colour},
      {"singular", std::array<double, 3>{0, 0, 0}, {1, 2, 2, 4, 0, 0}, lines, space},
      {"subnormal determinant", std::array<double, 3>{0, 0, 0}, {1e-160, 0, 0, 1e-160, 0, 0}, lines, space},
      {"corner out of range",
       std::array<double, 3>{0, 0, 0},
       {},
       {box_line({0, 0, inf, 10})},
       "the paragraph's area can't be covered"},
  };
  for (const auto& c : cases) {
    blocks::BlockStyle style;
    style.extra = c.cover;
    auto ops = rewrite::reveal_ops(block, c.lines, style, c.ctm);
    ASSERT_FALSE(ops.has_value()) << c.name;
    EXPECT_EQ(ops.error().message(), c.message) << c.name;
  }
}

namespace {

struct Paragraph {
  blocks::TextBlock block;
  std::vector<TextLine> lines{TextLine{}};
  blocks::BlockStyle style;
  Writer w;

  // The encoder's resource name has to equal the one handed to block_ops. The rows then find their
  // font already selected and add no Tf of their own.
  Paragraph() {
    w.encoder = winansi_encoder("TQEdHelvetica");
    block.lines = {0};
    lines[0].ctm = Matrix{1, 0, 0, 1, 10, 20};
    lines[0].rect = {0, 0, 10, 10};
  }

  std::string ops(std::optional<std::pair<double, double>> move, bool underline,
                  interp::TextState paint = {}) {
    // The size and word spacing differ on purpose from what is expected in the output: the unit
    // writes size 10 and 0 Tw, so neither value leaks in from the source text. The grey fill is
    // carried over unless the style sets a colour.
    interp::TextState state;
    state.font = "F1";
    state.size = 9;
    state.word_spacing = 3;
    state.fill = {Op::make("g", {quarn_cos::object::Object(0.5)})};
    const rewrite::BlockOpsInput input{.move = move,
                                       .text_state = state,
                                       .block = block,
                                       .lines = lines,
                                       .style = style,
                                       .anchor = lines[0],
                                       .paint_source = paint,
                                       .text_matrix = Matrix{1, 0, 0, 1, 72.123456, 700},
                                       .underline = underline,
                                       .font_size = 10};
    auto out = rewrite::block_ops(input, w.writer, {{"AB", false, 0}, {"C", false, 0}}, "TQEdHelvetica");
    if (!out) return "error: " + out.error().message();
    return text_of(*out);
  }
};

}  // namespace

TEST(BlockOps, WholeUnit) {
  Paragraph p;
  EXPECT_EQ(p.ops(std::nullopt, false),
            "q | BT | /TQEdHelvetica 10 Tf | 0 Tc | 0 Tw | 100 Tz | 0 TL | 0 Ts | 0.5 g | "
            "1 0 0 1 72.1235 700 Tm | (AB) Tj | /TQHard BMC | EMC | 0 -12 Td | (C) Tj | ET | Q");
}

TEST(BlockOps, MoveColourAndUnderline) {
  Paragraph p;
  p.style.color = std::array<double, 3>{1, 0, 0.25};
  // The move is a cm inside the outer q, ahead of both text and underline, so the two shift
  // together. The strokes come after ET because paths can't be built inside a text object, and
  // they repeat the text matrix as a cm to work in text space. The style colour replaces the
  // source grey for fill and stroke alike. The widths are 13.34 for "AB" and 7.22 for "C".
  EXPECT_EQ(p.ops(std::pair{1.5, -2.0}, true),
            "q | 1 0 0 1 1.5 -2 cm | BT | /TQEdHelvetica 10 Tf | 0 Tc | 0 Tw | 100 Tz | 0 TL | 0 Ts | 1 0 "
            "0.25 rg | "
            "1 0 0 1 72.1235 700 Tm | (AB) Tj | /TQHard BMC | EMC | 0 -12 Td | (C) Tj | ET | "
            "q | 1 0 0 1 72.1235 700 cm | 1 0 0.25 RG | 0.6 w | 0 -1.2 m | 13.34 -1.2 l | 0 -13.2 m | 7.22 "
            "-13.2 l | "
            "S | Q | Q");
}

TEST(BlockOps, UnderlineStrokesInTheFillColourSpace) {
  Paragraph p;
  interp::TextState state;
  state.font = "F1";
  // Stroking has its own colour operators, so cs and scn must be repeated as CS and SCN with the
  // same operands. Otherwise the line would take whatever stroke colour was current.
  state.fill = {Op::make("cs", {quarn_cos::object::Object::name("CS0")}),
                Op::make("scn", {quarn_cos::object::Object(0.2)})};
  const rewrite::BlockOpsInput input{.text_state = state,
                                     .block = p.block,
                                     .lines = p.lines,
                                     .style = p.style,
                                     .anchor = p.lines[0],
                                     .underline = true,
                                     .font_size = 10};
  auto out = rewrite::block_ops(input, p.w.writer, {{"A", false, 0}}, "TQEdHelvetica");
  ASSERT_TRUE(out.has_value());
  const std::string text = text_of(*out);
  EXPECT_NE(
      text.find("ET | q | 1 0 0 1 0 0 cm | /CS0 CS | 0.2 SCN | 0.6 w | 0 -1.2 m | 6.67 -1.2 l | S | Q | Q"),
      std::string::npos)
      << text;
}

TEST(BlockOps, InvisibleParagraphIsRevealedOrRefused) {
  Paragraph p;
  p.block.invisible = true;
  EXPECT_EQ(p.ops(std::nullopt, false), "error: the cover colour must be RGB values from 0 to 1");
  // The anchor's matrix shifts by (10, 20), so the box corner at 0 less a margin of 1 becomes
  // (−11, −21).
  p.style.extra = std::array<double, 3>{1, 1, 1};
  const std::string out = p.ops(std::nullopt, false);
  // The cover is drawn in the anchor's space, before the text object, and
  // the text is switched back to visible.
  EXPECT_TRUE(out.starts_with("q | q | 1 1 1 rg | -11 -21 m | ")) << out;
  EXPECT_NE(out.find("h | f | Q | 0 Tr | BT"), std::string::npos) << out;
}

// The writer's error is passed on unchanged, in place of a partly built unit.
TEST(BlockOps, RowErrorEndsTheCall) {
  Paragraph p;
  interp::TextState state;
  state.font = "F1";
  const rewrite::BlockOpsInput input{.text_state = state,
                                     .block = p.block,
                                     .lines = p.lines,
                                     .style = p.style,
                                     .anchor = p.lines[0],
                                     .font_size = 10};
  auto out = rewrite::block_ops(input, p.w.writer, {{"#", false, 0}}, "TQEdHelvetica");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "\"#\" can't be shown");
}

TEST(LineWriter, SourceFontRowsFollowTheFontsOwnRules) {
  const auto metrics =
      quarn_fonts::pdf::Metrics::from_dict(text_fixture::empty_doc(), text_fixture::helvetica());
  // Word spacing counts once per space code.
  const Advance advance{.source = &metrics, .size = 10, .word_spacing = 5};
  EXPECT_NEAR(advance.of("A A"), 6.67 * 2 + 2.78 + 5, 1e-9);

  // Rows are shown through the source font: no encoder, no font switch.
  Writer w;
  // Assigning into the existing member keeps the writer's pointer valid. The metrics are declared
  // before the writer fixture, so they outlive it.
  w.advance = advance;
  w.writer.source = &metrics;
  w.writer.encoder = nullptr;
  EXPECT_EQ(w.write({{"A A", false, 0}}), "(A A) Tj");
}

}  // namespace QUARN_TEST_FILE
