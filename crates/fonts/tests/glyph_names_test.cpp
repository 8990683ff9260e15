/*
 * Checks the text that a glyph name stands for, and which code a character keeps when several
 * codes map to it.
 */
#include <gtest/gtest.h>

#include <map>

#include "quarn_fonts/pdf.hpp"
#include "../src/glyph_names.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::pdf;

TEST(GlyphText, Names) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"A.sc", "A"}, {"f_f_i", "ffi"}, {"uni0041", "A"}, {"uni00410042", "AB"}, {"uniD800", std::nullopt},
      {"u110000", std::nullopt}, {"u1F600", "\xF0\x9F\x98\x80"}, {"uni004", std::nullopt},
      {"f__i", std::nullopt}, {"_f", std::nullopt}, {"f_", std::nullopt}, {"Gamma", std::nullopt},
      {"uni00e9", "\xC3\xA9"}, {".notdef", std::nullopt}, {"nbspace", "\xC2\xA0"}, {"sfthyphen", "\xC2\xAD"},
      {"minus", "\xE2\x88\x92"}, {"Euro", "\xE2\x82\xAC"}, {"fi", "\xEF\xAC\x81"}, {"dotlessi", "\xC4\xB1"},
      {"Ydieresis", "\xC5\xB8"}, {"quotesingle", "'"}, {"afii10017", std::nullopt},
  };
  // A name that gives no text must yield nullopt and not an empty string; the name is printed on
  // failure.
  for (const auto& c : cases) EXPECT_EQ(qp::glyph_text(c.name), c.text) << c.name;
  EXPECT_EQ(qp::latin_glyph_count(), 231u);
}

TEST(GlyphText, KeepHoldsLowestCode) {
  std::map<char32_t, std::uint32_t> m;
  // 'a' meets its high code first and 'b' its low one, so 33 has to win by value and not by order
  // of arrival.
  qp::keep(m, U'a', 65);
  qp::keep(m, U'a', 33);
  qp::keep(m, U'b', 33);
  qp::keep(m, U'b', 65);
  EXPECT_EQ(m[U'a'], 33u);
  EXPECT_EQ(m[U'b'], 33u);
}

}  // namespace QUARN_TEST_FILE
