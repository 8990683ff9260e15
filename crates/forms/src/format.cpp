/*
 * Converts between what a user types into a form field and what is stored or shown. Typed text
 * passes through keystroke, which returns the text to keep or an error message, and validate then
 * judges a number against its bounds. For display, format_value_in takes the kept text and a
 * format and builds the visible string. Both directions share make_number, apply_mask and
 * parse_date, so they agree on what counts as readable input. The month and day names are
 * process-wide state behind a lock, and format_value takes a copy of them for each call.
 */
#include "quarn_forms/af/format.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

#include "af/common.hpp"
#include "text.hpp"

namespace quarn_forms::af::format {

namespace {

// Not constexpr: clang 16 cannot make std::string constants with g++ 12's
// library, and the fuzz builds use it.
const DateNameList kEnglish = {
    "January",   "February", "March",    "April",     "May",      "June",   "July",     "August",
    "September", "October",  "November", "December",  "Jan",      "Feb",    "Mar",      "Apr",
    "May",       "Jun",      "Jul",      "Aug",       "Sep",      "Oct",    "Nov",      "Dec",
    "Sunday",    "Monday",   "Tuesday",  "Wednesday", "Thursday", "Friday", "Saturday", "Sun",
    "Mon",       "Tue",      "Wed",      "Thu",       "Fri",      "Sat"};

// Integral values below 1e15 as integers, everything else in the shortest
// round-trip form; never an exponent, never "-0".
std::string plain_number(double value) {
  return quarn_forms::detail::plain_decimal(value);
}

// Indexed by the kind of a special format through special_mask, so the order of the entries
// matters. The last one also serves kinds above 3.
const char* const kSpecialMasks[] = {"99999", "99999-9999", "(999) 999-9999", "999-99-9999"};

}  // namespace

// Copied from kEnglish during static initialisation. Objects in one source file are constructed in
// order of definition, so kEnglish has to stay above this line.
DateNames DATE_NAMES{{}, kEnglish};

const DateNameList& english_date_names() {
  return kEnglish;
}

// Replaces the whole list under the exclusive lock, so a reader gets either the old names or the
// new ones and no mixture.
void set_date_names(const DateNameList& names) {
  std::unique_lock lock(DATE_NAMES.lock);
  DATE_NAMES.names = names;
}

// Returns a copy: a reference would outlive the shared lock and could be read while set_date_names
// writes.
DateNameList date_names() {
  std::shared_lock lock(DATE_NAMES.lock);
  return DATE_NAMES.names;
}

// --- numbers ---

std::optional<double> make_number(std::string_view text) {
  auto trimmed = quarn_forms::detail::trim(text);
  if (trimmed.empty()) return std::nullopt;
  std::u32string chars;
  for (char32_t c : quarn_forms::detail::chars(trimmed)) {
    // These characters are dropped wherever they stand, not just at the ends, so "$ 1 234" is read
    // as 1234. A percent sign doesn't scale: "12%" gives 12.
    if (quarn_forms::detail::is_white(c) || c == U'$' || c == U'%' || c == U'\'' || c == U'£' || c == U'¥' ||
        c == U'€')
      continue;
    chars.push_back(c);
  }
  // Accounting style: "(5)" means -5. This must be decided before the parentheses are stripped
  // below, and it needs both of them; "(5" is read as plain 5.
  bool negate = !chars.empty() && chars.front() == U'(' && chars.back() == U')';
  std::size_t from = 0;
  while (from < chars.size() && chars[from] == U'(') ++from;
  std::size_t to = chars.size();
  while (to > from && chars[to - 1] == U')') --to;
  chars = chars.substr(from, to - from);

  // Which of comma and point separates the decimals: the later of the two
  // when both occur (1.234,56 or 1,234.56); a lone comma unless exactly
  // three digits follow it (12,5 but 1,234).
  auto last_comma = chars.rfind(U',');
  auto last_point = chars.rfind(U'.');
  bool comma_is_decimal = false;
  if (last_comma != std::u32string::npos) {
    // The subtraction counts the characters after the last comma. "1,234" gives 5 - 1 - 1 = 3, so
    // the comma groups thousands; "12,5" gives 4 - 2 - 1 = 1, so it marks decimals.
    comma_is_decimal =
        last_point != std::u32string::npos ? last_point < last_comma : chars.size() - last_comma - 1 != 3;
  }
  std::u32string plain;
  for (char32_t c : chars) {
    // Grouping marks vanish and the decimal mark becomes a point, the one form passed to the
    // parser: "1.234,56" turns into "1234.56".
    if (comma_is_decimal) {
      if (c == U'.') continue;
      plain.push_back(c == U',' ? U'.' : c);
    } else if (c != U',') {
      plain.push_back(c);
    }
  }
  chars = std::move(plain);
  auto value = detail::decimal(quarn_forms::detail::utf8(chars), false);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return negate ? -*value : *value;
}

// Writes the magnitude only; callers add the sign themselves, because it has to go outside a
// currency symbol or become parentheses. For 1234.5 with 2 decimals and separator 2 the result is
// "1.234,50".
std::string number_text(double value, std::uint8_t decimals, std::uint8_t separator) {
  double x = std::fabs(value);
  double scale = std::pow(10.0, decimals);
  double product = x * scale;
  // Rounds halves away from zero before printing, as to_chars alone would turn 2.5 into "2" at
  // zero decimals where this gives "3". If scaling overflows to infinity, the value is printed
  // without this step.
  if (std::isfinite(product)) x = std::round(product) / scale;
  // Up to 309 whole digits and 255 decimals: more than the shared fixed
  // writer's buffer holds.
  std::array<char, 640> buffer;
  // At most 309 + 1 + 255 = 565 characters are written, which fits the 640, so the error code is
  // not consulted.
  auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, decimals);
  std::string fixed(buffer.data(), written.ptr);
  auto point = fixed.find('.');
  std::string whole = fixed.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : fixed.substr(point + 1);

  std::string thousands = ",";
  std::string decimal_sep = ".";
  // Any value not listed, 0 included, keeps the comma for thousands and the point for decimals.
  switch (separator) {
    case 1:
      thousands = "";
      break;
    case 2:
      thousands = ".";
      decimal_sep = ",";
      break;
    case 3:
      thousands = "";
      decimal_sep = ",";
      break;
    case 4:
      thousands = "'";
      break;
    default:
      break;
  }
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever a multiple of three digits remains. In "1234567" that is at i =
    // 1 (6 left) and i = 4 (3 left), giving 1,234,567; i > 0 keeps one from leading "123".
    if (i > 0 && (whole.size() - i) % 3 == 0) out += thousands;
    out += whole[i];
  }
  if (!fraction.empty()) out += decimal_sep + fraction;
  return out;
}

// Fills the mask from the letters and digits of the text and gives nothing if they don't fit
// exactly. With "(999) 999-9999", both "1234567890" and "123-456-7890" become "(123) 456-7890",
// since punctuation in the input is skipped.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view text) {
  auto value = quarn_forms::detail::chars(text);
  std::size_t cursor = 0;
  std::string out;
  for (char32_t m : quarn_forms::detail::chars(mask)) {
    // 9 takes a digit, A a letter, O and X either one. Other mask characters are copied to the
    // output without consuming input.
    if (m != U'9' && m != U'A' && m != U'O' && m != U'X') {
      quarn_forms::detail::append(out, m);
      continue;
    }
    while (cursor < value.size() && !detail::is_alnum(value[cursor])) ++cursor;
    if (cursor >= value.size()) return std::nullopt;
    char32_t c = value[cursor];
    bool fits = m == U'9' ? (c >= U'0' && c <= U'9') : m == U'A' ? detail::is_alpha(c) : detail::is_alnum(c);
    if (!fits) return std::nullopt;
    quarn_forms::detail::append(out, c);
    ++cursor;
  }
  // Leftover punctuation is ignored, but a leftover letter or digit means the text is too long for
  // the mask.
  for (; cursor < value.size(); ++cursor) {
    if (detail::is_alnum(value[cursor])) return std::nullopt;
  }
  return out;
}

namespace {

std::string_view special_mask(std::uint8_t kind) {
  return kSpecialMasks[kind > 3 ? 3 : kind];
}

}  // namespace

// Text that can't be read in the given format comes back unchanged, so a user sees the stored
// value rather than an empty field.
std::string format_value_in(const Format& format, std::string_view value, const DateNameList& names) {
  if (value.empty()) return {};
  std::string unchanged(value);
  if (auto n = std::get_if<Format::Number>(&format.value)) {
    auto number = make_number(value);
    if (!number) return unchanged;
    std::string s = number_text(*number, n->decimals, n->separator);
    if (!n->currency.empty()) s = n->currency_first ? n->currency + s : s + n->currency;
    // Applied after the currency, so the sign or the parentheses enclose it: -5 with a leading "$"
    // and 2 decimals shows as "-$5.00" or "($5.00)".
    if (*number < 0) s = (n->negative == 2 || n->negative == 3) ? "(" + s + ")" : "-" + s;
    return s;
  }
  if (auto p = std::get_if<Format::Percent>(&format.value)) {
    auto number = make_number(value);
    if (!number) return unchanged;
    // The stored value is a fraction: 0.25 with no decimals is shown as "25%".
    std::string s = number_text(*number * 100, p->decimals, p->separator);
    if (*number < 0) s = "-" + s;
    return s + "%";
  }
  const std::string* date_format = nullptr;
  if (auto d = std::get_if<Format::Date>(&format.value)) date_format = &d->format;
  if (auto t = std::get_if<Format::Time>(&format.value)) date_format = &t->format;
  if (date_format) {
    auto date = parse_date(value, *date_format);
    return date ? format_date_in(*date, *date_format, names) : unchanged;
  }
  if (auto s = std::get_if<Format::Special>(&format.value))
    return apply_mask(special_mask(s->kind), value).value_or(unchanged);
  if (auto m = std::get_if<Format::Mask>(&format.value))
    return apply_mask(m->mask, value).value_or(unchanged);
  return unchanged;
}

std::string format_value(const Format& format, std::string_view value) {
  return format_value_in(format, value, date_names());
}

std::string mismatch_message(std::string_view field) {
  return fmt::format("The value entered does not match the format of the field [ {} ]", field);
}

std::string date_message(std::string_view field, std::string_view format) {
  return fmt::format(
      "Invalid date/time: please ensure that the date/time exists. Field [ {} ] should match format {}",
      field, format);
}

// Success carries the text to store, failure the message to show. Blank input is accepted as
// empty, which lets a field be cleared.
std::expected<std::string, std::string> keystroke(const Format& format, std::string_view field,
                                                  std::string_view text) {
  if (format.is_none()) return std::string(text);
  auto trimmed = quarn_forms::detail::trim(text);
  if (trimmed.empty()) return std::string();
  if (std::holds_alternative<Format::Number>(format.value) ||
      std::holds_alternative<Format::Percent>(format.value)) {
    auto number = make_number(text);
    if (!number) return std::unexpected(mismatch_message(field));
    // Numbers are stored without decoration, so "$1,234.50" is kept as "1234.5" and the display
    // format is applied again later.
    return plain_number(*number);
  }
  std::optional<std::string_view> mask;
  if (auto s = std::get_if<Format::Special>(&format.value)) mask = special_mask(s->kind);
  if (auto m = std::get_if<Format::Mask>(&format.value)) mask = m->mask;
  if (mask) {
    // The mask serves as a test here and its output is discarded: the trimmed text is kept as
    // typed, and format_value_in adds the mask's punctuation on display.
    if (!apply_mask(*mask, text)) return std::unexpected(mismatch_message(field));
    return std::string(trimmed);
  }
  const std::string* date_format = nullptr;
  if (auto d = std::get_if<Format::Date>(&format.value)) date_format = &d->format;
  if (auto t = std::get_if<Format::Time>(&format.value)) date_format = &t->format;
  if (date_format && !parse_date(text, *date_format))
    return std::unexpected(date_message(field, *date_format));
  return std::string(trimmed);
}

// No value means the text is acceptable, otherwise the result is the message. Blank text and text
// that isn't a number pass, since only numbers can be compared with a range.
std::optional<std::string> validate(const Validate& validation, std::string_view text) {
  auto range = std::get_if<Validate::Range>(&validation.value);
  if (!range || quarn_forms::detail::is_blank(text)) return std::nullopt;
  auto number = make_number(text);
  if (!number) return std::nullopt;
  const double v = *number;
  if (range->min && range->max) {
    if (v < *range->min || v > *range->max)
      return fmt::format("Invalid value: must be greater than or equal to {} and less than or equal to {}.",
                         plain_number(*range->min), plain_number(*range->max));
    return std::nullopt;
  }
  // A comparison that fails, as with a NaN bound, counts as below.
  if (range->min && !(v >= *range->min))
    return fmt::format("Invalid value: must be greater than or equal to {}.", plain_number(*range->min));
  if (range->max && v > *range->max)
    return fmt::format("Invalid value: must be less than or equal to {}.", plain_number(*range->max));
  return std::nullopt;
}

}  // namespace quarn_forms::af::format
