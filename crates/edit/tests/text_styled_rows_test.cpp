/*
 * Checks row wrapping, width calibration, styled measuring and the preparation of shaped runs
 * against widths worked out by hand. Text becomes prepared characters that carry a slot and a font
 * name; the slot is an index into the list of lines and also the key for range styles and
 * calibration factors. The wrapping tests pass in made-up measures, so breaks follow from
 * character counts, while the later tests measure with font metrics. Their rows then go on to the
 * shaping step, which files its results by row number and the first character of a run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/regions/rows.hpp"
#include "quarn_platform/utf8.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using namespace quarn_edit::text::regions::styled;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_edit::EditError;

namespace {

// Decoding comes first so that one entry stands for one character and not for one byte; the
// no-break space is two bytes but a single entry, and the expected ranges count it so. All entries
// of a call share a slot and a font, so a row of mixed looks is made by joining the results of
// several calls.
std::vector<PreparedChar> chars(std::string_view text, std::size_t slot = 0, std::string font = "F1") {
  std::vector<PreparedChar> out;
  for (char32_t c : quarn_platform::utf8::decode_lossy(text)) out.push_back({slot, c, font});
  return out;
}

std::vector<std::string> texts(const StyledRows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows.rows) out.push_back(chars_text(r));
  return out;
}

// Every character 10 wide, so widths read as character counts.
std::expected<double, EditError> tens(std::span<const PreparedChar> c) {
  return 10.0 * static_cast<double>(c.size());
}

// A 10 pt Helvetica line in default user space; "Hello" is 22.78 wide.
TextLine helvetica_line(std::string text, double drawn_width) {
  // The drawn width goes only into the rect, from 72 to 72 + drawn_width, and is not compared with
  // the text. A caller can thus claim a width the metrics disagree with, which the calibration
  // cases rely on.
  TextLine l;
  l.text = std::move(text);
  l.font_resource = "F1";
  l.font = "Helvetica";
  l.state.font = "F1";
  l.state.size = 10;
  l.size = 10;
  l.y_scale = 1;
  l.rect = {72, 700, 72 + drawn_width, 710};
  return l;
}

// The Helvetica advances of H, e, l, l and o are 722, 556, 222, 222 and 556 thousandths of the
// size. They add up to 2278, which at 10 pt is 22.78.
constexpr double kHello = 22.78;

// The dictionary and the metrics must describe the same font under the same key, because the code
// under test is handed both. A name such as "F9" that is in neither stands for a font without
// metrics.
struct Fonts {
  Document doc = Document::new_empty();
  Dict fonts;
  FontMetrics metrics;
  Fonts() {
    fonts.set("F1", text_fixture::helvetica());
    metrics.emplace("F1", quarn_fonts::pdf::Metrics::from_dict(doc, text_fixture::helvetica()));
  }
};

}  // namespace

TEST(WrapStyledRows, BreaksHardAndSoft) {
  using Texts = std::vector<std::string>;
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  using Counts = std::vector<std::size_t>;
  // The last five lists run in parallel, one entry per row. Ranges are half-open and count
  // characters of the input; soft is true for a row begun by wrapping; dropped counts the spaces
  // removed just before the row; segments numbers the stretches between line feeds.
  struct Case {
    const char* name;
    const char* text;
    double width;
    Texts rows;
    Ranges ranges;
    std::vector<bool> soft;
    Counts dropped;
    Counts segments;
  };
  // At width 30, "ab cd" needs 50, so it breaks after "ab"; the space at index 2 is dropped and
  // the next row covers 3 to 5. The slack is half a point: 49.6 + 0.5 still holds 50, while 49.4 +
  // 0.5 does not. A word wider than the row is kept whole, and a line feed at the very end opens
  // no further row.
  const Case cases[] = {
      {"line feed", "A\nB", 100, {"A", "B"}, {{0, 1}, {2, 3}}, {false, false}, {0, 0}, {0, 1}},
      {"carriage return skipped",
       "A\r\nB",
       100,
       {"A", "B"},
       {{0, 1}, {3, 4}},
       {false, false},
       {0, 0},
       {0, 1}},
      {"wrap drops the space", "ab cd", 30, {"ab", "cd"}, {{0, 2}, {3, 5}}, {false, true}, {0, 1}, {0, 0}},
      {"several spaces dropped",
       "ab   cd",
       40,
       {"ab", "cd"},
       {{0, 2}, {5, 7}},
       {false, true},
       {0, 3},
       {0, 0}},
      {"a space never breaks", "ab   ", 20, {"ab   "}, {{0, 5}}, {false}, {0}, {0}},
      {"half a point of slack", "ab cd", 49.6, {"ab cd"}, {{0, 5}}, {false}, {0}, {0}},
      {"just past the slack", "ab cd", 49.4, {"ab", "cd"}, {{0, 2}, {3, 5}}, {false, true}, {0, 1}, {0, 0}},
      {"no-break space is white space",
       "ab\xC2\xA0"
       "cd",
       30,
       {"ab", "cd"},
       {{0, 2}, {3, 5}},
       {false, true},
       {0, 1},
       {0, 0}},
      {"long word alone",
       "ab abcdefgh",
       30,
       {"ab", "abcdefgh"},
       {{0, 2}, {3, 11}},
       {false, true},
       {0, 1},
       {0, 0}},
      {"long word first", "abcdefgh", 30, {"abcdefgh"}, {{0, 8}}, {false}, {0}, {0}},
      {"ideographs break",
       "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89",
       20,
       {"\xE4\xB8\x80\xE4\xBA\x8C", "\xE4\xB8\x89"},
       {{0, 2}, {2, 3}},
       {false, true},
       {0, 0},
       {0, 0}},
      {"no break before closing punctuation",
       "\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x82",
       20,
       {"\xE4\xB8\x80", "\xE4\xBA\x8C\xE3\x80\x82"},
       {{0, 1}, {1, 3}},
       {false, true},
       {0, 0},
       {0, 0}},
      {"empty row between line feeds",
       "A\n\nB",
       100,
       {"A", "", "B"},
       {{0, 1}, {2, 2}, {3, 4}},
       {false, false, false},
       {0, 0, 0},
       {0, 1, 2}},
      {"final line feed", "A\n", 100, {"A"}, {{0, 1}}, {false}, {0}, {0}},
      {"soft rows keep their segment",
       "ab cd\nef",
       30,
       {"ab", "cd", "ef"},
       {{0, 2}, {3, 5}, {6, 8}},
       {false, true, false},
       {0, 1, 0},
       {0, 0, 1}},
      {"empty text", "", 100, {}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto prepared = chars(c.text);
    auto rows = wrap_styled_rows(prepared, c.width, tens);
    // The assert ends the test on an error, because the lines below read the value. They only
    // expect, so one wrong list does not hide the others.
    ASSERT_TRUE(rows) << c.name;
    EXPECT_EQ(texts(*rows), c.rows) << c.name;
    EXPECT_EQ(rows->ranges, c.ranges) << c.name;
    EXPECT_EQ(rows->soft, c.soft) << c.name;
    EXPECT_EQ(rows->dropped, c.dropped) << c.name;
    EXPECT_EQ(rows->segments, c.segments) << c.name;
  }
}

// A justified row may take in a word by tightening its gaps: each space it
// holds gives it the room its entry allows; rows past the list get none.
TEST(WrapStyledRows, AJustifiedRowTightensItsGapsForAWord) {
  struct Case {
    const char* name;
    // Entry i is the room that each space in row i may give up, in the same unit as the width.
    std::vector<double> shrink;
    std::vector<std::string> rows;
  };
  // "ab cd ef" is 80 wide in a row of 70 and holds two spaces. At 5 each they give 10, and 80 - 10
  // = 70 fits; at 4 each they leave 72, which is more than the slack of half a point allows. With
  // {0, 5} the first row gets nothing and the second takes in "ij".
  const Case cases[] = {
      {"no tightening", {}, {"ab cd", "ef gh", "ij"}},
      {"two gaps of 5 make room", {5}, {"ab cd ef", "gh ij"}},
      {"two gaps of 4 do not", {4}, {"ab cd", "ef gh", "ij"}},
      {"only the second row tightens", {0, 5}, {"ab cd", "ef gh ij"}},
  };
  for (const auto& c : cases) {
    auto rows = wrap_styled_rows(chars("ab cd ef gh ij"), 70, tens, {}, c.shrink);
    ASSERT_TRUE(rows) << c.name;
    EXPECT_EQ(texts(*rows), c.rows) << c.name;
  }
}

TEST(WrapStyledRows, MeasuresSegmentsAndStopsAtTheFirstError) {
  std::vector<std::string> measured;
  auto measure = [&](std::span<const PreparedChar> c) -> std::expected<double, EditError> {
    // The piece is recorded before the error is returned, so a failing piece is the last one in
    // the list.
    measured.push_back(chars_text(c));
    if (measured.back() == "bad") return std::unexpected(EditError("no shaping"));
    // Four pieces of width 1 stay far below 100, so no soft break affects what is measured.
    return 1.0;
  };
  auto rows = wrap_styled_rows(chars("ab c\r\nd"), 100, measure);
  ASSERT_TRUE(rows);
  // The carriage return and the line feed are never measured.
  EXPECT_EQ(measured, (std::vector<std::string>{"ab", " ", "c", "d"}));
  measured.clear();
  auto failed = wrap_styled_rows(chars("ok bad more"), 100, measure);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no shaping");
  // "more" follows "bad" in the text; its absence here shows that measuring ended at the error.
  EXPECT_EQ(measured.back(), "bad");
}

TEST(CalibrationFactors, MatchTheDrawnWidthWithinAFactorOfTwo) {
  // An empty face is enough for its case: what counts is that the range sets a face at all, since
  // the drawn width then says nothing about the new font.
  blocks::RangeStyle face;
  face.font = blocks::Face{};
  blocks::RangeStyle font;
  font.font_resource = "F1";
  blocks::RangeStyle sized;
  sized.size = 30;
  struct Case {
    const char* name;
    TextLine line;
    bool paragraph_font;
    std::optional<blocks::RangeStyle> range;
    std::optional<double> want;
  };
  TextLine unknown = helvetica_line("Hello", kHello);
  unknown.font_resource = "F9";
  // At size 1 the word measures 2.278 and is drawn 3.417 wide, which gives 1.5. Measured at size
  // 10 it would give 0.15 and be held at 0.5.
  TextLine sizeless = helvetica_line("Hello", kHello * 0.15);
  sizeless.state.font.reset();  // measured at size 1
  TextLine doubled = helvetica_line("Hello", kHello * 2);
  doubled.ctm = {2, 0, 0, 2, 0, 0};  // drawn twice as large by the CTM
  // The factor is the drawn width over the measured width, held between 0.5 and 2, so three times
  // as wide gives 2 and a third gives 0.5. The range that sets only a size of 30 still expects 2:
  // the line is measured at its own size of 10, as 30 would measure 68.34, just what is drawn, and
  // give 1.
  const Case cases[] = {
      {"three times as wide", helvetica_line("Hello", kHello * 3), false, {}, 2.0},
      {"a third as wide", helvetica_line("Hello", kHello / 3), false, {}, 0.5},
      {"a little wider", helvetica_line("Hello", kHello * 1.25), false, {}, 1.25},
      {"paragraph font", helvetica_line("Hello", kHello * 3), true, {}, 1.0},
      {"range face", helvetica_line("Hello", kHello * 3), false, face, 1.0},
      {"range font", helvetica_line("Hello", kHello * 3), false, font, 1.0},
      {"range size only", helvetica_line("Hello", kHello * 3), false, sized, 2.0},
      {"no text", helvetica_line("", 30), false, {}, 1.0},
      {"no font in the text state", sizeless, false, {}, 1.5},
      {"device scale", doubled, false, {}, 1.0},
      // Its metrics measure only "Hello " of the line; the drawn width is
      // of all of it.
      {"a text the font shows only in part", helvetica_line("Hello \xE4\xB8\xAD", kHello * 3), false, {}, 1.0},
      {"font without metrics", unknown, false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Fonts f;
    SpaceCache spaces(f.doc, f.fonts);
    SlotRanges ranges;
    // Slot 0 is the only line of the case, so the range applies to the very line being calibrated.
    if (c.range) ranges[0] = *c.range;
    const std::vector<TextLine> lines{c.line};
    auto factors = calibration_factors(lines, f.metrics, c.paragraph_font, ranges, spaces);
    // A font without metrics has no entry at all, which is different from an entry of 1.0. The
    // lookup by contains must come before factors[0], which could itself insert an entry.
    if (!c.want) {
      EXPECT_FALSE(factors.contains(0)) << c.name;
      continue;
    }
    ASSERT_TRUE(factors.contains(0)) << c.name;
    EXPECT_NEAR(factors[0], *c.want, 1e-9) << c.name;
  }
}

TEST(StyledMeasure, AdvanceTakesTheSlotLook) {
  Fonts f;
  SpaceCache spaces(f.doc, f.fonts);
  blocks::RangeStyle big;
  big.size = 20;
  blocks::RangeStyle narrow;
  narrow.scale = 50;
  blocks::RangeStyle squeezed;
  squeezed.scale = 0;  // held to a tenth
  blocks::RangeStyle spaced;
  spaced.char_spacing = 2;
  TextLine scaled = helvetica_line("x", 10);
  scaled.ctm = {2, 0, 0, 2, 0, 0};
  scaled.y_scale = 2;  // 20 pt on the page from a 10-unit text size
  // The position in this list is the slot: 1 to 5 pair with the ranges below, and 6 with the
  // calibration factor. The scaled line must stay at index 5.
  const std::vector<TextLine> lines{helvetica_line("x", 10), helvetica_line("x", 10), helvetica_line("x", 10),
                                    helvetica_line("x", 10), helvetica_line("x", 10), scaled,
                                    helvetica_line("x", 10)};
  const SlotRanges ranges{{1, big}, {2, narrow}, {3, squeezed}, {4, spaced}, {5, big}};
  const Calibration calibration{{6, 1.5}};
  const blocks::BlockStyle style;
  const StyledMeasure measure{f.doc, f.fonts, lines, lines[0], style, ranges, f.metrics, spaces, calibration};

  struct Case {
    const char* name;
    PreparedChar c;
    double want;
  };
  // An H is 0.722 of the size, so 7.22 at 10 pt. In slot 5 the range size 20 is divided by the
  // line's scale of 2, giving 10 text units and 7.22, which the CTM doubles to 14.44; undivided it
  // would be 28.88. A slot past the lines still measures with the plain look, and a font without
  // metrics adds no width.
  const Case cases[] = {
      {"own look", {0, U'H', "F1"}, 7.22},
      {"range size", {1, U'H', "F1"}, 14.44},
      {"range scale", {2, U'H', "F1"}, 3.61},
      {"scale held to a tenth", {3, U'H', "F1"}, 0.722},
      {"range spacing", {4, U'H', "F1"}, 9.22},
      {"size divided by the line's scale", {5, U'H', "F1"}, 14.44},
      {"calibrated", {6, U'H', "F1"}, 10.83},
      {"slot past the lines", {99, U'H', "F1"}, 7.22},
      {"font without metrics", {0, U'H', "F9"}, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(measure.advance(c.c), c.want, 1e-9) << c.name;

  // A row of two runs measures as the sum of its advances.
  auto row = chars("HH", 0);
  const auto second = chars("H", 6);
  // Both parts use F1, so the change of slot alone splits the row into runs at index 2. The
  // expected width is 14.44 + 10.83 = 25.27.
  row.insert(row.end(), second.begin(), second.end());
  EXPECT_EQ(styled_runs(row), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 3}}));
  auto width = measure.row(row);
  ASSERT_TRUE(width);
  EXPECT_NEAR(*width, 7.22 * 2 + 10.83, 1e-9);
  EXPECT_EQ(*measure.row({}), 0);
}

TEST(PrepareShapedRows, RecordsWrittenRowsOnly) {
  Fonts f;
  SpaceCache spaces(f.doc, f.fonts);
  const std::vector<TextLine> lines{helvetica_line("x", 10), helvetica_line("x", 10)};
  const SlotRanges ranges;
  const Calibration calibration;
  const blocks::BlockStyle style;
  const StyledMeasure measure{f.doc, f.fonts, lines, lines[0], style, ranges, f.metrics, spaces, calibration};
  auto first = chars("HH", 0);
  const auto other = chars("H", 1);
  first.insert(first.end(), other.begin(), other.end());
  // The flags passed below are false for the first row and true for the second, which is kept as
  // it is and gets no widths. The third row has no flag.
  const std::vector<std::vector<PreparedChar>> rows{first, chars("kept"), chars("H")};
  auto shaped = prepare_shaped_rows(f.doc, f.fonts, rows, {false, true},
                                    [&](std::span<const PreparedChar> c) { return measure.advance(c); });
  ASSERT_TRUE(shaped);
  // The first row has two runs, starting at characters 0 and 2, and the third has one, which makes
  // three entries. Keys hold the run's first character, not its ordinal number, hence {0, 2}.
  EXPECT_EQ(shaped->widths.size(), 3u);
  EXPECT_NEAR(shaped->widths.at({0, 0}), 14.44, 1e-9);
  EXPECT_NEAR(shaped->widths.at({0, 2}), 7.22, 1e-9);
  EXPECT_FALSE(shaped->widths.contains({1, 0}));
  EXPECT_NEAR(shaped->widths.at({2, 0}), 7.22, 1e-9);  // past the flags: written
  EXPECT_TRUE(shaped->shaped.empty());

  // Contextual text in a font that cannot shape it fails the step.
  const std::vector<std::vector<PreparedChar>> hebrew{chars("\xD7\xA9")};
  // The Hebrew letter is set in F1, the Helvetica fixture, and an empty flag list means that its
  // row is to be written, so the step cannot pass over it.
  auto failed = prepare_shaped_rows(f.doc, f.fonts, hebrew, {},
                                    [&](std::span<const PreparedChar> c) { return measure.advance(c); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "complex text needs the complete source TrueType/OpenType face; load that font before editing");
}

TEST(StyledMeasure, ShapedRunsIgnoreCalibration) {
  const std::string path = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the Noto Hebrew face is not installed";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> program(std::istreambuf_iterator<char>(in), {});

  Fonts f;
  quarn_cos::object::Dict file;
  file.set("Length1", Object(static_cast<std::int64_t>(program.size())));
  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontName", Object::name("NotoSansHebrew"));
  descriptor.set("Flags", Object(4));
  descriptor.set("FontFile2",
                 Object(f.doc.add(Object(quarn_cos::object::Stream::from_raw(std::move(file), program)))));
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("TrueType"));
  font.set("BaseFont", Object::name("NotoSansHebrew"));
  font.set("FontDescriptor", Object(f.doc.add(Object(std::move(descriptor)))));
  // The metrics must be read before the next statement, which moves the font dictionary into the
  // document and leaves nothing to read here.
  f.metrics.emplace("H1", quarn_fonts::pdf::Metrics::from_dict(f.doc, font));
  f.fonts.set("H1", Object(f.doc.add(Object(std::move(font)))));

  SpaceCache spaces(f.doc, f.fonts);
  TextLine line = helvetica_line("x", 10);
  line.font_resource = "H1";
  const std::vector<TextLine> lines{line};
  const SlotRanges ranges;
  // A factor of 2 would double the width of the row if it were applied to shaped text, so the
  // comparison below would fail.
  const Calibration calibration{{0, 2.0}};
  const blocks::BlockStyle style;
  const StyledMeasure measure{f.doc, f.fonts, lines, lines[0], style, ranges, f.metrics, spaces, calibration};

  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const auto hebrew = chars(shalom, 0, "H1");
  auto source = shape_source(f.doc, f.fonts, "H1", shalom);
  // Two layers are checked: that shaping did not fail, and that the text was shaped at all. Both
  // are needed before the advance is read.
  ASSERT_TRUE(source && *source);
  auto width = measure.row(hebrew);
  ASSERT_TRUE(width);
  // The shaped advance is per unit of size, so at size 10 it is multiplied by 10 and by nothing
  // else.
  EXPECT_NEAR(*width, (*source)->shaped.advance * 10, 1e-9);

  const std::vector<std::vector<PreparedChar>> rows{hebrew};
  auto shaped = prepare_shaped_rows(f.doc, f.fonts, rows, {},
                                    [&](std::span<const PreparedChar> c) { return measure.advance(c); });
  ASSERT_TRUE(shaped);
  ASSERT_TRUE(shaped->shaped.contains({0, 0}));
  EXPECT_EQ(shaped->shaped.at({0, 0}).program, program);
  // The natural width is the calibrated advance sum; writing replaces it.
  EXPECT_NEAR(shaped->widths.at({0, 0}), measure.advance(hebrew), 1e-9);
}

}  // namespace QUARN_TEST_FILE
