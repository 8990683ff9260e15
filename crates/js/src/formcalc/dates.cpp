/*
 * Converts between day numbers, Gregorian calendar dates and text laid out by a picture. Day 0 is
 * 1899-12-31, so day 1 is 1900-01-01, and civil_from_days and days_from_civil are inverses over
 * valid dates. Both split off whole 400-year cycles first, which keeps the calendar arithmetic
 * small for far years. parse_date and format_date walk a picture in runs of the same letter, and
 * share pattern_letter to tell fields from literal characters. The functions keep no state between
 * calls.
 */
#include "quarn_js/formcalc/dates.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "quarn_js/formcalc/value.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::formcalc::dates {

namespace {

namespace utf8 = quarn_platform::utf8;

// Days from 0001-01-01 (as 1) to 1899-12-31 (day 0).
constexpr std::int64_t kOrdinalOfDayZero = 693'595;
// 400 * 365 days plus 97 leap days.
constexpr std::int64_t kCycleDays = 146'097;  // one 400-year cycle

// Indexed by month - 1. The first three letters of each name double as its short form in both
// parsing and writing.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

char32_t fold(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

// The pattern letter a picture character belongs to when parsing (D, M, Y
// in either case) or writing (also an upper-case E), else 0.
char32_t pattern_letter(char32_t c, bool writing) {
  // Upper-case E stands for the weekday when writing. When parsing it is an ordinary literal,
  // since a weekday adds nothing to a date.
  if (writing && c == U'E') return U'E';
  const char32_t f = fold(c);
  if (f == U'd' || f == U'm' || f == U'y') return f - U'a' + U'A';
  return 0;
}

// Does the text at `pos` begin with `name` (ASCII case ignored)?
bool starts_with_name(const std::u32string& text, std::size_t pos, std::string_view name) {
  // The caller must keep pos within the text, or this subtraction would wrap and let the loop read
  // past the end.
  if (text.size() - pos < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (fold(text[pos + i]) != fold(static_cast<char32_t>(name[i]))) return false;
  return true;
}

// 0 = Sunday.
std::uint32_t weekday(const Civil& d) {
  const auto n = days_from_civil(d.year, d.month, d.day);
  if (!n) return 0;
  // Day 0 was a Sunday, so the remainder is the weekday itself. C++ gives a negative remainder for
  // earlier days, hence the correction: day -1 becomes 6, a Saturday.
  std::int64_t w = *n % 7;
  if (w < 0) w += 7;
  return static_cast<std::uint32_t>(w);
}

}  // namespace

// Months outside 1..12 also get 31, so callers check the month themselves.
std::uint32_t days_in(std::int32_t year, std::uint32_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2: {
      // The leap test works on the year within its cycle: 1900 leaves 300, a multiple of 100, and
      // has 28 days; 2000 leaves 0 and has 29.
      const std::int32_t y = year % 400;
      return ((y % 4 == 0 && y % 100 != 0) || y == 0) ? 29 : 28;
    }
    default:
      return 31;
  }
}

Civil civil_from_days(std::int64_t day) {
  // Widened to 128 bits because adding the offset to a day near the 64-bit limit would overflow.
  const __int128 t = static_cast<__int128>(day) + kOrdinalOfDayZero;
  __int128 q = t / kCycleDays;
  __int128 r = t - q * kCycleDays;
  // Division truncates towards zero, so earlier dates need this step to bring r into 0..146096.
  if (r < 0) {
    r += kCycleDays;
    --q;
  }
  // r counts days from 0000-12-31 (r = 0); z counts them from 0000-03-01,
  // the start of the shifted year that puts February last.
  const std::int64_t z = static_cast<std::int64_t>(r) + 305;
  const std::int64_t era = z / kCycleDays;
  const std::int64_t doe = z - era * kCycleDays;
  // The corrections remove the leap days so that dividing by 365 gives a year of 0..399. Day 0 has
  // doe 109512, which gives (109512 - 75 + 2 - 0) / 365 = 299.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March repeat in groups of five with 153 days, so integer division finds
  // the month. mp is 0 for March and 11 for February.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the shifted year, so they belong to the next calendar year.
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return Civil{static_cast<std::int64_t>(q * 400 + y), m, d};
}

std::optional<std::int64_t> days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  std::int64_t cycles = year / 400;
  std::int64_t y = year % 400;
  if (y < 0) {
    y += 400;
    --cycles;
  }
  // Uses the year reduced to 0..399, so the narrowing cast holds for any input year.
  if (day > days_in(static_cast<std::int32_t>(y), month)) return std::nullopt;
  // Days from 0000-03-01 within the cycle, then from 0001-01-01 as 1.
  const std::int64_t ys = month <= 2 ? y - 1 : y;  // -1 .. 399
  // The shifted year is -1 for January and February of a cycle's year 0; era moves those into the
  // previous cycle so that yoe stays in 0..399.
  const std::int64_t era = ys < 0 ? -1 : 0;
  const std::int64_t yoe = ys - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t in_cycle = era * kCycleDays + doe - 305;  // 0000-12-31 is 0
  const __int128 n = static_cast<__int128>(cycles) * kCycleDays + in_cycle - kOrdinalOfDayZero;
  // A far year can give a day number beyond 64 bits, which is reported as no result rather than
  // wrapped.
  if (n > std::numeric_limits<std::int64_t>::max() || n < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<Civil> parse_date(std::string_view text_in, std::string_view picture_in) {
  if (picture_in.empty()) return std::nullopt;
  const std::u32string text = utf8::decode_lossy(value::trim(text_in));
  const std::u32string pic = utf8::decode_lossy(picture_in);
  std::size_t pos = 0;
  std::optional<std::int64_t> year, month, day;
  for (std::size_t i = 0; i < pic.size();) {
    const char32_t letter = pattern_letter(pic[i], false);
    if (letter == 0) {
      // Literals must match exactly, including case. Text left over once the picture ends is not
      // examined.
      if (pos >= text.size() || text[pos] != pic[i]) return std::nullopt;
      ++pos;
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < pic.size() && pattern_letter(pic[i], false) == letter) ++i, ++run;
    if (letter == U'M' && run >= 3) {
      std::optional<std::int64_t> found;
      for (std::size_t m = 0; m < kMonths.size() && !found; ++m) {
        // The full name is tried before the short one; otherwise "March" would use up three
        // letters and leave "ch" to break the next match.
        if (starts_with_name(text, pos, kMonths[m])) {
          found = static_cast<std::int64_t>(m + 1);
          pos += kMonths[m].size();
        } else if (starts_with_name(text, pos, kMonths[m].substr(0, 3))) {
          found = static_cast<std::int64_t>(m + 1);
          pos += 3;
        }
      }
      if (!found) return std::nullopt;
      month = found;
      continue;
    }
    // One or two letters read up to two digits, longer runs as many as they have letters. Fewer
    // digits are accepted, so "D" reads both 5 and 15.
    const std::size_t most = run <= 2 ? 2 : run;
    std::size_t taken = 0;
    std::uint64_t v = 0;
    bool overflow = false;
    while (taken < most && pos < text.size() && text[pos] >= U'0' && text[pos] <= U'9') {
      const auto d = static_cast<std::uint64_t>(text[pos] - U'0');
      // Tests before multiplying. After an overflow the digits are still consumed, but the value
      // is thrown away below.
      if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - d) / 10)
        overflow = true;
      v = v * 10 + d;
      ++pos;
      ++taken;
    }
    if (taken == 0 || overflow) return std::nullopt;
    auto value = static_cast<std::int64_t>(v);
    if (letter == U'D') {
      day = value;
    } else if (letter == U'M') {
      month = value;
    } else {
      // Short years pivot at 50: 49 is 2049 and 50 is 1950.
      if (run <= 2) value += value < 50 ? 2000 : 1900;
      year = value;
    }
  }
  if (!year) return std::nullopt;
  // A picture without a month or day means the first, so "2024" with "YYYY" is 2024-01-01. A year
  // is required.
  const std::int64_t m = month.value_or(1), d = day.value_or(1);
  if (*year < -200'000 || *year > 200'000 || m < 1 || m > 12) return std::nullopt;
  if (d < 1 || d > days_in(static_cast<std::int32_t>(*year), static_cast<std::uint32_t>(m)))
    return std::nullopt;
  return Civil{*year, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

std::string format_date(const Civil& date, std::string_view picture_in) {
  const std::u32string pic = utf8::decode_lossy(picture_in);
  std::string out;
  for (std::size_t i = 0; i < pic.size();) {
    const char32_t letter = pattern_letter(pic[i], true);
    if (letter == 0) {
      utf8::append(out, pic[i++]);
      continue;
    }
    std::size_t run = 0;
    while (i < pic.size() && pattern_letter(pic[i], true) == letter) ++i, ++run;
    // The remainder keeps the index inside the table even for a month outside 1..12.
    const std::string_view month_name = kMonths[(date.month - 1) % 12];
    switch (letter) {
      case U'D':
        out += run == 1 ? fmt::format("{}", date.day) : fmt::format("{:02}", date.day);
        break;
      case U'M':
        if (run == 1)
          out += fmt::format("{}", date.month);
        else if (run == 2)
          out += fmt::format("{:02}", date.month);
        else
          out += run == 3 ? month_name.substr(0, 3) : month_name;
        break;
      case U'Y':
        if (run <= 2) {
          std::int64_t y = date.year % 100;
          if (y < 0) y += 100;
          out += fmt::format("{:02}", y);
        } else {
          const bool negative = date.year < 0;
          // Negates in unsigned arithmetic, since the smallest 64-bit year has no positive
          // counterpart. A negative year is the sign and at least three digits, so -5 is written
          // "-005".
          const std::uint64_t magnitude =
              negative ? 0 - static_cast<std::uint64_t>(date.year) : static_cast<std::uint64_t>(date.year);
          if (negative)
            out += fmt::format("-{:03}", magnitude);
          else
            out += fmt::format("{:04}", magnitude);
        }
        break;
      default: {  // E
        const std::uint32_t w = weekday(date);
        // One or two letters write the weekday number from 1 for Sunday, three the short name, and
        // more the full name.
        if (run <= 2)
          out += fmt::format("{}", w + 1);
        else
          out += run == 3 ? kWeekdays[w].substr(0, 3) : kWeekdays[w];
        break;
      }
    }
  }
  return out;
}

}  // namespace quarn_js::formcalc::dates
