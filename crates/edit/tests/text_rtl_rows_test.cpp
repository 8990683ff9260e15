// Paragraphs whose rows are made of several lines (runs of different
// colours) read in the row's own direction: a right-to-left row from its
// rightmost line, a left-to-right row as before.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using text_fixture::PageBuilder;

namespace {

// Every code is 5 pt wide at size 10.
const char kCmap[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
    "1 begincodespacerange <00> <FF> endcodespacerange "
    "10 beginbfchar "
    "<41> <05D0> <42> <05D1> <43> <05D2> "                // Hebrew alef bet gimel
    "<61> <0633> <62> <0644> <63> <0627> <64> <0645> "    // Arabic seen lam alif meem
    "<78> <0078> <79> <0079> "
    "endbfchar endcmap end end";

quarn_cos::document::Document page(const std::string& content) {
  std::string widths = "/FirstChar 32 /LastChar 122 /Widths [";
  for (int c = 32; c <= 122; ++c) widths += "500 ";
  widths += "]";
  PageBuilder pb;
  const auto cmap = pb.b.add_stream("", kCmap);
  const auto f3 = pb.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths + " /ToUnicode " +
                           pb.ref(cmap) + " >>");
  return pb.page({content}, "/Font << /F3 " + pb.ref(f3) + " >>");
}

// One text object: `codes` in the colour `color` with its start at (x, y).
std::string run(const std::string& color, double x, double y, const std::string& codes) {
  return "BT " + color + " rg /F3 10 Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + codes +
         ") Tj ET ";
}

const std::string kBlack = "0 0 0", kRed = "1 0 0", kBlue = "0 0 1", kGreen = "0 1 0";
const std::string kAlef = "\u05D0", kBet = "\u05D1", kGimel = "\u05D2";
const std::string kSeen = "\u0633", kLam = "\u0644", kAlif = "\u0627", kMeem = "\u0645";

struct Case {
  const char* what;
  std::string content;  // runs in drawing order, left to right
  std::string text, editor_text;
  std::vector<std::vector<std::size_t>> rows;
  std::vector<blocks::SourceSpan> spans;
};

std::vector<Case> cases() {
  const std::string ba = kBet + kAlef, bg = kBet + kGimel;
  return {
      {"Hebrew row of two coloured words", run(kBlack, 100, 700, "AB") + run(kRed, 115, 700, "CB"),
       bg + " " + ba, bg + " " + ba, {{1, 0}}, {{0, 4, 1}, {5, 9, 0}}},
      // Two words of different sizes are two lines of one row; the row
      // reads from its rightmost word, whatever size each is drawn in.
      {"Hebrew row of two words in two sizes",
       "BT /F3 10 Tf 1 0 0 1 100 700 Tm (AB) Tj ET BT /F3 12 Tf 1 0 0 1 115 700 Tm (CB) Tj ET ", bg + " " + ba,
       bg + " " + ba, {{1, 0}}, {{0, 4, 1}, {5, 9, 0}}},
      {"Hebrew words touching", run(kBlack, 100, 700, "AB") + run(kRed, 110, 700, "CB"), bg + ba, bg + ba,
       {{1, 0}}, {{0, 4, 1}, {4, 8, 0}}},
      {"Arabic row of two coloured words", run(kBlack, 100, 700, "dc") + run(kRed, 115, 700, "ba"),
       kSeen + kLam + " " + kAlif + kMeem, kSeen + kLam + " " + kAlif + kMeem, {{1, 0}},
       {{0, 4, 1}, {5, 9, 0}}},
      {"Latin words inside a Hebrew row keep their order",
       run(kBlack, 100, 700, "AB") + run(kRed, 115, 700, "xy") + run(kBlue, 130, 700, "yx") +
           run(kGreen, 145, 700, "CBA"),
       kAlef + bg + " xy yx " + ba, kAlef + bg + " xy yx " + ba, {{3, 1, 2, 0}},
       {{0, 6, 3}, {7, 9, 1}, {10, 12, 2}, {13, 17, 0}}},
      {"two right-to-left rows",
       run(kBlack, 100, 700, "AB") + run(kRed, 115, 700, "CB") + run(kBlack, 100, 686, "CB") +
           run(kRed, 115, 686, "AB"),
       bg + " " + ba + " " + ba + " " + bg, bg + " " + ba + "\n" + ba + " " + bg, {{1, 0}, {3, 2}},
       {{0, 4, 1}, {5, 9, 0}, {10, 14, 3}, {15, 19, 2}}},
      {"left-to-right row", run(kBlack, 100, 700, "xy") + run(kRed, 115, 700, "yx"), "xy yx", "xy yx", {{0, 1}},
       {{0, 2, 0}, {3, 5, 1}}},
      {"Hebrew word inside a left-to-right row stays in place",
       run(kBlack, 100, 700, "xy") + run(kRed, 115, 700, "yx") + run(kBlue, 130, 700, "AB"), "xy yx " + ba,
       "xy yx " + ba, {{0, 1, 2}}, {{0, 2, 0}, {3, 5, 1}, {6, 10, 2}}},
  };
}

std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> tuples(const std::vector<blocks::SourceSpan>& spans) {
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> out;
  for (const auto& s : spans) out.emplace_back(s.start, s.end, s.line);
  return out;
}

}  // namespace

TEST(RtlRows, RowsOfSeveralLinesReadInTheirDirection) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    auto doc = page(c.content);
    auto read = lines::text_lines(doc, 0);
    ASSERT_TRUE(read) << read.error().message();
    auto found = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    const blocks::TextBlock& b = found->front();
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.editor_text, c.editor_text);
    EXPECT_EQ(b.flow_text, c.editor_text);
    EXPECT_EQ(b.rows, c.rows);
    EXPECT_EQ(tuples(b.spans), tuples(c.spans));
    // Lines follow the rows, and each span holds its own line's text.
    std::vector<std::size_t> in_rows;
    for (const auto& row : b.rows) in_rows.insert(in_rows.end(), row.begin(), row.end());
    EXPECT_EQ(b.lines, in_rows);
    ASSERT_EQ(b.spans.size(), b.lines.size());
    for (std::size_t k = 0; k < b.spans.size(); ++k) {
      const auto& s = b.spans[k];
      EXPECT_EQ(s.line, b.lines[k]);
      ASSERT_LT(s.line, read->size());
      EXPECT_EQ(b.editor_text.substr(s.start, s.end - s.start), (*read)[s.line].text);
    }
  }
}

}  // namespace QUARN_TEST_FILE
