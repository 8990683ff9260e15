#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "quarn_js/formcalc/value.hpp"

namespace {

using namespace quarn_js::formcalc::value;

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
  EXPECT_EQ(big.size(), 301u + 21u);
  EXPECT_EQ(big.substr(301), ".00000000000000000000");
}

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
  for (const auto& c : cases) EXPECT_EQ(parse_num(c.text), c.want) << '"' << c.text << '"';
}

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

}  // namespace
