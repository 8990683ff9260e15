/*
 * Pins down how numbers are read from text and written back. Reading takes the whole text or gives
 * nullopt, with variants that accept a leading plus or turn an overflow into infinity. Writing is
 * checked in shortest, exponent-free and fixed-decimal form. One test changes the process locale,
 * which must affect neither direction and has to be restored for the tests after it.
 */
#include "quarn_platform/numbers.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

namespace QUARN_TEST_FILE {

namespace num = quarn_platform::numbers;

TEST(Numbers, IntegersTakeTheWholeTextOnly) {
  EXPECT_EQ(num::parse_int<int>("42"), 42);
  EXPECT_EQ(num::parse_int<int>("-7"), -7);
  EXPECT_EQ(num::parse_int<int>("007"), 7);
  EXPECT_EQ(num::parse_int<std::uint8_t>("255"), 255);
  // The second argument is the base: 777 in octal is 511.
  EXPECT_EQ(num::parse_int<unsigned>("777", 8), 0777u);
  for (const char* bad : {"", " 1", "1 ", "+1", "1x", "x1", "1.0", "-", "0x10", "1e3"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(num::parse_int<int>(bad), std::nullopt);
  }
  // Out of range is refused, not wrapped: 256 would become 0 in eight bits, and -1 the largest
  // unsigned value. The last text is 2^63, one more than int64_t holds.
  EXPECT_EQ(num::parse_int<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(num::parse_int<unsigned>("-1"), std::nullopt);
  EXPECT_EQ(num::parse_int<std::int64_t>("9223372036854775808"), std::nullopt);
}

TEST(Numbers, DoublesTakeTheWholeTextOnlyAndStayFinite) {
  struct Good {
    const char* text;
    double value;
  };
  // Digits may be missing on one side of the point but not on both, so ".5" and "5." pass while
  // "." fails below.
  for (const Good& g : {Good{"0", 0}, Good{"1.5", 1.5}, Good{"-2.25", -2.25}, Good{".5", 0.5}, Good{"5.", 5},
                        Good{"1e3", 1000}, Good{"1E-2", 0.01}, Good{"2.5e+1", 25}}) {
    SCOPED_TRACE(g.text);
    EXPECT_EQ(num::parse_double(g.text), g.value);
  }
  // The words for infinity and NaN and the hexadecimal form are refused although C's strtod reads
  // them. 1e400 is well formed but lies beyond the largest double, about 1.8e308.
  for (const char* bad : {"", " 1", "1 ", "+1", "1,5", "1.5x", ".", "-", "e5", "1e", "1e+", "inf", "-inf", "nan",
                          "infinity", "0x1p3", "1e400", "-1e400"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(num::parse_double(bad), std::nullopt);
  }
  // Too small for a double rounds towards zero rather than failing.
  EXPECT_EQ(num::parse_double("1e-400"), 0.0);
  // Only the overflow is treated differently here: it becomes an infinity with the sign of the
  // text, while the word "inf" is still no number.
  EXPECT_EQ(num::parse_double_saturating("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(num::parse_double_saturating("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(num::parse_double_saturating("inf"), std::nullopt);
}

// Where an input's format allows a '+', it stands where a '-' may, once.
TEST(Numbers, APlusIsTakenOnlyWhereTheReaderAllowsIt) {
  using num::Plus;
  EXPECT_EQ(num::parse_int<int>("+42", Plus::Allowed), 42);
  EXPECT_EQ(num::parse_int<unsigned>("+7", Plus::Allowed), 7u);
  // The base follows the plus argument in this form; octal 17 is 15.
  EXPECT_EQ(num::parse_int<unsigned>("+17", Plus::Allowed, 8), 017u);
  EXPECT_EQ(num::parse_int<int>("-3", Plus::Allowed), -3);
  EXPECT_EQ(num::parse_double("+1.5e1", Plus::Allowed), 15.0);
  EXPECT_EQ(num::parse_double("+.5", Plus::Allowed), 0.5);
  EXPECT_EQ(num::parse_double_saturating("+1e400", Plus::Allowed), std::numeric_limits<double>::infinity());
  // Dropping the plus and reading the rest is not enough: "+-1" would leave "-1", which is a valid
  // number.
  for (const char* bad : {"+", "++1", "+-1", "-+1", " +1", "+ 1", "+inf", "+x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(num::parse_int<int>(bad, Plus::Allowed), std::nullopt);
    EXPECT_EQ(num::parse_double(bad, Plus::Allowed), std::nullopt);
    EXPECT_EQ(num::parse_double_saturating(bad, Plus::Allowed), std::nullopt);
  }
  EXPECT_EQ(num::parse_int<int>("+1", Plus::Refused), std::nullopt);
  EXPECT_EQ(num::parse_double("+1", Plus::Refused), std::nullopt);
}

TEST(Numbers, ReadingIgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  // A locale with a decimal comma, where the C library would stop at '.'.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  EXPECT_EQ(num::parse_double("1.5"), 1.5);
  EXPECT_EQ(num::parse_double("1,5"), std::nullopt);
  EXPECT_EQ(num::parse_double_saturating("-1.5e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(num::format_shortest(1.5), "1.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Numbers, FormatsShortestPlainAndFixed) {
  // The float must not be widened first: as a double, 0.6f would need 0.6000000238418579.
  EXPECT_EQ(num::format_shortest(0.6f), "0.6");
  EXPECT_EQ(num::format_shortest(0.1), "0.1");
  EXPECT_EQ(num::format_shortest(100.0), "100");
  EXPECT_EQ(num::format_shortest(std::numeric_limits<double>::infinity()), "inf");
  struct Plain {
    double value;
    const char* text;
  };
  // No exponent appears however long the text gets, and negative zero keeps its sign.
  for (const Plain& p : {Plain{0, "0"}, Plain{-0.0, "-0"}, Plain{1.5, "1.5"}, Plain{1e20, "100000000000000000000"},
                         Plain{1.5e-7, "0.00000015"}, Plain{-123.25, "-123.25"}, Plain{1e5, "100000"}}) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(num::format_plain(p.value), p.text);
  }
  EXPECT_EQ(num::format_plain(0.6f), "0.6");
  EXPECT_EQ(num::format_plain(1e-10f), "0.0000000001");
  EXPECT_EQ(num::format_fixed(1.005, 2), "1.00");  // 1.005 is just below 1.005 as a double
  // 2.5 and -0.125 are exact in binary, so both are true ties, and they go to the even digit: 2
  // rather than 3, -0.12 rather than -0.13.
  EXPECT_EQ(num::format_fixed(2.5, 0), "2");
  EXPECT_EQ(num::format_fixed(-0.125, 2), "-0.12");
  EXPECT_EQ(num::format_fixed(3, 3), "3.000");
}

}  // namespace QUARN_TEST_FILE
