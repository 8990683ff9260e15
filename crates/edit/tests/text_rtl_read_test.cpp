// Right-to-left page text read back in reading order: lines, reading-order
// lines and paragraphs, whatever order the glyphs are drawn in, with glyphs
// that stand for several characters kept whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/render.hpp"
#include "text_fixture.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using text_fixture::PageBuilder;

namespace {

// Every code is 5 pt wide at size 10 except the mark (f), which has no
// advance of its own.
const char kCmap[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
    "1 begincodespacerange <00> <FF> endcodespacerange "
    "19 beginbfchar "
    "<41> <05D0> <42> <05D1> <43> <05D2> "                                          // Hebrew alef bet gimel
    "<61> <0633> <62> <0644> <63> <0627> <64> <0645> <65> <06440627> <66> <064E> "  // Arabic, e = lam-alef
    "<31> <0031> <32> <0032> <33> <0033> <78> <0078> <79> <0079> "
    "<20> <0020> <28> <0028> <29> <0029> "
    "endbfchar endcmap end end";

std::string widths() {
  std::string w = "/FirstChar 32 /LastChar 122 /Widths [";
  for (int c = 32; c <= 122; ++c) w += c == 'f' ? "0 " : "500 ";
  return w + "]";
}

// A page with F3 (codes mapped by the CMap above) and F4 (Hebrew by glyph
// names of a standard encoding, no CMap).
quarn_cos::document::Document page(const std::string& content) {
  PageBuilder pb;
  const auto cmap = pb.b.add_stream("", kCmap);
  const auto f3 = pb.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths() +
                           " /ToUnicode " + pb.ref(cmap) + " >>");
  const auto f4 =
      pb.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths() +
               " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /uni05D0 /uni05D1 /uni05D2] >> "
               ">>");
  return pb.page({content}, "/Font << /F3 " + pb.ref(f3) + " /F4 " + pb.ref(f4) + " >>");
}

const std::string kAlef = "\u05D0", kBet = "\u05D1", kGimel = "\u05D2";
const std::string kSeen = "\u0633", kLam = "\u0644", kAlif = "\u0627", kMeem = "\u0645", kFatha = "\u064E";
const std::string kSalam = kSeen + kLam + kAlif + kMeem;

struct Case {
  const char* what;
  std::string content;
  std::string logical;
  bool reordered = true;  // the text differs from the strings' texts in drawing order
};

std::vector<Case> cases() {
  return {
      {"Hebrew glyph by glyph, left to right", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (C) Tj (B) Tj (A) Tj ET",
       kAlef + kBet + kGimel},
      // Each glyph placed by a matrix of its own, left to right: lines and
      // reading lines alike read the word from where its glyphs are drawn,
      // so an export gives the word, not its letters backwards.
      {"Hebrew placed glyph by glyph, left to right",
       "BT /F3 10 Tf 1 0 0 1 100 700 Tm (C) Tj 1 0 0 1 105 700 Tm (B) Tj 1 0 0 1 110 700 Tm (A) Tj ET",
       kAlef + kBet + kGimel},
      // In reading order, each glyph drawn a little to the left of the one
      // before: the strings step backwards along the baseline, which for
      // right-to-left text is going on, so they stay one word.
      {"Hebrew in reading order, each glyph placed left of the last",
       "BT /F3 10 Tf 1 0 0 1 200 700 Tm (A) Tj 1 0 0 1 194 700 Tm (B) Tj 1 0 0 1 188 700 Tm (C) Tj ET",
       kAlef + kBet + kGimel, false},
      {"Hebrew by standard glyph names in one string", "BT /F4 10 Tf 1 0 0 1 100 700 Tm (CBA) Tj ET",
       kAlef + kBet + kGimel},
      {"Hebrew words in drawing order, space between strings",
       "BT /F3 10 Tf 1 0 0 1 100 700 Tm (CB) Tj 14 0 Td (A) Tj ET", kAlef + " " + kBet + kGimel},
      {"Hebrew in reading order, each string placed further left",
       "BT /F3 10 Tf 1 0 0 1 120 700 Tm (A) Tj ET BT /F3 10 Tf 1 0 0 1 113 700 Tm (B) Tj ET "
       "BT /F3 10 Tf 1 0 0 1 106 700 Tm (C) Tj ET",
       kAlef + kBet + kGimel, false},
      {"Hebrew words in reading order stepping left, space between strings",
       "BT /F3 10 Tf 1 0 0 1 120 700 Tm (A) Tj 1 0 0 1 111 700 Tm [(B) 1000 (C)] TJ ET",
       kAlef + " " + kBet + kGimel, false},
      {"Arabic drawn left to right with a lam-alef glyph", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (dea) Tj ET",
       kSalam},
      {"Arabic in reading order stepping left by kerning",
       "BT /F3 10 Tf 1 0 0 1 130 700 Tm [(a) 1000 (e) 1000 (d)] TJ ET", kSalam, false},
      {"Arabic with a mark drawn after its letter", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (deaf) Tj ET",
       kSeen + kFatha + kLam + kAlif + kMeem},
      {"Arabic followed by a number", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (123 dea) Tj ET", kSalam + " 123"},
      {"Arabic inside Latin", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (xy dea yx) Tj ET", "xy " + kSalam + " yx"},
      {"Arabic in brackets", "BT /F3 10 Tf 1 0 0 1 100 700 Tm [(\\(dea\\))] TJ ET", "(" + kSalam + ")"},
      {"Latin and digits", "BT /F3 10 Tf 1 0 0 1 100 700 Tm (xy 123) Tj ( yx) Tj ET", "xy 123 yx", false},
  };
}

}  // namespace

TEST(RtlReading, LinesAndParagraphsReadInReadingOrder) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    auto doc = page(c.content);
    auto lines = lines::text_lines(doc, 0);
    ASSERT_TRUE(lines) << lines.error().message();
    ASSERT_EQ(lines->size(), 1u);
    const TextLine& line = lines->front();
    EXPECT_EQ(line.text, c.logical);
    // Runs are kept only while the line reads as its strings were shown.
    std::string shown;
    for (const auto& r : line.runs) shown += (r.space_before ? " " : "") + r.text;
    if (!line.runs.empty()) {
      EXPECT_EQ(shown, line.text);
    }
    EXPECT_EQ(line.runs.empty(), c.reordered);

    auto reading = lines::reading_lines(doc, 0);
    ASSERT_TRUE(reading) << reading.error().message();
    ASSERT_EQ(reading->first.size(), 1u);
    EXPECT_EQ(reading->first.front().text, c.logical);

    auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    ASSERT_EQ(paragraphs->size(), 1u);
    EXPECT_EQ(paragraphs->front().text, c.logical);
  }
}

TEST(RtlReading, ReadingOrderWritesBackAsDrawn) {
  // What the editor writes back for a logical text is what the page drew.
  auto doc = page("BT /F3 10 Tf 1 0 0 1 100 700 Tm (CB) Tj 14 0 Td (A) Tj ET");
  auto lines = lines::text_lines(doc, 0);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(quarn_edit::bidi::to_visual(lines->front().text), kGimel + kBet + " " + kAlef);
}

namespace {

// The first word of Arabic letters and marks in a text.
std::string first_arabic_word(const std::string& text) {
  std::string word;
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text)) {
    if (c >= 0x600 && c <= 0x6FF) {
      quarn_fonts::pdf::append_utf8(word, c);
    } else if (!word.empty()) {
      break;
    }
  }
  return word;
}

using quarn_testkit::command_output;

}  // namespace

TEST(RtlReading, CorpusArabicLineReadsAsAnotherReaderReadsIt) {
  const auto file = quarn_testkit::corpus_dir() / "015-arabic" / "habibi.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "the collection is not present";
  auto doc = text_fixture::open(quarn_testkit::read_file(file));
  auto lines = lines::text_lines(doc, 0);
  ASSERT_TRUE(lines) << lines.error().message();
  std::string ours;
  for (const auto& l : *lines)
    if (!(ours = first_arabic_word(l.text)).empty()) break;
  // The word, written with a fatha on its first letter, in reading order.
  EXPECT_EQ(ours, "\u062D\u064E\u0628\u064A\u0628\u064A");
  if (!quarn_testkit::render::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  const std::string theirs = command_output("mutool draw -q -F txt '" + file.string() + "' 1 2>/dev/null");
  EXPECT_EQ(ours, first_arabic_word(theirs));
}

}  // namespace QUARN_TEST_FILE
