#pragma once
// Dates written into documents and shown by the program: a small pattern
// language (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, backslash escapes)
// in English or Russian.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_engine::dates {

struct DateLanguage {
  std::string_view code;
  std::string_view name;
  std::array<std::string_view, 12> months;
  std::array<std::string_view, 12> short_months;
  std::array<std::string_view, 7> days;
  std::array<std::string_view, 7> short_days;
  std::optional<std::array<std::string_view, 12>> genitive_months;
};

extern const std::array<DateLanguage, 2> DATE_LANGUAGES;

inline constexpr std::string_view kDefaultFormat = "m/d/yyyy";
inline constexpr std::size_t kMaxFormatChars = 64;

struct CalendarDay {
  std::int64_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  bool operator==(const CalendarDay&) const = default;
};

struct Run {
  std::size_t count = 0;
  char32_t ch = 0;
  bool escaped = false;
  bool operator==(const Run&) const = default;
};

std::vector<Run> runs(std::string_view format);
// The trimmed format, or the sentence saying what is wrong with it.
std::expected<std::string, std::string> check_date_format(std::string_view format);
std::string format_day(std::string_view format, const CalendarDay& day, const DateLanguage& language);
const DateLanguage* date_language(std::string_view code);
// The characters of `text` the Fill & Sign text encoding can't write, each
// once, in order of first appearance.
std::string unwritable(std::string_view text);
// Puts the language's month and day names into the stores form scripts read.
void use_form_date_language(std::string_view code);

// The calendar day of (seconds since 1970 + offset), read back from its PDF
// date text; 1970-01-01 when that can't be read.
CalendarDay day_of(std::int64_t local_seconds);

}  // namespace quarn_engine::dates
