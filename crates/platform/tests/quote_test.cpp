#include "quarn_platform/quote.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quarn_platform/utf8.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_platform::quote::Escape;
using quarn_platform::quote::quoted;

TEST(Quote, EscapesAndStyles) {
  struct Case {
    std::string text;
    Escape escape;
    std::string want;
  };
  const Case cases[] = {
      {"plain", Escape::Invisible, "\"plain\""},
      {"", Escape::Controls, "\"\""},
      {"a\"b\\c\td\re\nf", Escape::Controls, "\"a\\\"b\\\\c\\td\\re\\nf\""},
      {std::string("\0\x01\x7f", 3), Escape::Controls, "\"\\0\\u{1}\\u{7f}\""},
      {"\xC2\x85", Escape::Controls, "\"\\u{85}\""},  // a C1 control
      {"caf\xC3\xA9 \xE2\x82\xAC", Escape::Invisible, "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      // Invisible characters show only in the Invisible style.
      {"a\xE2\x80\x8B" "b", Escape::Controls, "\"a\xE2\x80\x8B" "b\""},
      {"a\xE2\x80\x8B" "b", Escape::Invisible, "\"a\\u{200b}b\""},
      {"\xC2\xAD\xE2\x80\xAE\xE2\x81\xA6\xEF\xBB\xBF", Escape::Invisible,
       "\"\\u{ad}\\u{202e}\\u{2066}\\u{feff}\""},
      // Combining and enclosing marks, spaces other than the space, format
      // characters, default-ignorable and unassigned code points; a letter
      // and the space stay as they are.
      {"e\xCC\x81 \xE2\x83\x9D", Escape::Invisible, "\"e\\u{301} \\u{20dd}\""},
      {"a\xE2\x80\x83" "b\xC2\xA0" "c\xE3\x80\x80", Escape::Invisible, "\"a\\u{2003}b\\u{a0}c\\u{3000}\""},
      {"\xE2\x80\x8B\xF3\xA0\x80\x81\xE1\x85\x9F", Escape::Invisible, "\"\\u{200b}\\u{e0001}\\u{115f}\""},
      {"\xCD\xB8\xEF\xBF\xBF", Escape::Invisible, "\"\\u{378}\\u{ffff}\""},
      {"A b", Escape::Invisible, "\"A b\""},
      {"e\xCC\x81\xE2\x80\x83", Escape::Controls, "\"e\xCC\x81\xE2\x80\x83\""},
      // Bytes that are not UTF-8 show U+FFFD for each ill-formed part (a
      // truncated sequence is one part), and reading goes on.
      {"a\xFF" "b", Escape::Invisible, "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", Escape::Invisible, "\"\xEF\xBF\xBD\""},
      {"\xC0\x80", Escape::Controls, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},       // overlong NUL
      {"\xED\xA0\x80", Escape::Controls, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text, c.escape), c.want) << c.text;
}

TEST(Quote, CharacterEscapesBothQuoteMarks) {
  EXPECT_EQ(quarn_platform::quote::character(U'\''), "\\'");
  EXPECT_EQ(quarn_platform::quote::character(U'"'), "\\\"");
  EXPECT_EQ(quarn_platform::quote::character(U'\u0301'), "\\u{301}");
  EXPECT_EQ(quarn_platform::quote::character(U'\u00E9'), "\u00E9");
}

TEST(Utf8, NextReadsScalarValuesAndStepsOverFaults) {
  const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80\xF4\x90\x80\x80";
  std::size_t i = 0;
  EXPECT_EQ(quarn_platform::utf8::next_lossy(text, i), U'A');
  EXPECT_EQ(quarn_platform::utf8::next_lossy(text, i), U'\u00E9');
  EXPECT_EQ(quarn_platform::utf8::next_lossy(text, i), U'\U0001F600');
  EXPECT_EQ(i, 7u);
  // Past U+10FFFF: one replacement for the lead byte, then one per stray
  // continuation byte.
  EXPECT_EQ(quarn_platform::utf8::next_lossy(text, i), U'\uFFFD');
  EXPECT_EQ(i, 8u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
