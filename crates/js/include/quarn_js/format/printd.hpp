#pragma once
// util.printd: a date written through a format of y, m, d, H, h, M, s and t
// runs. The script binding chooses the format from the first argument,
// reads the seven Date methods of the second and hands the plain values to
// these functions.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quarn_js/format.hpp"
#include "quarn_js/format/error.hpp"

namespace quarn_js::format {

// "util.printd needs a Date": the second argument is not an object, or one
// of the seven methods is missing or not callable.
inline constexpr std::string_view kPrintdNeedsDate = "util.printd needs a Date";
// A Date method returned NaN.
inline constexpr std::string_view kInvalidDate = "invalid date";

// The seven values a Date answers, as getFullYear, getMonth (0 for
// January), getDate, getDay (0 for Sunday), getHours, getMinutes and
// getSeconds return them.
struct PrintdDate {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t date = 1;
  std::int64_t day = 0;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
};

// The format a number as first argument selects: 0 the PDF date form, 1 the
// dotted form, anything else the American form. NaN counts as 0.
std::string_view printd_format(double selector);

// The seven method results, in the order above, after ToNumber: truncated
// toward zero (saturating); a NaN among them is an "invalid date"
// TypeError, whatever the format uses.
std::expected<PrintdDate, UtilError> printd_date(const std::array<double, 7>& values);

// The date written through `format` with the names of the calling thread
// (printd_names).
std::string printd(std::string_view format, const PrintdDate& date);
std::string printd(std::string_view format, const PrintdDate& date, const DateNames& names);

}  // namespace quarn_js::format
