/*
 * Checks how lines of page text are gathered into rows and paragraphs, and how an edited paragraph
 * keeps its styles. The grouping tests feed hand-built lines straight to the layout code, so every
 * position and gap is exact. The block tests then cover what editing relies on: finding a
 * paragraph again, splitting words and mapping old style spans onto new text. The last tests read
 * whole pages built from content streams, or corpus files, and compare the reading grouping, which
 * keeps contents rows and styles apart, with the editing one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_testkit/corpus.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using blocks::TextBlock;
namespace grouping = regions::grouping;
using grouping::group_layout;

namespace {

// A horizontal line of `width` points starting at (x, y), in text object `object`.
TextLine line(std::string text, double x, double y, double width, double size = 12, std::size_t object = 0) {
  // The box runs from 0.25 sizes below the baseline to 0.9 above it, so size 12 at y 700 gives 697
  // to 710.8. Expected block rectangles further down are worked out from these factors.
  TextLine l;
  l.text = std::move(text);
  l.start = {x, y};
  l.size = size;
  l.object_op = object;
  l.font = "Helvetica";
  l.font_resource = "F1";
  l.rect = {x, y - 0.25 * size, x + width, y + 0.9 * size};
  l.baseline_bounds = {x, y - 0.25 * size, x + width, y + 0.9 * size};
  return l;
}

// Flattens the rows of all blocks into one list, so a count taken from it is of rows, whichever
// blocks they are in.
std::vector<std::vector<std::size_t>> rows_of(const std::vector<TextBlock>& blocks) {
  std::vector<std::vector<std::size_t>> out;
  for (const auto& b : blocks)
    for (const auto& r : b.rows) out.push_back(r);
  return out;
}

using Rows = std::vector<std::vector<std::size_t>>;

}  // namespace

TEST(Grouping, RowsOnOneBaseline) {
  EXPECT_TRUE(group_layout({}, true).empty());
  // The second run starts 1.4 or 1.5 sizes after the first ends.
  auto near = group_layout({line("one", 0, 700, 30, 12, 1), line("two", 46.8, 700, 30, 12, 2)}, true);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].editor_text, "one two");
  EXPECT_EQ(near[0].text, "one two");
  // Blocks the reader groups may be rewrapped out to the margin.
  EXPECT_TRUE(near[0].editable);
  auto far = group_layout({line("one", 0, 700, 30, 12, 1), line("two", 48, 700, 30, 12, 2)}, true);
  EXPECT_EQ(far.size(), 2u);

  // A half-size run 0.4 sizes up joins; a full-size one does not.
  auto sup = group_layout({line("x", 0, 700, 10), line("2", 10, 704.8, 3, 6, 3)}, true);
  // The raised run touches the first and comes from another text object, yet both line indices
  // land in one row.
  EXPECT_EQ(rows_of(sup), (Rows{{0, 1}}));
  auto high = group_layout({line("x", 0, 700, 10), line("2", 10, 704.8, 3, 12, 3)}, true);
  EXPECT_EQ(rows_of(high).size(), 2u);
}

TEST(Grouping, TouchingRunsOfOtherTextObjects) {
  // The first run ends at x 30, exactly where the second starts, and the two belong to different
  // text objects. With no gap to go by, the outcome hangs on the trailing space, the colour and
  // the `mixed` flag.
  auto touching = [](std::string first, std::array<double, 3> colour, bool mixed) {
    auto a = line(std::move(first), 0, 700, 30, 12, 1);
    auto b = line("next", 30, 700, 30, 12, 2);
    b.color = colour;
    return rows_of(group_layout({a, b}, mixed)).size();
  };
  EXPECT_EQ(touching("word", {0, 0, 0}, true), 2u);
  EXPECT_EQ(touching("word ", {0, 0, 0}, true), 1u);
  // A change of colour joins the touching runs when styles may mix; the same pair with the flag
  // off stays in two rows.
  EXPECT_EQ(touching("word", {1, 0, 0}, true), 1u);
  EXPECT_EQ(touching("word", {1, 0, 0}, false), 2u);

  auto hidden = line("ocr", 31, 700, 30, 12, 2);
  // Render mode 3 is PDF's invisible text. The gap is only 1 point, so it is the visibility that
  // parts the runs, and each block can then carry a single `invisible` flag.
  hidden.state.render_mode = 3;
  auto split = group_layout({line("word", 0, 700, 30, 12, 1), hidden}, true);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_FALSE(split[0].invisible);
  EXPECT_TRUE(split[1].invisible);
}

TEST(Grouping, RowsStackIntoParagraphs) {
  // The first three baselines are 14 points apart and stack; the last is 30 points lower and opens
  // a second block.
  std::vector<TextLine> lines{line("first row", 72, 700, 300), line("second row", 72, 686, 300),
                              line("third row", 72, 672, 200), line("far below", 72, 642, 300)};
  auto blocks = group_layout(lines, true);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].rows, (Rows{{0}, {1}, {2}}));
  // The editor's text keeps one newline per row, while `text` joins the rows with spaces.
  EXPECT_EQ(blocks[0].editor_text, "first row\nsecond row\nthird row");
  EXPECT_EQ(blocks[0].text, "first row second row third row");
  // "first row" takes bytes 0 to 8 and the newline byte 9, so the second row's span starts at 10.
  EXPECT_EQ(blocks[0].spans[1].start, 10u);
  EXPECT_EQ(blocks[0].spans[1].line, 1u);
  // The block's rectangle is the union of its rows: the bottom comes from the lowest row, the top
  // from the highest.
  EXPECT_DOUBLE_EQ(blocks[0].rect[1], 672 - 3);
  EXPECT_DOUBLE_EQ(blocks[0].rect[3], 700 + 10.8);
  EXPECT_EQ(blocks[1].lines, (std::vector<std::size_t>{3}));
}

TEST(Grouping, ListMarkersOpenBlocks) {
  for (std::string marker : {"\u2022 item", "1. item", "a) item"}) {
    // All three rows are 14 points apart and would stack as one paragraph; the marker forces the
    // break. The continuation is indented by 12 points and still belongs to the item.
    std::vector<TextLine> lines{line("Intro text", 72, 700, 300), line(marker, 72, 686, 300),
                                line("continued under the item", 84, 672, 300)};
    auto blocks = group_layout(lines, true);
    ASSERT_EQ(blocks.size(), 2u) << marker;
    EXPECT_EQ(blocks[1].rows, (Rows{{1}, {2}})) << marker;
  }
}

TEST(Grouping, FlowTextJoinsWrappedRows) {
  auto make = [](bool hard, bool soft, std::uint64_t count) {
    auto first = line("a long row that ends with exam-", 72, 700, 300);
    auto second = line("ple and more", 72, 686, 100);
    second.hard_break = hard;
    second.soft_break = soft;
    second.soft_breaks = count;
    return group_layout({first, second}, true);
  };
  auto plain = make(false, false, 1);
  ASSERT_EQ(plain.size(), 1u);
  // Joining a wrapped row drops the hyphen at its end, so "exam-" and "ple" become "example".
  EXPECT_EQ(plain[0].flow_text, "a long row that ends with example and more");
  EXPECT_EQ(plain[0].text, "a long row that ends with example and more");
  auto hard = make(true, false, 1);
  // A hard break keeps both the hyphen and the newline in `flow_text`, but `text` is joined as
  // before.
  EXPECT_EQ(hard[0].flow_text, "a long row that ends with exam-\nple and more");
  EXPECT_EQ(hard[0].text, "a long row that ends with example and more");

  auto spaced = group_layout({line("words", 72, 700, 300), [] {
                                auto l = line("more", 72, 686, 100);
                                l.soft_break = true;
                                // The count sets how many spaces stand at the join: two soft
                                // breaks give two spaces.
                                l.soft_breaks = 2;
                                return l;
                              }()},
                             true);
  EXPECT_EQ(spaced[0].flow_text, "words  more");
  // A row whose size is no number still joins a full row before it: the
  // unknown size drops out of the measure instead of failing it.
  auto unsized = group_layout({line("a long row that ends with exam-", 72, 700, 300),
                               line("ple and more", 72, 686, 100, std::nan(""))},
                              true);
  ASSERT_EQ(unsized.size(), 1u);
  EXPECT_EQ(unsized[0].flow_text, "a long row that ends with example and more");
  // A short first row is not a wrapped one.
  auto short_rows = group_layout({line("short", 72, 700, 40), line("next", 72, 686, 40)}, true);
  // Both rows are 40 points wide, so being as wide as its own block does not make a row count as
  // wrapped.
  EXPECT_EQ(short_rows[0].flow_text, "short\nnext");
}

TEST(Grouping, ListMarkerTest) {
  struct Case {
    const char* text;
    bool marker;
  };
  // A number may have several digits, but a letter must stand alone, so "12)" passes and "ab)"
  // does not. After a dot or bracket the text must end or a space must follow, which rules out
  // "1.5" and "a)b"; a dash needs no space.
  const Case cases[] = {{"1.", true},  {"1.5 litres", false}, {"a) b", true},   {"ab) c", false},
                        {"\u2014", true}, {"a", false},        {"-x", true},     {"12) x", true},
                        {"a)b", false}, {"", false},           {"(a) x", false}, {"iv. x", false}};
  for (const auto& c : cases) EXPECT_EQ(grouping::opens_with_marker(c.text), c.marker) << c.text;
}

TEST(Grouping, Centring) {
  std::vector<TextLine> lines{line("left one", 72, 700, 300), line("left two", 72, 600, 300),
                              line("Title", 256, 500, 100), line("Left title", 72, 400, 100)};
  // Single rows: the centred title is centred; one at the common left edge is not.
  TextBlock title;
  title.rows = {{2}};
  title.lines = {2};
  title.rect = lines[2].rect;
  // The title spans 256 to 356, so its middle is exactly the 306 passed in.
  EXPECT_TRUE(grouping::is_centred(title, lines, 306, 12));
  TextBlock left;
  left.rows = {{3}};
  left.lines = {3};
  // This rectangle is centred on 306 too, (72 + 540) / 2, so only the left edge at 72, shared with
  // the other lines, can rule it out.
  left.rect = {72, 400, 540, 410};
  EXPECT_FALSE(grouping::is_centred(left, lines, 306, 12));
  TextBlock none;
  // A block without rows is not centred, and asking must not fail.
  EXPECT_FALSE(grouping::is_centred(none, lines, 306, 12));
}

TEST(Blocks, KeysFindParagraphsAgain) {
  TextBlock a;
  a.text = "same";
  a.rect = {0, 0, 10, 10};
  TextBlock b = a;
  std::vector<TextBlock> list{a, b};
  auto key = blocks::BlockKey::of(a);
  // The two blocks are identical, so the index passed in decides between them. An index past the
  // end falls back to the first match.
  EXPECT_EQ(key.find(list, 1), std::optional<std::size_t>(1));
  EXPECT_EQ(key.find(list, 7), std::optional<std::size_t>(0));
  // Both entries are shifted, since either one left in place would still match the key.
  list[0].rect[0] = 0.02;
  list[1].rect[0] = 0.02;
  EXPECT_FALSE(key.find(list, 0));
  EXPECT_FALSE(key.find({}, 0));
}

TEST(Blocks, WordsAndReplacedOwners) {
  using P = std::vector<std::pair<std::size_t, std::size_t>>;
  // Each word takes the white space after it, and leading space goes to the first word, so the
  // pieces cover the string without gaps.
  EXPECT_EQ(blocks::words(U"a  b"), (P{{0, 3}, {3, 4}}));
  EXPECT_EQ(blocks::words(U" a"), (P{{0, 2}}));
  EXPECT_TRUE(blocks::words(U"").empty());
  // White space is Unicode's: tab to carriage return, no-break and
  // ideographic spaces part words; the file and unit separators do not.
  EXPECT_EQ(blocks::words(U"a\tb\nc\rd"), (P{{0, 2}, {2, 4}, {4, 6}, {6, 7}}));
  EXPECT_EQ(blocks::words(U"a\u00A0b\u3000c"), (P{{0, 2}, {2, 4}, {4, 5}}));
  // The literal is split before "c" because a hex escape takes every hex digit that follows, and c
  // is one.
  EXPECT_EQ(blocks::words(U"a\x1C b\x1F" U"c"), (P{{0, 3}, {3, 6}}));

  std::vector<std::size_t> out;
  blocks::replaced({1, 1, 2}, 0, U"abc", U"abxc", out);
  // The inserted "x" takes the owner of the character before it, which is 1.
  EXPECT_EQ(out, (std::vector<std::size_t>{1, 1, 1, 2}));
  out.clear();
  blocks::replaced({5, 6}, 0, U"ab", U"zab", out);
  // Text inserted at the very start has nothing before it and takes the owner of the first
  // character, 5.
  EXPECT_EQ(out, (std::vector<std::size_t>{5, 5, 6}));
}

TEST(Blocks, EditedSpansKeepStylesWhereTextSurvives) {
  TextBlock block;
  block.editor_text = "plain bold tail";
  block.lines = {0, 1, 2};
  block.spans = {{0, 6, 0}, {6, 11, 1}, {11, 15, 2}};
  using S = std::vector<blocks::SourceSpan>;
  EXPECT_EQ(block.edited_spans("plain bold new tail"), (S{{0, 6, 0}, {6, 15, 1}, {15, 19, 2}}));
  // A span whose text is all deleted disappears, and the later ones move up.
  EXPECT_EQ(block.edited_spans("plain tail"), (S{{0, 6, 0}, {6, 10, 2}}));
  EXPECT_TRUE(block.edited_spans("").empty());

  // Offsets are bytes of UTF-8, with a stray byte one character.
  TextBlock accented;
  accented.editor_text = "caf\xC3\xA9 \xE2\x82\xAC" "5";
  accented.lines = {0, 1};
  // "café " is 6 bytes, as é takes two; the euro sign takes three and "5" one, which ends the
  // second span at 10.
  accented.spans = {{0, 6, 0}, {6, 10, 1}};
  EXPECT_EQ(accented.edited_spans("caf\xC3\xA9 \xE2\x82\xAC" "5"), (S{{0, 6, 0}, {6, 10, 1}}));
  EXPECT_EQ(accented.edited_spans("caf\xC3\xA9\xFF \xE2\x82\xAC" "5"), (S{{0, 7, 0}, {7, 11, 1}}));

  // More than 64 word edits: prefix and suffix matching.
  TextBlock longer;
  std::string old_text, new_text;
  // No word survives: 40 removals and 40 insertions make 80 edits, which takes the fallback path.
  for (int i = 0; i < 40; ++i) old_text += "w" + std::to_string(i) + " ";
  for (int i = 0; i < 40; ++i) new_text += "v" + std::to_string(i) + " ";
  longer.editor_text = old_text;
  longer.lines = {3, 4};
  longer.spans = {{0, 1, 3}, {1, old_text.size(), 4}};
  auto spans = longer.edited_spans(new_text);
  ASSERT_FALSE(spans.empty());
  // Only the two ends are checked: the first span keeps the old first line, and the last one
  // reaches the end of the new text.
  EXPECT_EQ(spans.front().line, 3u);
  EXPECT_EQ(spans.back().end, new_text.size());
}

TEST(Blocks, StylesCompareFieldByFieldInOrder) {
  blocks::RangeStyle r1;
  r1.range = {0, 2};
  r1.size = 10;
  blocks::RangeStyle r2;
  r2.range = {2, 4};
  blocks::BlockStyle a, b;
  a.ranges = {r1, r2};
  b.ranges = {r2, r1};
  // The same ranges in another order make a different style.
  EXPECT_NE(a, b);
  b.ranges = {r1, r2};
  EXPECT_EQ(a, b);
  a.size = std::nan("");
  // NaN is not equal to itself, so a style holding one differs even from itself.
  EXPECT_NE(a, a);
}

TEST(Blocks, PageParagraphs) {
  auto doc = text_fixture::doc_with({"BT /F1 12 Tf 72 700 Td (First paragraph,) Tj 0 -14 Td (second row.) Tj ET "
                                     "BT /F2 18 Tf 72 600 Td (Heading) Tj ET"});
  auto read = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].text, "First paragraph, second row.");
  EXPECT_EQ((*read)[0].font, "Helvetica");
  EXPECT_TRUE((*read)[1].bold);
  EXPECT_DOUBLE_EQ((*read)[1].size, 18);
  // Page indexes count from 0 but messages count from 1, so index 1 is reported as page 2.
  EXPECT_EQ(blocks::text_blocks(doc, 1).error().message(), "page 2 does not exist");
}

TEST(Blocks, CorpusPagesReadWithoutFailing) {
  std::size_t read_pages = 0;
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    auto bytes = quarn_testkit::read_file(f.path);
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(std::move(bytes)));
    if (!doc) continue;
    for (int p = 0; p < std::min(f.pages, 2); ++p) {
      auto blocks = blocks::text_blocks(*doc, static_cast<std::size_t>(p));
      if (!blocks) {
        // A page may be refused, but only with a message about the page itself; any other error
        // fails the test.
        EXPECT_TRUE(blocks.error().message().starts_with("the page")) << f.name << ": " << blocks.error().message();
        continue;
      }
      for (const auto& b : *blocks) {
        EXPECT_FALSE(b.lines.empty()) << f.name;
        // Spans and lines run in parallel, one span for each line, on real pages as well.
        EXPECT_EQ(b.spans.size(), b.lines.size()) << f.name;
      }
      ++read_pages;
    }
  }
  // This has to come before the count below, which would fail with no files to read.
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(read_pages, 0u);
}

TEST(ReadingBlocks, ContentsRowsStayParagraphsOfTheirOwn) {
  // A page without text is a success with an empty list, not an error.
  auto empty = blocks::reading_blocks_checked(text_fixture::doc_with({"q Q"}), 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->first.empty());
  EXPECT_FALSE(empty->second);

  // Title, leader and number as three lines on one baseline between two
  // paragraphs that would otherwise stack with it.
  auto doc = text_fixture::doc_with(
      {"BT /F1 12 Tf 72 714 Td (Before the contents) Tj ET "
       "BT /F1 12 Tf 72 700 Td (Chapter one) Tj ET BT /F1 12 Tf 200 700 Td (. . . . .) Tj ET "
       "BT /F1 12 Tf 400 700 Td (12) Tj ET BT /F1 12 Tf 72 686 Td (After the contents) Tj ET"});
  auto read = blocks::reading_blocks_checked(doc, 0);
  ASSERT_TRUE(read);
  std::vector<std::string> texts;
  for (const auto& b : read->first) texts.push_back(b.text);
  // The three pieces start at 72, 200 and 400, with gaps far wider than those that split a row in
  // the layout tests, yet they read as one row joined by single spaces.
  EXPECT_EQ(texts, (std::vector<std::string>{"Before the contents", "Chapter one . . . . . 12", "After the contents"}));
  EXPECT_EQ(blocks::reading_blocks_checked(doc, 3).error().message(), "page 4 does not exist");
}

TEST(ReadingBlocks, WhichRowsAreContentsRows) {
  struct Case {
    const char* row;
    bool contents;
  };
  // A contents row needs a title, a leader and a page number. Three dots make a leader and two do
  // not, the single byte 0x85 is enough alone, roman numbers count, and a title of digits only
  // does not.
  const Case cases[] = {
      {"Intro ... 3", true},       {"Intro .. 3", false},   {"Intro \x85 3", true},
      {"2024 ..... 7", false},     {"Preface ..... xii", true}, {"12", false},
      {"Plain words", false},
  };
  for (const auto& c : cases) {
    // A row 14 points under a paragraph row of the same style stacks with it
    // unless it is a contents row.
    auto doc = text_fixture::doc_with({std::string("BT /F1 12 Tf 72 714 Td (Some text above) Tj ET BT /F1 12 Tf 72 700 Td (") +
                                       c.row + ") Tj ET"});
    auto read = blocks::reading_blocks_checked(doc, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first.size(), c.contents ? 2u : 1u) << c.row;
  }
}

TEST(ReadingBlocks, StylesDoNotMixAndFormsAreFollowed) {
  text_fixture::PageBuilder pb;
  // The form has to be added first, because the page's resources refer to it by its object number.
  const auto form = pb.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Resources << " + pb.fonts() +
                                        " >>",
                                    "BT /F1 12 Tf 72 600 Td (Form text) Tj ET");
  auto doc = pb.page({"BT /F1 12 Tf 72 700 Td (Regular ) Tj /F2 12 Tf (bold) Tj ET /Fm Do"},
                     "/XObject << /Fm " + pb.ref(form) + " >>");
  auto read = blocks::reading_blocks_checked(doc, 0);
  ASSERT_TRUE(read);
  std::vector<std::string> texts;
  for (const auto& b : read->first) texts.push_back(b.text);
  // The form's text comes last, where `Do` stands in the page's content, and the space after
  // "Regular" is trimmed.
  EXPECT_EQ(texts, (std::vector<std::string>{"Regular", "bold", "Form text"}));
  // Here the regular and bold runs share one block, and the form's text adds none.
  EXPECT_EQ(blocks::text_blocks(doc, 0)->size(), 1u) << "the editing grouping mixes styles";
}

}  // namespace QUARN_TEST_FILE
