/*
 * Pins how text becomes bytes for PDF fonts: WinAnsi codes and their fallbacks, widths and line
 * wrapping, escaped literal strings, the predefined Unicode CMaps, and the message for a character
 * that cannot be drawn. The functions are called directly with literal input and share no state,
 * so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "quarn_fonts/win_ansi.hpp"

namespace QUARN_TEST_FILE {

namespace qf = quarn_fonts;

TEST(WinAnsi, Bytes) {
  EXPECT_EQ(qf::win_ansi_byte(0x20AC), 0x80);
  EXPECT_EQ(qf::win_ansi_byte(0xA0), 0xA0);
  EXPECT_EQ(qf::win_ansi_byte(0x2122), 0x99);
  EXPECT_EQ(qf::win_ansi_byte(0x178), 0x9F);
  // 0x81 is unassigned in WinAnsi, so it has no byte even though the number would fit.
  EXPECT_EQ(qf::win_ansi_byte(0x81), std::nullopt);
  // The strict lookup refuses a tab, while win_ansi_char turns it into a space.
  EXPECT_EQ(qf::win_ansi_byte('\t'), std::nullopt);
  EXPECT_EQ(qf::win_ansi_char('\t'), 0x20);
  // One byte comes out per character: the two-byte alpha gives a single question mark.
  EXPECT_EQ(qf::win_ansi("a\n\xCE\xB1"), (std::vector<std::uint8_t>{'a', '?', '?'}));
  // This search passes over tabs and both line break characters; first_non_win_ansi passes over
  // the tab but stops at the newline.
  EXPECT_EQ(qf::first_undrawable("a\t\r\n\xCE\xB1"), U'\u03B1');
  EXPECT_EQ(qf::first_non_win_ansi("a\t\nb"), U'\n');
  EXPECT_TRUE(qf::fits_win_ansi("caf\xC3\xA9\t"));
}

TEST(WinAnsi, Widths) {
  // H, e, l, l, o are 722 + 556 + 222 + 222 + 556 = 2278 thousandths, times 10.
  EXPECT_NEAR(qf::helvetica_width("Hello", 10), 22.78, 1e-9);
  // The ideograph counts a full em and the half-width katakana half of one: 10 + 5.
  EXPECT_NEAR(qf::cjk_width("\xE4\xB8\xAD\xEF\xBD\xB1", 10), 15, 1e-9);
}

TEST(WinAnsi, Wrap) {
  using L = std::vector<std::string>;
  // The exact width of the text serves as the limit: a line that just fits stays whole, and 0.01
  // less breaks it at the space, which is dropped.
  const double w = qf::helvetica_width("aaa bbb", 10);
  EXPECT_EQ(qf::wrap("aaa bbb", 10, w), L{"aaa bbb"});
  EXPECT_EQ(qf::wrap("aaa bbb", 10, w - 0.01), (L{"aaa", "bbb"}));
  // A closing line break opens an empty last line, and empty text still makes one line.
  EXPECT_EQ(qf::wrap("a\n", 10, 100), (L{"a", ""}));
  EXPECT_EQ(qf::wrap("", 10, 100), L{""});
  // CR and LF together are one break, but two CRs are two.
  EXPECT_EQ(qf::wrap("a\r\nb", 10, 100), (L{"a", "b"}));
  EXPECT_EQ(qf::wrap("a\r\rb", 10, 100), (L{"a", "", "b"}));
  // A word wider than the line is cut between characters. If not even one fits, a line still takes
  // one, so the wrapping moves on.
  EXPECT_EQ(qf::wrap("abcdef", 10, qf::helvetica_width("abc", 10)), (L{"abc", "def"}));
  EXPECT_EQ(qf::wrap("ab", 10, 0.1), (L{"a", "b"}));
}

TEST(WinAnsi, LiteralStrings) {
  const std::uint8_t in[] = {'a', '(', 'b', ')', 'c', '\n'};
  const std::string want = "(a\\(b\\)c\\n)";
  EXPECT_EQ(qf::literal(in), std::vector<std::uint8_t>(want.begin(), want.end()));
}

TEST(UnicodeCMaps, NamesAndEncoding) {
  EXPECT_EQ(qf::UnicodeCMap::from_name("UniGB-UCS2-H"), qf::UnicodeCMap(qf::UnicodeCMap::Ucs2));
  EXPECT_EQ(qf::UnicodeCMap::from_name("UniJIS-UTF16-H"), qf::UnicodeCMap(qf::UnicodeCMap::Utf16));
  // The vertical variant is not recognised, nor is Identity-H, whose codes are not Unicode.
  EXPECT_EQ(qf::UnicodeCMap::from_name("UniJIS-UTF16-V"), std::nullopt);
  EXPECT_EQ(qf::UnicodeCMap::from_name("Identity-H"), std::nullopt);
  const char* emoji = "\xF0\x9F\x98\x80";
  // UCS-2 has no surrogate pairs, so the emoji becomes a question mark, 0x003F; UTF-16 writes it
  // as D83D DE00.
  EXPECT_EQ(qf::UnicodeCMap(qf::UnicodeCMap::Ucs2).encode(emoji), (std::vector<std::uint8_t>{0x00, 0x3F}));
  EXPECT_EQ(qf::UnicodeCMap(qf::UnicodeCMap::Utf16).encode(emoji),
            (std::vector<std::uint8_t>{0xD8, 0x3D, 0xDE, 0x00}));
  EXPECT_EQ(qf::UnicodeCMap(qf::UnicodeCMap::Utf32).encode("\tA"),
            (std::vector<std::uint8_t>{0, 0, 0, 0x20, 0, 0, 0, 0x41}));
  EXPECT_EQ(qf::UnicodeCMap(qf::UnicodeCMap::Ucs2).first_unencodable(emoji), U'\U0001F600');
  EXPECT_EQ(qf::UnicodeCMap(qf::UnicodeCMap::Utf8).first_unencodable(emoji), std::nullopt);
}

TEST(WinAnsi, UndrawableMessage) {
  EXPECT_EQ(qf::undrawable_message(U'\u03B1', "this comment"),
            "the standard fonts can't draw \"\u03B1\" (U+03B1) in this comment; only Western European characters "
            "can be written there for now");
  EXPECT_EQ(qf::undrawable_message(U'\u200B', "x"),
            "the standard fonts can't draw \"\\u{200b}\" (U+200B) in x; only Western European characters can be "
            "written there for now");
  // The escaped form, alone and inside the message: combining marks show as
  // their code, the half-width voiced sound marks too except in the message.
  const struct {
    char32_t c;
    const char* escaped;
    const char* in_message;
  } cases[] = {
      {U'\u0301', "\\u{301}", "\\u{301}"},
      {U'"', "\\\"", "\\\""},
      {U'\t', "\\t", "\\t"},
      {U'\u00AD', "\\u{ad}", "\\u{ad}"},
      {U'\u03B1', "\u03B1", "\u03B1"},
      {U'\U0001F600', "\U0001F600", "\U0001F600"},
      {U'\uFF9E', "\\u{ff9e}", "\uFF9E"},
      {U'\uFF9F', "\\u{ff9f}", "\uFF9F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qf::escaped_char(c.c), c.escaped) << static_cast<std::uint32_t>(c.c);
    // The quotes and the "(U+" after them make the match cover the whole quoted character, so an
    // escaped form cannot pass for a plain one.
    EXPECT_NE(qf::undrawable_message(c.c, "x").find(std::string("\"") + c.in_message + "\" (U+"),
              std::string::npos)
        << static_cast<std::uint32_t>(c.c);
  }
}

}  // namespace QUARN_TEST_FILE
