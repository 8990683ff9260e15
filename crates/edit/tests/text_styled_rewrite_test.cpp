#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/regions/styled.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_testkit/corpus.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace lines = quarn_edit::text::lines;
namespace blocks = quarn_edit::text::blocks;
namespace styled = quarn_edit::text::regions::styled;
using blocks::BlockStyle;
using blocks::RangeStyle;
using quarn_cos::document::Document;
using quarn_edit::text::TextLine;

constexpr std::array<double, 3> kRed{1, 0, 0};
constexpr std::array<double, 3> kBlue{0, 0, 1};

// One row shown in two fonts and two colours: "Plain blue" in Helvetica,
// " bold red words" in Helvetica-Bold.
constexpr const char* kTwoLooks =
    "BT /F1 12 Tf 0 0 1 rg 72 700 Td (Plain blue) Tj /F2 12 Tf 1 0 0 rg ( bold red words) Tj ET";

std::vector<TextLine> read_lines(const Document& doc) {
  auto read = lines::text_lines(doc, 0);
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  return read ? *read : std::vector<TextLine>{};
}

std::string content_of(const Document& doc) {
  auto page = lines::page_dict(doc, 0);
  auto streams = lines::content_streams(doc, page->dict);
  std::string out;
  for (const auto& s : *streams) out.append(s.second.begin(), s.second.end()).push_back('\n');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The line of the page whose text holds `part`.
const TextLine* line_with(const std::vector<TextLine>& all, std::string_view part) {
  for (const auto& l : all)
    if (l.text.find(part) != std::string::npos) return &l;
  return nullptr;
}

// Rewrites the page's first paragraph as the reader groups it for editing.
std::expected<std::optional<std::string>, quarn_edit::EditError> rewrite(Document& doc,
                                                                         std::optional<std::string_view> text,
                                                                         const BlockStyle& style) {
  const auto all = read_lines(doc);
  auto paragraphs = blocks::text_blocks(doc, 0);
  EXPECT_TRUE(paragraphs && !paragraphs->empty());
  return styled::rewrite_styled_block(doc, 0, paragraphs->front(), all, text, style);
}

RangeStyle coloured(std::size_t start, std::size_t end, std::array<double, 3> colour) {
  RangeStyle r;
  r.range = {start, end};
  r.color = colour;
  return r;
}

TEST(StyledRewrite, EditedParagraphKeepsEachRunsLook) {
  Document doc = text_fixture::doc_with({kTwoLooks});
  auto r = rewrite(doc, "Plain green bold red words", BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);  // both page fonts show the text

  const auto after = read_lines(doc);
  const TextLine* plain = line_with(after, "green");
  const TextLine* bold = line_with(after, "red words");
  ASSERT_TRUE(plain && bold) << content_of(doc);
  EXPECT_EQ(plain->font_resource, "F1");
  EXPECT_EQ(plain->color, kBlue);
  EXPECT_EQ(bold->font_resource, "F2");
  EXPECT_EQ(bold->color, kRed);
  EXPECT_EQ(bold->text.find("green"), std::string::npos);
  // The row starts where the old one did.
  EXPECT_NEAR(plain->start.x, 72, 1e-6);
  EXPECT_NEAR(plain->start.y, 700, 1e-6);
  EXPECT_EQ(line_with(after, "Plain blue"), nullptr);
  // The paragraph is tagged whole.
  EXPECT_NE(content_of(doc).find("/P BMC"), std::string::npos);
}

TEST(StyledRewrite, InsertedTextTakesTheLookOfTheRunAroundIt) {
  Document doc = text_fixture::doc_with({kTwoLooks});
  auto r = rewrite(doc, "Plain blue bold and red words", BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  const auto after = read_lines(doc);
  const TextLine* inserted = line_with(after, "and");
  ASSERT_TRUE(inserted) << content_of(doc);
  EXPECT_EQ(inserted->font_resource, "F2");
  EXPECT_EQ(inserted->color, kRed);
  const TextLine* plain = line_with(after, "Plain blue");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->font_resource, "F1");
}

TEST(StyledRewrite, RedBoldRangeReadsBackWithItsRowBreaks) {
  Document doc = text_fixture::doc_with({"BT /F1 12 Tf 72 700 Td (Short start) Tj ET"});
  const std::string text = "Short start\nthe second paragraph runs on past the width and wraps";
  BlockStyle style;
  style.width = 150;
  RangeStyle range = coloured(0, 5, kRed);  // "Short"
  range.font = blocks::Face{true, blocks::Family::Helvetica, false};
  style.ranges = {range};
  auto r = rewrite(doc, text, style);
  ASSERT_TRUE(r) << r.error().message();

  const std::string content = content_of(doc);
  EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
  EXPECT_NE(content.find("/TQHard BMC EMC"), std::string::npos) << content;
  EXPECT_NE(content.find("/TQSoft <</N 1>> BDC EMC"), std::string::npos) << content;

  const auto after = read_lines(doc);
  const TextLine* red = line_with(after, "Short");
  ASSERT_TRUE(red) << content;
  EXPECT_EQ(red->text, "Short");
  EXPECT_EQ(red->color, kRed);
  EXPECT_EQ(red->font, "Helvetica-Bold");
  EXPECT_TRUE(red->bold);
  const TextLine* rest = line_with(after, " start");
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->font_resource, "F1");
  EXPECT_NE(rest->color, kRed);

  // The reader finds the hard break before the second paragraph and soft
  // breaks where it wrapped; the text reads back whole.
  const TextLine* second = line_with(after, "the second");
  ASSERT_TRUE(second) << content;
  EXPECT_TRUE(second->hard_break);
  std::size_t soft = 0;
  std::string words;
  for (const auto& l : after) {
    soft += l.soft_break ? 1 : 0;
    words += l.text;
  }
  EXPECT_GE(soft, 1u);
  for (std::string_view w : {"second", "paragraph", "width", "wraps"})
    EXPECT_NE(words.find(w), std::string::npos);
  auto paragraphs = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(paragraphs && !paragraphs->empty());
  EXPECT_EQ(paragraphs->front().flow_text, text);
}

TEST(StyledRewrite, RowsWhoseTextStaysKeepTheirOperators) {
  Document doc =
      text_fixture::doc_with({"BT /F1 12 Tf 14 TL 72 700 Td (The quick brown fox) Tj T* (jumps over the "
                              "lazy) Tj T* (dog today) Tj ET"});
  auto r = rewrite(doc, "The quick brown fox\njumps over the lazy\ndog tonight", BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  const std::string content = content_of(doc);
  // The kept rows stay as they were, inside the paragraph's marker; the new
  // row follows a hard break.
  EXPECT_NE(content.find(
                "/P BMC BT /F1 12 Tf 14 TL 72 700 Td (The quick brown fox) Tj T* (jumps over the lazy) Tj"),
            std::string::npos)
      << content;
  EXPECT_NE(content.find("/TQHard BMC EMC"), std::string::npos) << content;
  EXPECT_EQ(content.find("dog today"), std::string::npos) << content;
  const auto after = read_lines(doc);
  const TextLine* last = line_with(after, "dog tonight");
  ASSERT_TRUE(last) << content;
  EXPECT_NEAR(last->start.x, 72, 1e-6);
  EXPECT_NEAR(last->start.y, 672, 1e-6);
  ASSERT_TRUE(line_with(after, "jumps over the lazy"));
  EXPECT_NEAR(line_with(after, "jumps over the lazy")->start.y, 686, 1e-6);
}

// A paragraph of several rows that the text reader grouped may be rewrapped
// out to the page's right margin: an indented first row made longer grows
// past the paragraph's old right edge, up to 36 points before the page's.
TEST(StyledRewrite, ALongerIndentedFirstRowGrowsTowardsThePageMargin) {
  Document doc = text_fixture::doc_with(
      {"BT /F1 12 Tf 14 TL 90 700 Td (Quick brown fox) Tj /F2 12 Tf ( jumps over) Tj /F1 12 Tf -18 -14 Td "
       "(the lazy dog and runs far away) Tj T* (into the woods.) Tj ET"});
  auto paragraphs = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(paragraphs && paragraphs->size() == 1) << (paragraphs ? paragraphs->size() : 0) << " "
                                                      << (paragraphs ? paragraphs->front().editor_text : "");
  const double right = paragraphs->front().rect[2];
  ASSERT_EQ(paragraphs->front().rows.size(), 3u);
  auto r = rewrite(doc, "Extraordinarily quick brown fox jumps over\nthe lazy dog and runs far away\ninto the woods.",
                   BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  const auto after = read_lines(doc);
  std::string text;
  for (const TextLine& l : after) {
    EXPECT_LE(l.rect[2], 612 - 36 + 0.5) << l.text << " runs past the page's margin";
    EXPECT_GE(l.rect[0], 72 - 0.5) << l.text;
    text += l.text + "|";
  }
  ASSERT_TRUE(line_with(after, "jumps over")) << text;
  EXPECT_GT(line_with(after, "jumps over")->rect[2], right + 0.5) << "the row grows past the old right edge";
  EXPECT_NEAR(line_with(after, "jumps over")->start.y, 700, 1e-6) << "the longer row still fits on one row";
  EXPECT_NE(text.find("the lazy dog and runs far away"), std::string::npos) << text;
  ASSERT_TRUE(line_with(after, "Extraordinarily"));
  EXPECT_NEAR(line_with(after, "Extraordinarily")->start.x, 90, 1e-6) << "the first row keeps its indent";
}

// A centred paragraph of mixed styles given much longer text may be
// rewrapped out to the page's margin, each row centred on its source row,
// but no row starts left of the paragraph (off the page) or runs past 36
// points before the page's right edge.
TEST(StyledRewrite, ACentredParagraphMadeLongerStaysInItsRoom) {
  Document doc = text_fixture::doc_with(
      {"BT /F1 12 Tf 100 700 Td (Indented first line ) Tj /F2 12 Tf (of text here) Tj ET "
       "BT /F1 12 Tf 72 685 Td (second line of the paragraph goes on) Tj ET "
       "BT /F1 12 Tf 72 670 Td (third line of the paragraph ends here) Tj ET"});
  auto paragraphs = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(paragraphs && paragraphs->size() == 1) << (paragraphs ? paragraphs->size() : 0);
  const double left = paragraphs->front().rect[0];
  ASSERT_EQ(paragraphs->front().rows.size(), 3u);
  const std::string words =
      "Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon "
      "phi chi psi omega alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  auto r = rewrite(doc, words, BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  const auto after = read_lines(doc);
  std::string text;
  for (const TextLine& l : after) {
    EXPECT_GE(l.rect[0], left - 0.5) << l.text << " starts left of the paragraph";
    EXPECT_LE(l.rect[2], 612 - 36 + 0.5) << l.text << " runs past the page's margin";
    text += l.text + "|";
  }
  EXPECT_NE(text.find("omega"), std::string::npos) << text;
}

TEST(StyledRewrite, HebrewIsShapedWithTheCompleteFaceAndKeepsItsText) {
  const std::filesystem::path face = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
  if (!std::filesystem::exists(face)) GTEST_SKIP() << "the Noto Hebrew face is not installed";
  std::ifstream in(face, std::ios::binary);
  const std::vector<std::uint8_t> program{std::istreambuf_iterator<char>(in), {}};
  Document doc = text_fixture::doc_with({"BT /F1 12 Tf 72 700 Td (Hello there) Tj ET"});
  auto page = lines::page_dict(doc, 0);
  ASSERT_TRUE(page);
  const quarn_cos::object::Dict* res = page->dict.get("Resources")->as_dict();
  ASSERT_TRUE(res);
  quarn_cos::object::Dict resources = *res;
  quarn_cos::object::Dict fonts = *doc.dict(*resources.get("Font"));
  auto hebrew = quarn_fonts::embedding::embed(doc, fonts, program, "NotoSansHebrew");
  ASSERT_TRUE(hebrew) << hebrew.error().message();
  resources.set("Font", quarn_cos::object::Object(fonts));
  ASSERT_TRUE(doc.update_dict(page->id.num, page->id.generation, [&](quarn_cos::object::Dict& d) {
    d.set("Resources", quarn_cos::object::Object(resources));
  }));

  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  BlockStyle style;
  style.font_resource = *hebrew;
  auto r = rewrite(doc, shalom, style);
  ASSERT_TRUE(r) << r.error().message();
  const std::string content = content_of(doc);
  EXPECT_NE(content.find("/Span <</ActualText"), std::string::npos) << content;
  EXPECT_NE(content.find("TJ ET EMC"), std::string::npos) << content;
  // The glyphs are shown in a font of their own whose codes map back to the text.
  const auto after = read_lines(doc);
  const TextLine* laid = line_with(after, shalom);
  ASSERT_TRUE(laid) << content;
  EXPECT_NE(laid->font_resource, *hebrew);
  EXPECT_NEAR(laid->start.y, 700, 1e-6);
}

// A heading and a justified paragraph in one text object, as TeX writes
// them: the first row's gaps are tighter than Helvetica's space, the
// second's wider, both rows end at x = 236, the last row is set loose.
constexpr const char* kJustified =
    "BT /F2 20 Tf 72 740 Td [(1) -550 (Intro)] TJ /F1 10 Tf 0 -40 Td "
    "[(lorem) -223.6 (ipsum) -223.6 (dolor) -223.6 (sit) -223.6 (amet) -223.6 (consetetur)] TJ 0 -12 Td "
    "[(sadipscing) -682.25 (elitr) -682.25 (sed) -682.25 (diam) -682.25 (nonumy)] TJ 0 -12 Td "
    "[(eirmod) -278 (tempor.)] TJ ET";

// The paragraph's text as the editor holds it, with one word replaced.
std::string replaced_word(const blocks::TextBlock& block, std::string_view word, std::string_view by) {
  std::string text = block.editor_text;
  const auto at = text.find(word);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos) text.replace(at, word.size(), by);
  return text;
}

// The engine sends the paper's colour as the cover with every paragraph
// edit; it must not make the rewrite take the paragraph apart.
BlockStyle as_the_editor_sends() {
  BlockStyle style;
  style.extra = std::array<double, 3>{1, 1, 1};
  return style;
}

// A word replaced in a justified row: the rows stay where they were, the
// changed row is justified again to the paragraph's right edge (its gaps
// tighten or widen), and the heading and the rows that did not change keep
// their own operators.
TEST(StyledRewrite, AReplacedWordKeepsTheRowsAndTheirJustification) {
  struct Case {
    std::string_view by;
    std::string_view why;
  };
  const Case cases[] = {
      {"dalor", "a word of the same width"},
      {"dolori", "a wider word that tightening the gaps makes room for"},
      {"do", "a narrower word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Document doc = text_fixture::doc_with({kJustified});
    const auto before = read_lines(doc);
    auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs && paragraphs->size() == 1);
    ASSERT_EQ(paragraphs->front().rows.size(), 4u) << paragraphs->front().editor_text;
    const std::string text = replaced_word(paragraphs->front(), "dolor", c.by);
    auto r = quarn_edit::text::rewrite::rewrite_block(doc, 0, 0, text, as_the_editor_sends());
    ASSERT_TRUE(r) << r.error().message();

    const std::string content = content_of(doc);
    EXPECT_NE(content.find("[(1) -550 (Intro)] TJ"), std::string::npos) << content;
    EXPECT_NE(content.find("[(sadipscing) -682.25 (elitr)"), std::string::npos) << content;
    EXPECT_NE(content.find("[(eirmod) -278 (tempor.)] TJ"), std::string::npos) << content;

    const auto after = read_lines(doc);
    ASSERT_EQ(after.size(), before.size()) << content;
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_NEAR(after[i].start.y, before[i].start.y, 1e-6) << after[i].text;
      EXPECT_NEAR(after[i].rect[0], before[i].rect[0], 0.05) << after[i].text;
      EXPECT_NEAR(after[i].rect[2], before[i].rect[2], 0.05) << after[i].text << " leaves its right edge";
    }
    const TextLine* row = line_with(after, std::string("ipsum ") + std::string(c.by) + " sit");
    ASSERT_TRUE(row) << content;
    EXPECT_NE(row->text.find("consetetur"), std::string::npos) << "the row keeps its last word: " << row->text;
    auto again = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 1u) << "the paragraph reads back as one";
    EXPECT_EQ(again->front().editor_text, text);
  }
}

// The first paragraph of a TeX page with its chapter heading: a word of the
// same length replaced leaves every row, the heading's gap and the rest of
// the page where they were, and the page reads back with its paragraphs.
TEST(StyledRewrite, ACorpusParagraphKeepsItsRowsWhenAWordChanges) {
  const auto path = quarn_testkit::corpus_dir() / "003-pdflatex-image" / "pdflatex-image.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  Document doc = text_fixture::open(quarn_testkit::read_file(path));
  const auto before = read_lines(doc);
  auto paragraphs = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(paragraphs && !paragraphs->empty());
  const std::size_t count = paragraphs->size();
  ASSERT_EQ(paragraphs->front().rows.size(), 4u) << paragraphs->front().editor_text;
  const std::string text = replaced_word(paragraphs->front(), "dolor", "bread");
  auto r = quarn_edit::text::rewrite::rewrite_block(doc, 0, 0, text, as_the_editor_sends());
  ASSERT_TRUE(r) << r.error().message();

  const std::string content = content_of(doc);
  EXPECT_NE(content.find("[(1)-550(Y)92(our)-367(Chapter)]TJ"), std::string::npos) << content;
  const auto after = read_lines(doc);
  ASSERT_EQ(after.size(), before.size()) << content;
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NEAR(after[i].start.y, before[i].start.y, 1e-6) << after[i].text;
    EXPECT_NEAR(after[i].rect[2], before[i].rect[2], 0.05) << after[i].text << " leaves its right edge";
  }
  ASSERT_TRUE(line_with(after, "ipsum bread sit amet"));
  EXPECT_NE(line_with(after, "ipsum bread sit amet")->text.find("tempor"), std::string::npos);
  auto again = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), count);
  EXPECT_EQ(again->front().editor_text, text);
}

// A ragged paragraph of an office document, each row its own text object
// drawn a hair narrower than its font's widths: a word replaced in its
// first row leaves the paragraph one paragraph, its rows where they were.
TEST(StyledRewrite, AnOfficeParagraphReadsBackWholeAfterAWordChanges) {
  const auto path = quarn_testkit::corpus_dir() / "002-trivial-libre-office-writer" /
                    "002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  Document doc = text_fixture::open(quarn_testkit::read_file(path));
  const auto before = read_lines(doc);
  auto paragraphs = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(paragraphs && paragraphs->size() == 1);
  const std::string text = replaced_word(paragraphs->front(), "ipsum", "muspi");
  auto r = quarn_edit::text::rewrite::rewrite_block(doc, 0, 0, text, as_the_editor_sends());
  ASSERT_TRUE(r) << r.error().message();
  auto again = blocks::text_blocks(doc, 0);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u) << "the paragraph reads back as one";
  EXPECT_EQ(again->front().editor_text, text);
  const auto after = read_lines(doc);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i].start.y, before[i].start.y, 1e-6);
}

TEST(StyledRewrite, NoTextAndNoStyleChangesNothing) {
  Document doc = text_fixture::doc_with({kTwoLooks});
  const auto state = doc.read_state();
  auto r = rewrite(doc, std::nullopt, BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);
  EXPECT_TRUE(state.matches(doc));
}

TEST(StyledRewrite, RefusalsLeaveTheDocumentUnchanged) {
  const std::string text =
      "Plain bl\xC3\xBC"
      "e bold red words";  // "ü" is bytes 8 and 9
  const char* bad =
      "text style ranges must be disjoint UTF-8 boundaries with finite formatting (at most 1024 ranges)";
  struct Case {
    const char* what;
    std::string text;
    std::vector<RangeStyle> ranges;
    std::string message;
  };
  RangeStyle tiny = coloured(0, 5, kRed);
  tiny.size = 0;
  RangeStyle huge = coloured(0, 5, kRed);
  huge.size = 14400.5;
  RangeStyle spaced = coloured(0, 5, kRed);
  spaced.char_spacing = std::numeric_limits<double>::infinity();
  RangeStyle missing_font = coloured(0, 5, kRed);
  missing_font.font_resource = "F9";
  const std::vector<Case> cases = {
      {"overlap", text, {coloured(0, 6, kRed), coloured(5, 9, kBlue)}, bad},
      {"inside a character", text, {coloured(2, 9, kRed)}, bad},
      {"past the text", text, {coloured(2, text.size() + 1, kRed)}, bad},
      {"empty", text, {coloured(3, 3, kRed)}, bad},
      {"size 0", text, {tiny}, bad},
      {"size too large", text, {huge}, bad},
      {"colour above 1", text, {coloured(0, 5, {1.0001, 0, 0})}, bad},
      {"infinite spacing", text, {spaced}, bad},
      {"too many", "x", std::vector<RangeStyle>(1025, coloured(0, 1, kRed)), bad},
      {"text too large", std::string(4000001, 'a'), {}, "the replacement text is too large"},
      {"not UTF-8", "Plain \xFF", {}, "the replacement text is not valid UTF-8"},
      {"missing font", text, {missing_font}, "the selected font resource F9 cannot show U+0050"},
  };
  for (const auto& c : cases) {
    Document doc = text_fixture::doc_with({kTwoLooks});
    const auto state = doc.read_state();
    BlockStyle style;
    style.ranges = c.ranges;
    auto r = rewrite(doc, c.text, style);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_TRUE(state.matches(doc)) << c.what;
  }
}

// The horizontal scales the content sets between the paragraph's marker
// and its end, in order.
std::vector<double> paragraph_scales(const std::string& content) {
  std::vector<double> out;
  const auto from = content.find("/P BMC");
  const auto to = content.find("EMC", from);
  if (from == std::string::npos || to == std::string::npos) return out;
  const std::string part = content.substr(from, to - from);
  for (auto at = part.find(" Tz"); at != std::string::npos; at = part.find(" Tz", at + 1)) {
    const auto start = part.rfind(' ', at - 1);
    out.push_back(std::stod(part.substr(start + 1, at - start - 1)));
  }
  return out;
}

// Bold or a colour on the first word of a line: every run of the rewritten
// line keeps the line's own horizontal scale, whether the line's font shows
// the new runs or another font stands in for it, and the line stays about
// as wide as it was drawn.
TEST(StyledRewrite, AStyledWordLeavesTheLinesHorizontalScaleAsItWas) {
  struct Case {
    const char* why;
    const char* base;      // the line's font
    const char* scale_op;  // the line's own horizontal scale, if any
    double scale;
    bool bold;  // else red
  };
  const Case cases[] = {
      {"bold, a standard font", "Helvetica", "", 1.0, true},
      {"a colour, a standard font", "Helvetica", "", 1.0, false},
      {"bold, a font the page only names", "ABCDEF+Garamond", "", 1.0, true},
      {"a colour, a font the page only names", "ABCDEF+Garamond", "", 1.0, false},
      {"bold, a line drawn at 80 %", "Helvetica", "80 Tz ", 0.8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", c.base);
    b.add_page(std::string("BT /F1 12 Tf ") + c.scale_op + "40 150 Td (Another paragraph here) Tj ET");
    Document doc = text_fixture::open(b.build());
    const auto before = read_lines(doc);
    ASSERT_EQ(before.size(), 1u);
    RangeStyle word = coloured(0, 7, kRed);  // "Another"
    if (c.bold) {
      word.color.reset();
      word.font = blocks::Face{true, blocks::Family::Times, false};
    }
    BlockStyle style = as_the_editor_sends();
    style.ranges = {word};
    auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs && paragraphs->size() == 1);
    auto r = quarn_edit::text::rewrite::rewrite_block(doc, 0, 0, paragraphs->front().editor_text, style);
    ASSERT_TRUE(r) << r.error().message();

    const std::string content = content_of(doc);
    const std::vector<double> scales = paragraph_scales(content);
    ASSERT_FALSE(scales.empty()) << content;
    for (double s : scales) EXPECT_DOUBLE_EQ(s, c.scale * 100) << content;

    const auto after = read_lines(doc);
    ASSERT_FALSE(after.empty()) << content;
    for (const TextLine& l : after) EXPECT_NEAR(l.state.horizontal_scaling, c.scale, 1e-9) << l.text;
    auto again = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(again && again->size() == 1) << content;
    EXPECT_EQ(again->front().editor_text, "Another paragraph here");
    const double was = before[0].rect[2] - before[0].rect[0];
    EXPECT_NEAR(after.front().rect[0], before[0].rect[0], 1e-6);
    EXPECT_NEAR(after.back().rect[2] - after.front().rect[0], was, 0.2 * was) << content;
  }
}

TEST(StyledRanges, TouchingRangesAndTheEdgesOfTheLimitsPass) {
  const std::string text =
      "ab\xC3\xBC"
      "cd";  // a b ü c d
  std::vector<RangeStyle> touching{coloured(5, 6, kRed), coloured(0, 2, kBlue), coloured(2, 5, {-0.0, 1, 1})};
  touching[0].size = 14400;
  auto sorted = styled::validated_ranges(text, touching);
  ASSERT_TRUE(sorted) << sorted.error().message();
  ASSERT_EQ(sorted->size(), 3u);
  EXPECT_EQ((*sorted)[0].range, (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ((*sorted)[2].range, (std::pair<std::size_t, std::size_t>{5, 6}));

  std::vector<RangeStyle> limit;
  for (std::size_t i = 0; i < 1024; ++i) limit.push_back(coloured(i, i + 1, kRed));
  EXPECT_TRUE(styled::validated_ranges(std::string(1024, 'a'), limit));
  limit.push_back(coloured(1024, 1025, kRed));
  EXPECT_FALSE(styled::validated_ranges(std::string(1025, 'a'), limit));
}

}  // namespace

}  // namespace QUARN_TEST_FILE

