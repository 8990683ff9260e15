#pragma once
// Native number, percent, special, mask, date and time formats of form
// fields: reading numbers and dates out of typed text, showing values
// through a format, and the keystroke and range checks.
//
// The month and day names the date functions print and parse are 12
// months, 12 short months, 7 days and 7 short days (Sunday first). The UI
// thread rewrites them when the date language changes; script threads read
// them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "quarn_forms/af/actions.hpp"

namespace quarn_forms::af::format {

inline constexpr std::size_t kDateNameCount = 38;
using DateNameList = std::array<std::string, kDateNameCount>;

struct DateNames {
  std::shared_mutex lock;
  DateNameList names;
};

// Starts with the English names.
extern DateNames DATE_NAMES;

// The built-in English names, for callers that show dates independently of
// the current date language.
const DateNameList& english_date_names();
// Replaces all names at once.
void set_date_names(const DateNameList& names);
// A copy of the current names.
DateNameList date_names();

// --- numbers and masks ---

std::optional<double> make_number(std::string_view text);
// The magnitude of `value` rounded to `decimals` places (halves away from
// zero) and written in separator style `separator`, without a sign.
std::string number_text(double value, std::uint8_t decimals, std::uint8_t separator);
std::optional<std::string> apply_mask(std::string_view mask, std::string_view text);

// The value as the field shows it.
std::string format_value_in(const Format& format, std::string_view value, const DateNameList& names);
std::string format_value(const Format& format, std::string_view value);

// "The value entered does not match the format of the field [ {} ]"
std::string mismatch_message(std::string_view field);
// "Invalid date/time: please ensure that the date/time exists. Field [ {} ]
// should match format {}"
std::string date_message(std::string_view field, std::string_view format);

// The text to store for what was typed into field `field`, or the message
// that refuses it.
std::expected<std::string, std::string> keystroke(const Format& format, std::string_view field,
                                                  std::string_view text);
// The message when the value breaks the range; text that is not a number
// passes.
std::optional<std::string> validate(const Validate& validation, std::string_view text);

// --- dates ---

struct FormDate {
  std::int32_t year = 2000;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  bool operator==(const FormDate&) const = default;
};

// One part of a date format while a date is read.
struct Part {
  // 'y', 'm', 'd', 'H', 'M', 's', or '#' for a literal number.
  char kind = '#';
  // The fixed number of digits, 0 for none.
  std::size_t width = 0;
  // The number of a literal part.
  std::uint32_t value = 0;
  // The next field follows with no separator.
  bool adjacent = false;
  bool operator==(const Part&) const = default;
};

// The caseless form every name comparison uses.
std::string fold(char32_t c);
std::string folded(std::string_view text);

// The text with every month or weekday name recognised under `names` or in
// English replaced by the English full name.
std::string english_names(std::string_view text, std::string_view format, const DateNameList& names);
// The reader proper, on a text whose names are already English.
std::optional<FormDate> read_date(std::string_view text, std::string_view format, const DateNameList& names);
// Reads with the current names.
std::optional<FormDate> parse_date(std::string_view text, std::string_view format);

std::string format_date_in(const FormDate& date, std::string_view format, const DateNameList& names);
std::string format_date(const FormDate& date, std::string_view format);

}  // namespace quarn_forms::af::format
