/*
 * Feeds small CMap texts to the lexer and the ToUnicode parser and checks which text each
 * character code ends up with. The parser turns bfchar pairs and bfrange triples into explicit
 * entries and ranges of a Unicode map, and a lookup has to pick the latest definition that covers
 * the code. The helpers for entries, stretches and UTF-16 are also called directly, because their
 * limits are hard to see through the parser.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quarn_fonts/pdf.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::pdf;

namespace {

// The parser adds to the map it is handed, so each call here starts from an empty one.
qp::Unicode parsed(std::string_view cmap) {
  qp::Unicode u;
  qp::parse_to_unicode(cmap, u);
  return u;
}

std::string text(const qp::Unicode& u, std::uint32_t code) { return u.text(code).value_or("<none>"); }

std::vector<qp::Tok> tokens(std::string_view s) {
  qp::Lexer lx(s);
  std::vector<qp::Tok> out;
  while (auto t = lx.next()) out.push_back(*t);
  return out;
}

}  // namespace

TEST(CMapLexer, TokenKinds) {
  auto t = tokens("[ /Name (a(b)c\\)) <<>> <41 4 2> <> <4> <4G> > { } % comment\n 12 <");
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(t[0], qp::Tok{qp::Open{}});
  EXPECT_EQ(std::get<qp::Word>(t[1]).bytes, "/Name");
  // A string token keeps its parentheses and its backslash. Neither the nested pair nor the
  // escaped parenthesis ends it.
  EXPECT_EQ(std::get<qp::Word>(t[2]).bytes, "(a(b)c\\))");
  EXPECT_EQ(std::get<qp::Word>(t[3]).bytes, "<<");
  EXPECT_EQ(std::get<qp::Word>(t[4]).bytes, ">>");
  EXPECT_EQ(std::get<qp::Hex>(t[5]).bytes, (std::vector<std::uint8_t>{0x41, 0x42}));
  EXPECT_TRUE(std::holds_alternative<qp::Invalid>(t[6]));  // empty
  EXPECT_TRUE(std::holds_alternative<qp::Invalid>(t[7]));  // odd
  EXPECT_TRUE(std::holds_alternative<qp::Invalid>(t[8]));  // not hex
  EXPECT_EQ(std::get<qp::Word>(t[9]).bytes, ">");
  EXPECT_EQ(std::get<qp::Word>(t[12]).bytes, "12");
  EXPECT_TRUE(std::holds_alternative<qp::Invalid>(t[13]));  // "<" at the end
}

// Values reach up to the largest 32-bit number; one more gives no value instead of wrapping to 0.
TEST(CMapLexer, Numbers) {
  struct Case {
    const char* word;
    std::optional<std::uint32_t> value;
  } cases[] = {{"12", 12}, {"+7", 7}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
               {"-1", std::nullopt}, {"+", std::nullopt}, {"1a", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(qp::number(qp::Tok{qp::Word{c.word}}), c.value) << c.word;
  }
  EXPECT_EQ(qp::number(qp::Tok{qp::Open{}}), std::nullopt);
}

TEST(ToUnicode, BfcharIgnoresCountsAndKeepsLastFourBytes) {
  // The count says 2, yet three pairs are read. The five-byte code <0000000041> loses its first
  // byte and becomes 0x41. Its destination <41> is a single byte, taken as the high half of a
  // unit, hence U+4100.
  auto u = parsed("2 beginbfchar <01> <0041> <02> <0042> <0000000041> <41> endbfchar");
  EXPECT_EQ(text(u, 1), "A");
  EXPECT_EQ(text(u, 2), "B");
  EXPECT_EQ(text(u, 0x41), "\xE4\x84\x80");  // U+4100
}

TEST(ToUnicode, RangeIncrementsLastUnitOnly) {
  // Code 1 adds 1 to DE00 and leaves D83D alone, giving the pair D83D DE01. Within the unit the
  // sum does carry from the low byte to the high one.
  auto u = parsed("beginbfrange <0000> <00FF> <D83DDE00> <1000> <1002> <00FF> endbfrange");
  EXPECT_EQ(text(u, 1), "\xF0\x9F\x98\x81");  // U+1F601
  EXPECT_EQ(text(u, 0x1001), "\xC4\x80");     // 0x00FF + 1 = U+0100
}

TEST(ToUnicode, RangeForms) {
  auto u = parsed(
      "beginbfrange <0005> <0001> <0041> <0000> <00010000> <0041> "
      "<0010> <0012> [<0061> <0062> <0063>] <0020> <0024> [<0078>] <0030> <0030> <0079> endbfrange");
  // The reversed range and the one spanning 0x10001 codes leave no range behind, and the array
  // forms become explicit entries. An array shorter than its range gives text to the first codes
  // alone, so 0x21 has none.
  EXPECT_EQ(u.ranges.size(), 0u);
  EXPECT_EQ(text(u, 0x10), "a");
  EXPECT_EQ(text(u, 0x12), "c");
  EXPECT_EQ(text(u, 0x20), "x");
  EXPECT_EQ(text(u, 0x21), "<none>");
  EXPECT_EQ(text(u, 0x30), "y");  // a one-code range is an explicit entry
}

// After the word /x the triple for codes 3 and 4 is no longer read. In a bfchar section a string
// as destination costs just its own pair, and reading goes on with code 6.
TEST(ToUnicode, WordEndsRangeSectionButBadBfcharIsSkipped) {
  auto u = parsed(
      "beginbfrange /x <01> <02> <0003> <0004> <0041> endbfrange "
      "beginbfchar <05> (lit) <06> <0043> endbfchar");
  EXPECT_EQ(text(u, 3), "<none>");
  EXPECT_EQ(text(u, 5), "<none>");
  EXPECT_EQ(text(u, 6), "C");
}

// A destination with no text lists its code all the same: that code has
// no text on purpose, where a code the map never names has none known.
TEST(ToUnicode, EmptyDestinationsListTheirCodesWithoutText) {
  auto u = parsed(
      "beginbfchar <0001> <00410042> <0002> <> endbfchar "
      "beginbfrange <0010> <0012> <> <0020> <0022> [<0043> <> <0044>] <0030> <0031> <0045> endbfrange");
  struct Case {
    std::uint32_t code;
    bool listed;
    const char* text;
  } cases[] = {{1, true, "AB"},     {2, true, "<none>"},     {3, false, "<none>"},  {0x10, true, "<none>"},
               {0x12, true, "<none>"}, {0x13, false, "<none>"}, {0x20, true, "C"},     {0x21, true, "<none>"},
               {0x22, true, "D"},     {0x31, true, "F"},       {0x32, false, "<none>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(u.lists(c.code), c.listed) << c.code;
    EXPECT_EQ(text(u, c.code), c.text) << c.code;
  }
}

TEST(ToUnicode, LaterDefinitionWins) {
  auto a = parsed("beginbfrange <0000> <0009> <0061> endbfrange beginbfchar <0005> <0078> endbfchar");
  EXPECT_EQ(text(a, 5), "x");
  // Order in the CMap decides, not the kind of entry: the range written last replaces "x" at code
  // 5 with 0x61 + 5 = "f".
  auto b = parsed("beginbfchar <0005> <0078> endbfchar beginbfrange <0000> <0009> <0061> endbfrange");
  EXPECT_EQ(text(b, 5), "f");
  auto c = parsed("beginbfrange <0000> <0009> <0061> <0004> <0005> <0041> endbfrange");
  EXPECT_EQ(text(c, 4), "A");
  EXPECT_EQ(text(c, 6), "g");  // the earlier range again after the later ends
  auto wide = parsed("beginbfrange <00010000> <00010009> <0061> endbfrange beginbfchar <00010005> <0078> endbfchar");
  EXPECT_EQ(text(wide, 0x10005), "x");
  EXPECT_EQ(text(wide, 0x10006), "g");
  EXPECT_EQ(text(wide, 0x1000A), "<none>");
}

// A code the CMap leaves out falls back on the text set in encoding_texts.
TEST(ToUnicode, EncodingTextsAnswerLast) {
  qp::Unicode u;
  u.encoding_texts[7] = "z";
  qp::parse_to_unicode("beginbfchar <08> <0041> endbfchar", u);
  EXPECT_EQ(text(u, 7), "z");
  EXPECT_EQ(text(u, 8), "A");
}

TEST(ToUnicode, AllowanceBoundsTheMap) {
  std::string cmap = "beginbfchar\n";
  // This writes 1048577 pairs, one more than the map takes, so the last code, 1048576, is the one
  // without text.
  for (std::uint32_t i = 0; i <= 1048576; ++i) cmap += fmt::format("<{:06X}> <0041>\n", i);
  cmap += "endbfchar";
  auto u = parsed(cmap);
  EXPECT_EQ(u.explicit_.size(), 1048576u);
  EXPECT_FALSE(u.text(1048576).has_value());

  qp::Unicode r;
  // Six codes do not fit an allowance of 1. The refused range must leave both counters as they
  // were: the single entry after it still fits, and order ends at 1.
  std::uint64_t allowance = 1;
  std::uint32_t order = 0;
  EXPECT_FALSE(qp::add_range(r, allowance, order, 0, 5, {0x41}));
  EXPECT_TRUE(qp::add_explicit(r, allowance, order, 0, "A"));
  EXPECT_FALSE(qp::add_explicit(r, allowance, order, 1, "B"));
  EXPECT_EQ(order, 1u);
}

TEST(ToUnicode, Stretches) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs = {{0, 9}, {4, 5}, {20, 0xFFFFFFFF}};
  auto latest = qp::stretches(pairs, true);
  // A stretch is a first code and the index of the pair that holds from there to the next stretch.
  // With the latest pair winning, pair 1 takes over at 4 and pair 0 returns at 6; with the
  // earliest winning, pair 0 runs from 0 to 9 unbroken. The closing stretch starts after
  // 0xFFFFFFFF, which needs more than 32 bits.
  std::vector<qp::Stretch> want = {{0, 0}, {4, 1}, {6, 0}, {10, std::nullopt}, {20, 2}, {0x100000000ull, std::nullopt}};
  EXPECT_EQ(latest, want);
  auto earliest = qp::stretches(pairs, false);
  std::vector<qp::Stretch> want_e = {{0, 0}, {10, std::nullopt}, {20, 2}, {0x100000000ull, std::nullopt}};
  EXPECT_EQ(earliest, want_e);
  EXPECT_TRUE(qp::stretches({}, true).empty());
}

TEST(ToUnicode, Utf16Decoding) {
  const std::uint8_t odd[] = {0x00, 0x41, 0x42};
  EXPECT_EQ(qp::utf16(odd), "A\xE4\x88\x80");  // 0x4200
  // A high surrogate without its partner becomes U+FFFD, and the unit after it is kept.
  const std::uint8_t lone[] = {0xD8, 0x3D, 0x00, 0x41};
  EXPECT_EQ(qp::utf16(lone), "\xEF\xBF\xBD" "A");
  // 600 bytes are 300 units, of which 256 are kept.
  std::vector<std::uint8_t> many(600, 0x41);
  EXPECT_EQ(qp::code_units(many).size(), 256u);
}

TEST(ToUnicode, IdentityMapText) {
  const auto t = qp::identity_to_unicode();
  EXPECT_TRUE(t.starts_with("1 begincodespacerange <0000> <FFFF> endcodespacerange\n100 beginbfrange\n<0020> <007E> <0020>\n"));
  EXPECT_NE(t.find("49 beginbfrange\n"), std::string::npos);
  std::size_t lines = 0;
  // A range line holds "> <" twice and the codespace line once. The blocks are 100, 100 and 49
  // ranges, 249 in total.
  for (std::size_t p = 0; (p = t.find("> <", p)) != std::string::npos; p += 3) ++lines;
  EXPECT_EQ(lines, 249u * 2 + 1);  // and the codespace line
  auto u = parsed(t);
  EXPECT_EQ(text(u, 0x4E2D), "\xE4\xB8\xAD");
  EXPECT_EQ(text(u, 0x10), "<none>");
  EXPECT_EQ(text(u, 0xD812), "<none>");
}

}  // namespace QUARN_TEST_FILE
