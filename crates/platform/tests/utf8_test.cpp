#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace QUARN_TEST_FILE {

namespace utf8 = quarn_platform::utf8;

namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::u32string lossy;  // what the lossy reader gives
};

const Case kCases[] = {
    {"ascii", "Ab~\x7F", true, U"Ab~\x7F"},
    {"two bytes", "\xC2\x80\xDF\xBF", true, U"\u0080\u07FF"},
    {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", true, U"\u0800\uFFFF"},
    {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, U"\U00010000\U0010FFFF"},
    {"noncharacter is a scalar", "\xEF\xBF\xBE", true, U"\uFFFE"},
    // Overlong forms: C0/C1 can never start a sequence; E0 and F0 refuse the
    // second bytes that would encode a shorter form.
    {"overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
    {"overlong C1", "\xC1\xBF", false, U"\uFFFD\uFFFD"},
    {"overlong three", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
    {"overlong four", "\xF0\x80\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"high surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
    {"low surrogate", "\xED\xBF\xBF", false, U"\uFFFD\uFFFD\uFFFD"},
    {"surrogate pair as CESU", "\xED\xA0\xBD\xED\xB8\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"last before surrogates", "\xED\x9F\xBF", true, U"\uD7FF"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"F5 lead", "\xF5\x80\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"FF byte", "a\xFF" "b", false, U"a\uFFFDb"},
    {"lone continuation", "\x80" "a", false, U"\uFFFDa"},
    // A truncated sequence is one maximal subpart: one replacement.
    {"truncated two at end", "a\xC3", false, U"a\uFFFD"},
    {"truncated three at end", "\xE2\x82", false, U"\uFFFD"},
    {"truncated four at end", "\xF0\x9F\x98", false, U"\uFFFD"},
    {"truncated three then ascii", "\xE2\x82" "a", false, U"\uFFFDa"},
    {"truncated four then valid", "\xF0\x9F\xC3\xA9", false, U"\uFFFD\u00E9"},
    {"the standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
     U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

}  // namespace

TEST(Utf8, DecodesAndValidatesByOneRule) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::valid(c.bytes), c.valid);
    const auto strict = utf8::decode_strict(c.bytes);
    EXPECT_EQ(strict.has_value(), c.valid);
    if (strict) {
      EXPECT_EQ(*strict, c.lossy);
    }
    EXPECT_EQ(utf8::decode_lossy(c.bytes), c.lossy);

    std::size_t replaced = 99;
    const std::string fixed = utf8::lossy(c.bytes, &replaced);
    EXPECT_TRUE(utf8::valid(fixed));
    EXPECT_EQ(fixed, utf8::encode(c.lossy));
    std::size_t expected_replaced = 0;
    for (char32_t cp : c.lossy) expected_replaced += cp == utf8::kReplacement;
    EXPECT_EQ(replaced, expected_replaced);
  }
}

TEST(Utf8, StrictNextStopsWithoutMoving) {
  const std::string text = "\xC3\xA9\xED\xA0\x80";
  std::size_t pos = 0;
  EXPECT_EQ(utf8::next(text, pos), U'\u00E9');
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(utf8::next(text, pos), std::nullopt);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(utf8::next_lossy(text, pos), utf8::kReplacement);
  EXPECT_EQ(pos, 3u);
}

TEST(Utf8, EncodesScalarsAndReplacesTheRest) {
  EXPECT_EQ(utf8::encode(U'A'), "A");
  EXPECT_EQ(utf8::encode(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(utf8::encode(U'\u20AC'), "\xE2\x82\xAC");
  EXPECT_EQ(utf8::encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8::encode(char32_t{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8::encode(char32_t{0xDFFF}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8::encode(char32_t{0x110000}), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8::encode(std::u32string_view(U"a\u00E9\U0001F600")), "a\xC3\xA9\xF0\x9F\x98\x80");
  std::string nul;
  utf8::append(nul, 0);
  EXPECT_EQ(nul, std::string(1, '\0'));
}

// Reading from the end: well-formed text reads the same backwards; at an
// ill-formed end only the last byte is taken, so a reader trimming from the
// end never swallows bytes that belong to something else.
TEST(Utf8, DecodesBackwardsFromTheEnd) {
  for (const Case& c : kCases) {
    if (!c.valid) continue;
    SCOPED_TRACE(c.name);
    std::u32string backwards;
    for (std::size_t end = c.bytes.size(); end > 0;) {
      const auto step = utf8::decode_before(c.bytes, end);
      ASSERT_TRUE(step.valid);
      backwards.insert(backwards.begin(), step.cp);
      end -= step.len;
    }
    EXPECT_EQ(backwards, c.lossy);
  }
  struct Bad {
    std::string bytes;
    std::size_t end;
  };
  const Bad bad[] = {
      {"a\x80", 2},                 // lone continuation
      {"\xE2\x82", 2},              // truncated
      {"\xC3\xA9\xA9", 3},          // one continuation too many
      {"\x80\x80\x80\x80\x80", 5},  // no lead within four bytes
      {"\xED\xA0\x80", 3},          // surrogate
      {"\xC3\xA9\xFF", 3},          // never a byte of UTF-8
  };
  for (const auto& b : bad) {
    const auto step = utf8::decode_before(b.bytes, b.end);
    EXPECT_FALSE(step.valid) << b.bytes;
    EXPECT_EQ(step.len, 1u) << b.bytes;
    EXPECT_EQ(step.cp, utf8::kReplacement) << b.bytes;
  }
  // `end` inside the text: the sequence before it, not the text's last.
  EXPECT_EQ(utf8::decode_before("\xC3\xA9x", 2).cp, U'\u00E9');
}

// Trimming takes Unicode's white space, not only the ASCII blanks, and stops
// at a byte that is not well-formed UTF-8.
TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const struct {
    std::string text, both, end;
  } cases[] = {
      {" \t a b\n\r", "a b", " \t a b"},
      {"\u3000\u00A0word\u2003\u2029\u0085", "word", "\u3000\u00A0word"},
      {"x\u200B", "x\u200B", "x\u200B"},  // a zero-width space is not white space
      {"\xC2 ", "\xC2", "\xC2"},
      {" \u3000 ", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::trim_white_space(c.text), c.both) << c.text;
    EXPECT_EQ(utf8::trim_white_space_end(c.text), c.end) << c.text;
  }
}

TEST(Utf8, Utf16MapsEachUnitToItsCharactersByte) {
  // "a", U+00E9 (2 bytes), U+1F600 (4 bytes, a surrogate pair), a stray byte.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xFF";
  const auto mapped = utf8::to_utf16_mapped(text);
  EXPECT_EQ(mapped.units, (std::u16string{u'a', u'\u00E9', 0xD83D, 0xDE00, 0xFFFD}));
  EXPECT_EQ(mapped.byte_at, (std::vector<std::size_t>{0, 1, 3, 3, 7, 8}));
  EXPECT_EQ(utf8::to_utf16_mapped("").byte_at, (std::vector<std::size_t>{0}));
}

}  // namespace QUARN_TEST_FILE
