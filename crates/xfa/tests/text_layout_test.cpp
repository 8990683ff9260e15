/*
 * Checks the text layout from font choice to placed spans: plain splits a string into paragraphs,
 * words cuts runs into measured words, and layout puts them into a box as spans with a baseline
 * position. Expected positions are mostly computed from measured widths instead of being written
 * as numbers, so these tests check breaking and placing, not the font metrics themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn_xfa/text/layout.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace text = quarn_xfa::text;
using quarn_xfa::model::Paragraph;
using quarn_xfa::model::Rect;
using TextRun = quarn_xfa::model::Run;

// Sets only the size; the family and all else are what a default Style carries.
text::Style helvetica(double size = 10) {
  text::Style s;
  s.size = size;
  return s;
}

double width(std::string_view s, double size = 10) { return text::text_width(s, helvetica(size)); }

TextRun run(std::string t) {
  TextRun r;
  r.text = std::move(t);
  return r;
}

// Part of a face name is enough and case does not matter. "PT Sans Serif" must give Helvetica
// although it contains "Serif", so "sans" has to win over "serif". An empty name gives Helvetica.
TEST(XfaText, Families) {
  const std::vector<std::pair<std::string, text::Family::Kind>> cases{
      {"Arial", text::Family::Helvetica},       {"Courier New", text::Family::Courier},
      {"Myriad Pro", text::Family::Helvetica},  {"Minion Pro", text::Family::Times},
      {"Noto Serif", text::Family::Times},      {"PT Sans Serif", text::Family::Helvetica},
      {"Consolas Mono", text::Family::Courier}, {"", text::Family::Helvetica},
      {"TIMES NEW ROMAN", text::Family::Times}};
  for (const auto& [face, family] : cases) EXPECT_EQ(text::Family::of(face), family) << face;
}

TEST(XfaText, PlainParagraphs) {
  auto texts = [](std::string_view s) {
    std::vector<std::string> out;
    // at(0) throws on a paragraph without runs, so an empty paragraph is also required to hold one
    // run with empty text.
    for (const auto& p : text::plain(s)) out.push_back(p.runs.at(0).text);
    return out;
  };
  // "\r\n" counts as one break, not two, and a lone "\r" as one too.
  EXPECT_EQ(texts("a\r\nb\rc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(texts("a\n"), (std::vector<std::string>{"a", ""}));
  // The bytes are U+2028, the line separator.
  EXPECT_EQ(texts("x\xE2\x80\xA8y"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(texts(""), (std::vector<std::string>{""}));
}

TEST(XfaText, WordsAreMeasuredAsTheStandardFontsDraw) {
  // words takes the budget by reference and lowers it, so the calls of measured share these 100
  // bytes.
  std::size_t budget = 100;
  auto measured = [&](std::string t) {
    return text::words({run(std::move(t))}, helvetica(), nullptr, budget);
  };
  auto tab = measured("a\tb");
  ASSERT_EQ(tab.size(), 2u);
  // The tab becomes a space, and a space belongs to the word before it.
  EXPECT_EQ(tab[0].text, "a ");
  EXPECT_DOUBLE_EQ(tab[0].width, width("a "));
  // The soft hyphen and the zero-width space add no width.
  EXPECT_DOUBLE_EQ(measured("co\xC2\xADop\xE2\x80\x8B")[0].width, width("coop"));
  EXPECT_EQ(measured("it\xE2\x80\x99s")[0].text, "it's");
  // The literal is in two pieces because "\xA0b" would be read as one hex escape. A no-break space
  // does not end the word but still has width.
  auto nbsp = measured("a\xC2\xA0" "b");
  ASSERT_EQ(nbsp.size(), 1u);
  EXPECT_GT(nbsp[0].width, width("ab"));
  auto spaces = measured("a  b");
  ASSERT_EQ(spaces.size(), 3u);
  EXPECT_EQ(spaces[1].text, " ");

  TextRun embedded;
  embedded.embed = "ref";
  // The first embed resolves to six bytes and is cut to the 3 allowed, which leaves nothing for
  // the second.
  std::size_t small = 3;
  auto resolved = text::words({embedded, embedded}, helvetica(), [](std::string_view, std::size_t) {
    return std::string("abcdef");
  }, small);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].text, "abc");
  EXPECT_EQ(small, 0u);
  // The limit is in bytes, but a character is never split: the two-byte "é" does not fit into 1.
  EXPECT_EQ(text::prefix("\xC3\xA9", 1), "");
  EXPECT_EQ(text::prefix("a\xC3\xA9", 2), "a");
  EXPECT_EQ(text::prefix("abc", 3), "abc");
}

// Joins spans that share a baseline into one string per line. The start value -1 makes the first
// span open a line, without which out.back() would act on an empty vector. Empty lines have no
// span and so do not show.
std::vector<std::string> line_texts(const std::vector<text::Span>& spans) {
  std::vector<std::string> out;
  double y = -1;
  for (const auto& s : spans) {
    if (s.y != y) out.emplace_back();
    out.back() += s.text;
    y = s.y;
  }
  return out;
}

TEST(XfaText, LinesBreakAndPlace) {
  const text::ParaSettings para;
  // Size 10, default line height: 11.5 a line, baseline 8.95 below its top.
  auto [one, h1] = text::layout(text::plain("hello"), Rect{5, 20, 200, 100}, para, helvetica(), nullptr);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(h1, 11.5);
  EXPECT_NEAR(one[0].y, 28.95, 1e-9);
  EXPECT_DOUBLE_EQ(one[0].x, 5);

  auto [three, h3] = text::layout(text::plain("a\n\nb"), Rect{0, 0, 200, 100}, para, helvetica(), nullptr);
  EXPECT_EQ(line_texts(three), (std::vector<std::string>{"a", "b"}));
  // The empty paragraph gives no span but takes a line: 3 * 11.5 is 34.5, and the two baselines
  // are two lines apart.
  EXPECT_NEAR(h3, 34.5, 1e-9);
  EXPECT_NEAR(three[1].y - three[0].y, 23.0, 1e-9);

  // A word that fits only without its trailing space stays on the line.
  const double fit = width("aa bb");
  auto [stays, hs] = text::layout(text::plain("aa bb cc"), Rect{0, 0, fit, 100}, para, helvetica(), nullptr);
  EXPECT_EQ(line_texts(stays), (std::vector<std::string>{"aa bb ", "cc"}));

  // Too wide a word breaks between characters; one too wide character stands alone.
  auto [broken, hb] = text::layout(text::plain("abcdef"), Rect{0, 0, width("abc") + 0.1, 100}, para, helvetica(),
                                   nullptr);
  EXPECT_EQ(line_texts(broken), (std::vector<std::string>{"abc", "def"}));
  auto [alone, ha] = text::layout(text::plain("W"), Rect{0, 0, 1, 100}, para, helvetica(), nullptr);
  EXPECT_EQ(line_texts(alone), (std::vector<std::string>{"W"}));

  // The trailing empty paragraph adds no line, but its spacing counts.
  text::ParaSettings spaced;
  spaced.space_above = 2;
  spaced.space_below = 3;
  auto [trail, ht] = text::layout(text::plain("a\n"), Rect{0, 0, 100, 100}, spaced, helvetica(), nullptr);
  EXPECT_EQ(trail.size(), 1u);
  // One line of 11.5, plus 2 + 3 of spacing for each of the two paragraphs.
  EXPECT_NEAR(ht, 11.5 + 10, 1e-9);
}

TEST(XfaText, AlignmentIgnoresTrailingSpaces) {
  const Rect box{0, 0, 100, 50};
  const double w = width("ab");
  struct Case {
    std::uint8_t align;
    double x;
  };
  // Alignments 0 and 3 start at the left edge, 1 centres and 2 ends at the right. Counting the
  // trailing spaces would move the middle two to the left.
  for (const Case& c : {Case{0, 0}, Case{1, (100 - w) / 2}, Case{2, 100 - w}, Case{3, 0}}) {
    text::ParaSettings para;
    para.h_align = c.align;
    auto [spans, h] = text::layout(text::plain("ab   "), box, para, helvetica(), nullptr);
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(spans[0].x, c.x, 1e-9) << int(c.align);
  }
  text::ParaSettings bottom;
  bottom.v_align = 2;
  auto [low, h] = text::layout(text::plain("x"), box, bottom, helvetica(), nullptr);
  // The line's bottom sits on the box's bottom at 50, so the baseline is at 47.45.
  EXPECT_NEAR(low[0].y, 50 - 11.5 + 8.95, 1e-9);
}

TEST(XfaText, StyleAndLinkChangesStartSpans) {
  Paragraph p;
  p.runs.push_back(run("plain "));
  TextRun bold = run("bold ");
  bold.bold = true;
  p.runs.push_back(bold);
  TextRun linked = run("bold");
  linked.bold = true;
  // Both this run and the one before are bold, so the link alone must start the third span.
  linked.link = std::make_shared<const std::string>("https://example.org/");
  p.runs.push_back(linked);
  auto [spans, h] = text::layout({p}, Rect{0, 0, 500, 50}, {}, helvetica(), nullptr);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].text, "plain ");
  EXPECT_TRUE(spans[1].bold);
  EXPECT_DOUBLE_EQ(spans[1].x, width("plain "));
  ASSERT_TRUE(spans[2].link);
  EXPECT_EQ(*spans[2].link, "https://example.org/");
  text::Style bold_style = helvetica();
  bold_style.bold = true;
  EXPECT_DOUBLE_EQ(spans[2].x, width("plain ") + text::text_width("bold ", bold_style));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
