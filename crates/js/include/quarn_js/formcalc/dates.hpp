#pragma once
// The calendar of the FormCalc date functions, which util.scand shares for
// month lengths.

#include <cstdint>

namespace quarn_js::formcalc::dates {

// The days of `month` (1 to 12) of `year` in the proleptic Gregorian
// calendar; 31 for a month outside 1 to 12.
std::uint32_t days_in(std::int32_t year, std::uint32_t month);

}  // namespace quarn_js::formcalc::dates
