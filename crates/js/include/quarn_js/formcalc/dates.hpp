#pragma once
// The calendar of the FormCalc date functions: day numbers (1900-01-01 is
// day 1, earlier days are zero or negative), calendar dates and date
// pictures. Proleptic Gregorian throughout, no time zone, English names.
// util.scand shares the month lengths.
//
// A date picture is a text in which runs of one pattern letter stand for
// fields ("D", "M", "Y" in either case, a run joining both cases; "E" in
// upper case, and only when writing) and every other character stands for
// itself. There is no quoting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_js::formcalc::dates {

struct Civil {
  std::int64_t year = 0;  // year 0 exists
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  bool operator==(const Civil&) const = default;
};

// The days of `month` (1 to 12) of `year` in the proleptic Gregorian
// calendar; 31 for a month outside 1 to 12.
std::uint32_t days_in(std::int32_t year, std::uint32_t month);

// The calendar date of any 64-bit day number.
Civil civil_from_days(std::int64_t day);

// The day number of a date, exact for any year; none when the date does not
// exist (month 13, February 30, day 0) or the number does not fit 64 bits.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);

// The date a text holds by a picture: fields read in picture order, literal
// characters matched exactly, the rest of the text ignored. A year is needed;
// month and day default to 1. None when the text does not match or the date
// does not exist (or its year lies outside -200,000 to 200,000).
std::optional<Civil> parse_date(std::string_view text, std::string_view picture);

// A valid date written by a picture ("MMMM D, YYYY" gives "January 5, 2024").
std::string format_date(const Civil& date, std::string_view picture);

}  // namespace quarn_js::formcalc::dates
