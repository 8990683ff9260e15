/*
 * Checks how FormCalc numbers become text and how text becomes numbers, as tables of inputs and
 * exact results. num_text and fixed write numbers under two different rounding rules, parse_num
 * and is_numeric_text read them with different strictness, and word_num spells them in English.
 * The functions are called directly, without the parser or interpreter. Many rows sit on a
 * rounding edge, where the double nearest to the written literal decides the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "quarn_js/formcalc/value.hpp"
#include "quarn_js/formcalc/words.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::formcalc::value;

// Digits before the point are written in full, and they use up the fifteen: 12345678901234.56 has
// fourteen of them, so one decimal is left and it ends in .6. Small numbers meet the other limit,
// twelve decimals, so 1e-13 becomes 0. A result that rounds to zero loses its minus sign, and an
// exponent is not used even for 1e21 or 2.5e-7.
TEST(FormcalcNumText, WritesAtMostFifteenDigitsAndTwelveDecimals) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {std::nan(""), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {0.0, "0"},
      {-0.0, "0"},
      {42, "42"},
      {-7, "-7"},
      {1.0 / 3, "0.333333333333"},
      {2.0 / 3, "0.666666666667"},
      {0.1 + 0.2, "0.3"},
      {12345678901234.56, "12345678901234.6"},
      {123456789012345.6, "123456789012346"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000"},
      {1.5e15, "1500000000000000"},
      {1e20, "100000000000000000000"},
      {1e21, "1000000000000000000000"},
      {2.5e-7, "0.00000025"},
      {1e-13, "0"},
      {-1e-13, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(num_text(c.x), c.text) << c.text;
}

// The number is scaled, rounded and divided back: 0.125 * 100 is 12.5, which rounds to 13 and
// gives 0.13. 1.005 gives 1.00 because its double lies just below the half and the product stays
// under 100.5.
TEST(FormcalcFixed, RoundsHalvesAwayFromZeroFirst) {
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},       {0.5, 0, "1"},      {-0.5, 0, "-1"}, {0.125, 2, "0.13"},
      {-0.001, 2, "0.00"}, {1.005, 2, "1.00"}, {7, 3, "7.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed(c.x, c.decimals), c.text) << c.x << " " << c.decimals;
  // x * 10^20 overflows: the number itself is written, with its decimals.
  const std::string big = fixed(1e300, 20);
  // 1e300 has 301 digits before the point; the other 21 characters are the point and twenty zeros.
  EXPECT_EQ(big.size(), 301u + 21u);
  EXPECT_EQ(big.substr(301), ".00000000000000000000");
}

// Reads as far as the text still forms a number and ignores the rest, so 0x1A stops at the x and
// gives 0. An exponent without digits is dropped as a whole: 5e- is 5. Overflow gives no number,
// while underflow gives 0. Leading spaces include U+00A0 and U+3000, and the words inf and nan are
// refused.
TEST(FormcalcParseNum, ReadsTheLeadingNumber) {
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"12abc", 12},
      {"1.5e3x", 1500},
      {"1.2.3", 1.2},
      {"5e", 5},
      {"5e-", 5},
      {"-.5", -0.5},
      {"0x1A", 0},
      {"1,000", 1},
      {"  7 ", 7},
      {" +12.50kg", 12.5},
      {"1e5", 100000},
      {"1e", 1},
      {"1e5x", 100000},
      {"1e-400", 0},
      {"\u00A07\u3000", 7},
      {"abc", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e999", std::nullopt},
      {"", std::nullopt},
      {"--1", std::nullopt},
      {"   ", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  // Compares optionals, so a parsed 0 and no number at all stay distinct.
  for (const auto& c : cases) EXPECT_EQ(parse_num(c.text), c.want) << '"' << c.text << '"';
}

// Stricter than parse_num: 12abc and 1e have a leading number but are not numeric text, because
// only spaces may surround the number. In the last row the escape takes exactly four hex digits,
// so the 7 after it is the digit itself.
TEST(FormcalcNumericText, TakesOnlyWholeFiniteNumbers) {
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {" 7 ", true},
      {"-0", true},
      {"1e-400", true},
      {"1e5", true},
      {"1.", true},
      {".5", true},
      {"+3", true},
      {"12abc", false},
      {".", false},
      {"1e999", false},
      {"", false},
      {"1e5x", false},
      {"inf", false},
      {"NaN", false},
      {"1e", false},
      {"0x10", false},
      {"\u20037\u2003", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_numeric_text(c.text), c.want) << '"' << c.text << '"';
}

// Expected texts computed with Python's decimal module from the exact value
// of each float: quantized with ROUND_HALF_EVEN to the decimals the rule
// gives, trailing zeros and point removed.
TEST(FormcalcNumText, AgreesWithExactDecimalRounding) {
  // The first two rows are true ties with no decimals left, and they go to the even neighbour:
  // ...000.5 falls to 000 and ...001.5 rises to 002. 5e-13 is no tie, as its double lies just
  // below the half, so it becomes 0.
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {100000000000000.5, "100000000000000"},
      {100000000000001.5, "100000000000002"},
      {0.125, "0.125"},
      {1.0000000000005, "1.000000000001"},
      {-1e-12, "-0.000000000001"},
      {5e-13, "0"},
      {99999999999999.99, "100000000000000"},
      {999999999999999.9, "1000000000000000"},
      {0.000123456789012345, "0.000123456789"},
      {-1234.5678, "-1234.5678"},
      {3.14159265358979, "3.14159265359"},
      {2.675, "2.675"},
      {6.0000000000005, "6.000000000001"},
      {1e16 + 2, "10000000000000002"},
      {7.0E-10, "0.0000000007"},
      {-0.0000000000004, "0"},
      {12.345678901234567, "12.345678901235"},
  };
  for (const auto& c : cases) EXPECT_EQ(num_text(c.x), c.text) << c.text;
  EXPECT_EQ(num_text(1e300).size(), 301u);
  // The digits are those of the stored double, not a 1 followed by zeros.
  EXPECT_EQ(num_text(1e300).substr(0, 20), "10000000000000000525");
}

// Expected texts from Python: the product rounded half away from zero, the
// quotient written exactly with ROUND_HALF_EVEN.
TEST(FormcalcFixed, AgreesWithExactDecimalRounding) {
  // The rounding works on the product as a double: 2.675 * 100 comes out as exactly 267.5 and
  // rounds to 268, although 2.675 itself is stored slightly lower. With twenty decimals the stored
  // error of 0.1 becomes visible.
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.68"},
      {0.045, 2, "0.05"},
      {1234.5, 2, "1234.50"},
      {-2.5, 0, "-3"},
      {1e-07, 6, "0.000000"},
      {123456789.12345679, 5, "123456789.12346"},
      {0.1, 20, "0.10000000000000000555"},
      {1.0 / 3, 15, "0.333333333333333"},
      {8.345, 2, "8.35"},
      {1000000000000000.2, 1, "1000000000000000.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed(c.x, c.decimals), c.text) << c.x << " " << c.decimals;
}

// A plain number drops its fraction, so 12.999 is Twelve, while an amount is first rounded to
// cents and carries over to thirteen dollars. Groups of zeros are skipped, and one dollar or one
// cent takes the singular. Negative numbers, NaN, infinity and values from 1e12 up give an empty
// text; 999,999,999,999.995 reaches that limit only by rounding as an amount.
TEST(FormcalcWords, SpellsNumbersAndAmounts) {
  using quarn_js::formcalc::words::word_num;
  using quarn_js::formcalc::words::words_below_1000;
  const double nan = std::nan("");
  const struct {
    double x;
    bool amount;
    const char* text;
  } cases[] = {
      {0, false, "Zero"},
      {100, false, "One Hundred"},
      {105, false, "One Hundred Five"},
      {1'000'001, false, "One Million One"},
      {1'000'005'000, false, "One Billion Five Thousand"},
      {999'999'999'999, false,
       "Nine Hundred Ninety-Nine Billion Nine Hundred Ninety-Nine Million Nine Hundred Ninety-Nine Thousand "
       "Nine "
       "Hundred Ninety-Nine"},
      {1234.56, false, "One Thousand Two Hundred Thirty-Four"},
      {1234.56, true, "One Thousand Two Hundred Thirty-Four Dollars And 56 Cents"},
      {1, true, "One Dollar And 00 Cents"},
      {0.01, true, "Zero Dollars And 01 Cent"},
      {12.999, false, "Twelve"},
      {12.999, true, "Thirteen Dollars And 00 Cents"},
      {-0.0, false, "Zero"},
      {1e12, false, ""},
      {999'999'999'999.995, true, ""},
      {-1, true, ""},
      {nan, false, ""},
      {std::numeric_limits<double>::infinity(), false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(word_num(c.x, c.amount), c.text) << c.x << " " << c.amount;
  // Zero alone is spelled out, although a zero group inside a larger number is left out.
  EXPECT_EQ(words_below_1000(0), "Zero");
  EXPECT_EQ(words_below_1000(90), "Ninety");
  EXPECT_EQ(words_below_1000(999), "Nine Hundred Ninety-Nine");
  EXPECT_EQ(words_below_1000(13), "Thirteen");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
