/*
 * Checks how printd writes a date, by numeric selector and by format text, and how printd_date
 * turns seven doubles into the integer date that printd takes. The table tests pass the English
 * names explicitly, so they do not depend on the names installed for the process. The last test
 * installs Russian names and calls the form without a names argument; its fixture puts the English
 * ones back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "format_support.hpp"
#include "quarn_js/format/printd.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::format;
using quarn_js_test::DateNamesTest;

// 31 January 2024, a Wednesday, 23:59:59.
constexpr PrintdDate kLate{2024, 0, 31, 3, 23, 59, 59};

// Month 0 is January: months count from zero here, while the day counts from one.
PrintdDate at(std::int64_t year, std::int64_t hours, std::int64_t minutes) {
  return {year, 0, 31, 3, hours, minutes, 0};
}

TEST(Printd, NumericSelectors) {
  const double inf = std::numeric_limits<double>::infinity();
  // The selector is cut toward zero, so 1.9 picks 1 and both -0.5 and NaN pick 0. What is neither
  // 0 nor 1 falls to the last format. 4294967296 is 2^32, which would turn into 0 if it were
  // wrapped to 32 bits.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "D:20240131235959"},
      {1, "2024.01.31 23:59:59"},
      {2, "1/31/24 11:59:59 pm"},
      {1.9, "2024.01.31 23:59:59"},
      {-0.5, "D:20240131235959"},
      {-1, "1/31/24 11:59:59 pm"},
      {inf, "1/31/24 11:59:59 pm"},
      {-inf, "1/31/24 11:59:59 pm"},
      {std::nan(""), "D:20240131235959"},
      {4294967296.0, "1/31/24 11:59:59 pm"},
  };
  for (const auto& [selector, expected] : cases)
    EXPECT_EQ(printd(printd_format(selector), kLate, english_date_names()), expected) << selector;
}

TEST(Printd, FormatTexts) {
  const struct {
    std::string format;
    PrintdDate date;
    std::string expected;
  } cases[] = {
      {"dddd, d mmmm yyyy", kLate, "Wednesday, 31 January 2024"},
      {"ddd mmm dd", kLate, "Wed Jan 31"},
      {"mmmmm", kLate, "January"},
      {"0", kLate, "0"},
      {"yyyy", at(5, 0, 0), "0005"},
      {"yyyyyy", at(-5, 0, 0), "-005"},
      {"yy", at(2005, 0, 0), "05"},
      {"yyy", at(2005, 0, 0), "05"},
      {"h:MM tt", at(2024, 0, 5), "12:05 am"},
      {"h:MM tt", at(2024, 12, 0), "12:00 pm"},
      {"hh t", at(2024, 13, 0), "01 p"},
      {"HHH:MMM:sss ttt", {2024, 0, 1, 1, 7, 8, 9}, "07:08:09 am"},
      {"H:M:s", {2024, 0, 1, 1, 7, 8, 9}, "7:8:9"},
      {"m/d", {2024, 8, 5, 4, 0, 0, 0}, "9/5"},
      {"mm/dd", {2024, 8, 5, 4, 0, 0, 0}, "09/05"},
      {"\\d\\d", kLate, "dd"},
      {"d\\", kLate, "31\\"},
      {"\\\\", kLate, "\\"},
      {"\\ябв", kLate, "ябв"},
      {"Week d", kLate, "Week 31"},
      // Names count round their lists.
      {"mmm ddd", {2024, 13, 1, -1, 0, 0, 0}, "Feb Sat"},
      {"mmm ddd", {2024, -1, 1, 8, 0, 0, 0}, "Dec Mon"},
  };
  // Month 13 is 13 - 12 = 1, February, and weekday -1 is -1 + 7 = 6, Saturday.
  for (const auto& c : cases)
    EXPECT_EQ(printd(c.format, c.date, english_date_names()), c.expected) << c.format;
}

TEST(Printd, DateValues) {
  auto date = printd_date({2024, 0, 31, 3, 23, 59.9, -0.5});
  ASSERT_TRUE(date);
  EXPECT_EQ(date->minutes, 59);
  EXPECT_EQ(date->seconds, 0);
  // Converting an out-of-range double to an integer is undefined in C++, so the year has to be
  // clamped first.
  EXPECT_EQ(printd_date({1e300, 0, 1, 0, 0, 0, 0})->year, std::numeric_limits<std::int64_t>::max());
  // One NaN fails the whole date, whatever the format would use.
  auto invalid = printd_date({2024, 0, 31, 3, 23, 59, std::nan("")});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind(), UtilErrorKind::TypeError);
  EXPECT_EQ(invalid.error().message(), "invalid date");
}

TEST_F(DateNamesTest, PrintdNamesFollowTheFormLanguageUnlessEnglishIsForced) {
  quarn_js_test::use_russian_names();
  EXPECT_EQ(printd("mmm mmmm ddd dddd", kLate), "янв. январь ср среда");
  EXPECT_EQ(with_english_printd([] { return printd("mmm", kLate); }), "Jan");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
