/*
 * Writes a date through a picture such as "yyyy.mm.dd". A numeric selector can first be turned
 * into one of three fixed pictures, and seven script numbers become the integer date that the
 * formatter takes. The formatter then walks the picture by runs of the same letter, where the
 * run's length picks the form, and copies other characters as they are.
 */
#include "quarn_js/format/printd.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace quarn_js::format {

namespace {

bool code(char c) {
  return c == 'y' || c == 'm' || c == 'd' || c == 'H' || c == 'h' || c == 'M' || c == 's' || c == 't';
}

// The caller must rule out NaN first, as it passes both comparisons and the cast would be
// undefined. Exactly -2^63 fits, hence the strict lower test.
std::int64_t saturate_i64(double v) {
  // 2^63 is exactly representable; everything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(v));
}

// Entry `v` of a list of `n`, counting round the list for values outside it.
std::size_t wrap(std::int64_t v, std::int64_t n) {
  // The remainder keeps the sign of `v`: month -1 of 12 gives -1, moved up to 11, so it names
  // December.
  std::int64_t r = v % n;
  if (r < 0) r += n;
  return static_cast<std::size_t>(r);
}

void number(std::string& out, std::int64_t v, bool two) {
  if (two)
    fmt::format_to(std::back_inserter(out), "{:02}", v);
  else
    fmt::format_to(std::back_inserter(out), "{}", v);
}

}  // namespace

std::string_view printd_format(double selector) {
  // The selector is cut toward zero, so 0.9 and -0.5 both mean 0, as NaN does. The limits are
  // tested first because casting a double outside the int32 range is undefined.
  std::int32_t form = 0;
  if (std::isnan(selector))
    form = 0;
  else if (selector >= 2147483647.0)
    form = std::numeric_limits<std::int32_t>::max();
  else if (selector <= -2147483648.0)
    form = std::numeric_limits<std::int32_t>::min();
  else
    form = static_cast<std::int32_t>(std::trunc(selector));
  if (form == 0) return "D:yyyymmddHHMMss";
  if (form == 1) return "yyyy.mm.dd HH:MM:ss";
  return "m/d/yy h:MM:ss tt";
}

std::expected<PrintdDate, UtilError> printd_date(const std::array<double, 7>& values) {
  std::array<std::int64_t, 7> v{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // One NaN fails the whole date; infinities pass and saturate.
    if (std::isnan(values[i])) return std::unexpected(UtilError::type_error(std::string(kInvalidDate)));
    v[i] = saturate_i64(values[i]);
  }
  return PrintdDate{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

std::string printd(std::string_view format, const PrintdDate& date) {
  return printd(format, date, printd_names());
}

std::string printd(std::string_view format, const PrintdDate& date, const DateNames& names) {
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\\') {
      // The next character, whole (it may take several bytes), or the
      // backslash itself at the end.
      if (i + 1 == format.size()) {
        out += '\\';
        ++i;
        continue;
      }
      std::size_t j = i + 2;
      while (j < format.size() && (static_cast<unsigned char>(format[j]) & 0xC0) == 0x80) ++j;
      out.append(format.substr(i + 1, j - i - 1));
      i = j;
      continue;
    }
    if (!code(c)) {
      out += c;
      ++i;
      continue;
    }
    // A field is the whole run of one letter, so "mmdd" is two fields and "mmmm" is one.
    std::size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    const std::size_t run = j - i;
    i = j;
    switch (c) {
      case 'y':
        // One to three letters give two digits, 2007 as "07"; four or more give the full year,
        // padded to four.
        if (run <= 3)
          fmt::format_to(std::back_inserter(out), "{:02}", date.year % 100);
        else
          fmt::format_to(std::back_inserter(out), "{:04}", date.year);
        break;
      case 'm':
        if (run <= 2)
          // Saturated values stay representable: the month number adds one
          // only below the top.
          number(out, date.month == std::numeric_limits<std::int64_t>::max() ? date.month : date.month + 1,
                 run == 2);
        else
          out += run == 3 ? names.short_months[wrap(date.month, 12)] : names.months[wrap(date.month, 12)];
        break;
      case 'd':
        // Short runs print the day of the month, longer ones the weekday's name, which comes from
        // a separate value and is not checked against the date.
        if (run <= 2)
          number(out, date.date, run == 2);
        else
          out += run == 3 ? names.short_days[wrap(date.day, 7)] : names.days[wrap(date.day, 7)];
        break;
      case 'H':
        number(out, date.hours, run >= 2);
        break;
      case 'h': {
        // Hours 0 and 12 both read as 12, and 13 reads as 1.
        const std::int64_t h = date.hours % 12;
        number(out, h == 0 ? 12 : h, run >= 2);
        break;
      }
      case 'M':
        number(out, date.minutes, run >= 2);
        break;
      case 's':
        number(out, date.seconds, run >= 2);
        break;
      case 't':
        if (run == 1)
          out += date.hours < 12 ? "a" : "p";
        else
          out += date.hours < 12 ? "am" : "pm";
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace quarn_js::format
