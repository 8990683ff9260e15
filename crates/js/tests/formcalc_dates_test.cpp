// The FormCalc calendar: day numbers, date pictures and month lengths.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "quarn_js/formcalc/dates.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::formcalc::dates;

// Day numbers from Python: date(y, m, d).toordinal() - 693595, and the
// weekday from strftime("%a").
TEST(FormcalcDates, DayNumbersAgreeWithPythonDates) {
  // The two days of October 1582 are 11 numbers apart, so the Gregorian rules are applied
  // backwards with no gap for the calendar change. Days 59 and 60 show that 1900 has no 29
  // February.
  const struct {
    std::int64_t day;
    Civil date;
    const char* weekday;
  } cases[] = {
      {-693594, {1, 1, 1}, "Mon"},      {-693230, {1, 12, 31}, "Mon"},  {-115870, {1582, 10, 4}, "Mon"},
      {-115859, {1582, 10, 15}, "Fri"}, {59, {1900, 2, 28}, "Wed"},     {60, {1900, 3, 1}, "Thu"},
      {36584, {2000, 2, 29}, "Tue"},    {36890, {2000, 12, 31}, "Sun"}, {2958464, {9999, 12, 31}, "Fri"},
      {25568, {1970, 1, 1}, "Thu"},     {45295, {2024, 1, 5}, "Fri"},   {45000, {2023, 3, 16}, "Thu"},
      {1, {1900, 1, 1}, "Mon"},         {0, {1899, 12, 31}, "Sun"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil_from_days(c.day), c.date) << c.day;
    EXPECT_EQ(days_from_civil(c.date.year, c.date.month, c.date.day), c.day) << c.day;
    // Civil holds no weekday, so format_date has to work it out from the date.
    EXPECT_EQ(format_date(c.date, "EEE"), c.weekday) << c.day;
  }
  EXPECT_EQ(civil_from_days(-693595), (Civil{0, 12, 31}));
}

// Every day from 0001-01-01 to 9999-12-31 follows the one before it and
// reads back to its number.
TEST(FormcalcDates, EveryDayOfYearsOneToNineThousandRoundTrips) {
  // Starts on the last day of year 0, so that the first step of the loop is already a change of
  // year.
  Civil prev = civil_from_days(-693595);
  for (std::int64_t n = -693594; n <= 2958464; ++n) {
    const Civil d = civil_from_days(n);
    const bool next_day = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    // days_in takes a 32-bit year; the cast loses nothing because the years here stay between 0
    // and 9999.
    const bool next_month = d.year == prev.year && d.month == prev.month + 1 && d.day == 1 &&
                            prev.day == days_in(static_cast<std::int32_t>(prev.year), prev.month);
    const bool next_year =
        d.year == prev.year + 1 && d.month == 1 && d.day == 1 && prev.month == 12 && prev.day == 31;
    // Stops at the first bad day; otherwise one mistake could be reported for millions of the
    // 3,652,059 days.
    ASSERT_TRUE(next_day || next_month || next_year) << n;
    ASSERT_EQ(days_from_civil(d.year, d.month, d.day), n) << n;
    prev = d;
  }
  EXPECT_EQ(prev, (Civil{9999, 12, 31}));
}

TEST(FormcalcDates, ExtremeDayNumbers) {
  // The conversion must not overflow while it shifts the day number to its own starting point, and
  // the way back must reach the same number exactly.
  for (std::int64_t n : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                         std::int64_t{-1'000'000'000'000}}) {
    const Civil d = civil_from_days(n);
    EXPECT_GE(d.month, 1u);
    EXPECT_LE(d.month, 12u);
    EXPECT_EQ(days_from_civil(d.year, d.month, d.day), n) << n;
  }
  EXPECT_EQ(days_from_civil(2023, 2, 29), std::nullopt);
  EXPECT_EQ(days_from_civil(2024, 13, 1), std::nullopt);
  EXPECT_EQ(days_from_civil(2024, 1, 0), std::nullopt);
  // The year itself fits in 64 bits but its count of days does not, so the result is empty instead
  // of wrapped.
  EXPECT_EQ(days_from_civil(std::numeric_limits<std::int64_t>::max(), 1, 1), std::nullopt);
}

TEST(FormcalcDates, ParseDate) {
  // The picture must be used up, but text left after it is ignored, as in "2024-01-15T10:00". A
  // missing month or day becomes 1, while a missing year fails. A field given twice keeps the
  // later value, so the last MM turns May into July. Years end at 200000, and a year with too many
  // digits to hold is refused.
  const struct {
    const char* text;
    const char* picture;
    std::optional<Civil> date;
  } cases[] = {
      {"2024-1-5", "YYYY-MM-DD", Civil{2024, 1, 5}},
      {"20240115", "YYYYMMDD", Civil{2024, 1, 15}},
      {"2024-01-15T10:00", "YYYY-MM-DD", Civil{2024, 1, 15}},
      {"  2024-01-15  ", "YYYY-MM-DD", Civil{2024, 1, 15}},
      {"15/01/24", "DD/MM/YY", Civil{2024, 1, 15}},
      {"15/01/49", "DD/MM/YY", Civil{2049, 1, 15}},
      {"15/01/50", "DD/MM/YY", Civil{1950, 1, 15}},
      {"7", "Y", Civil{2007, 1, 1}},
      {"jan 5, 2024", "MMM D, YYYY", Civil{2024, 1, 5}},
      {"JANUARY 5, 2024", "MMM D, YYYY", Civil{2024, 1, 5}},
      {"June 5, 2024", "MMMM D, YYYY", Civil{2024, 6, 5}},
      {"Sept 5, 2024", "MMM D, YYYY", std::nullopt},
      {"2023-02-29", "YYYY-MM-DD", std::nullopt},
      {"2024-02-29", "YYYY-MM-DD", Civil{2024, 2, 29}},
      {"2024-13-01", "YYYY-MM-DD", std::nullopt},
      {"2024-00-10", "YYYY-MM-DD", std::nullopt},
      {"01-15", "MM-DD", std::nullopt},
      {"2024-01-15", "yyyy-mm-dd", Civil{2024, 1, 15}},
      {"2024-01-15", "YyyY-mM-Dd", Civil{2024, 1, 15}},
      {"2024/01/15", "YYYY-MM-DD", std::nullopt},
      {"2024", "", std::nullopt},
      {"", "YYYY", std::nullopt},
      {"2024-01", "YYYY-MM-DD", std::nullopt},
      {"2024-05-06", "YYYY-MM-DD-MM", std::nullopt},
      {"2024-05-06-07", "YYYY-MM-DD-MM", Civil{2024, 7, 6}},
      {"200001", "YYYYYY", std::nullopt},
      {"200000", "YYYYYY", Civil{200000, 1, 1}},
      {"99999999999999999999", "YYYYYYYYYYYYYYYYYYYY", std::nullopt},
      {"E2024", "EYYYY", Civil{2024, 1, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_date(c.text, c.picture), c.date) << c.text << " / " << c.picture;
}

TEST(FormcalcDates, FormatDate) {
  const Civil d{2024, 1, 5};
  // E and EE give the weekday as a number with Sunday as 1, so Friday is 6. D, M and Y work in
  // either case but E only as a capital, which is why "today" becomes "to5a24" and "eee" stays.
  // The sign counts toward the four places of "-005", and YY wraps a negative year: -5 + 100 is
  // 95.
  const struct {
    Civil date;
    const char* picture;
    const char* text;
  } cases[] = {
      {d, "D/M/YY", "5/1/24"},
      {d, "EEE DD.MM.YYYY", "Fri 05.01.2024"},
      {d, "E", "6"},
      {d, "EE", "6"},
      {d, "EEEE, MMMM D, YYYY", "Friday, January 5, 2024"},
      {d, "MMMM D, YYYY", "January 5, 2024"},
      {d, "MMM", "Jan"},
      {d, "MMMMMM", "January"},
      {d, "DDDD", "05"},
      {d, "eee yyyy", "eee 2024"},
      {d, "on D.", "on 5."},
      {d, "today", "to5a24"},
      {{5, 3, 1}, "YYYY", "0005"},
      {{-5, 3, 1}, "YYYY", "-005"},
      {{-5, 3, 1}, "YY", "95"},
      {{12345, 3, 1}, "YYY", "12345"},
      {{2000, 12, 31}, "M/D/YY", "12/31/00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_date(c.date, c.picture), c.text) << c.picture;
}

TEST(FormcalcDates, MonthLengths) {
  // Months 0 and 13 give 31 instead of failing, so the result does not show that a month is valid.
  // The leap rule holds for negative years too: -4 and -400 are leap years, -100 is not.
  const struct {
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t days;
  } cases[] = {
      {1900, 2, 28}, {2023, 2, 28},  {2000, 2, 29}, {2024, 2, 29}, {2024, 13, 31}, {2024, 0, 31},
      {2024, 4, 30}, {2024, 12, 31}, {-4, 2, 29},   {-100, 2, 28}, {-400, 2, 29},  {2147483647, 2, 28},
  };
  for (const auto& c : cases) EXPECT_EQ(days_in(c.year, c.month), c.days) << c.year << "-" << c.month;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
