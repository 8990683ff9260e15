/*
 * Converts between floating-point numbers and decimal text, giving the same result whatever locale
 * the process has set. Reading tries std::from_chars first and turns to a syntax check and the C
 * library only for text it did not take whole or that is out of range. Writing starts from
 * std::to_chars, whose text the plain and content forms then rework.
 */
#include "quarn_platform/numbers.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace quarn_platform::numbers {

namespace {

// The syntax check of parse_double: from_chars alone would also take
// "inf", "nan" and "infinity".
bool decimal_syntax(std::string_view s) {
  // At least one digit must stand before or after the dot: "5." and ".5" pass, while ".", "1e" and
  // a leading plus fail.
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

// from_chars reports over- and underflow without a value; the C library's
// reading under the "C" locale gives the saturated or rounded one.
double out_of_range_value(std::string_view s) {
  // Built on the first call and kept for the life of the process, so later calls pay nothing for
  // it.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // strtod_l reads up to a terminating NUL, which a string_view does not promise, hence the copy.
  const std::string text(s);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

std::string chars(const char* begin, const char* end) { return std::string(begin, end); }

template <typename F>
std::string shortest(F value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return chars(buf, r.ptr);
}

template <typename F>
std::string plain(F value) {
  // Infinity and NaN have no 'e' in their text, so the search below would find nothing to split
  // at.
  if (!std::isfinite(value)) return shortest(value);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exponent = parse_int<int>(sci[e + 1] == '+' ? sci.substr(e + 2) : sci.substr(e + 1)).value_or(0);
  // digits d0 d1 d2 ... stand for d0.d1d2... times ten to the exponent.
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::optional<double> parse_double_saturating(std::string_view s) {
  // Page content is mostly numbers: the common case reads in one pass, and
  // only a text from_chars accepted is checked against the plain syntax
  // (which refuses "inf", "nan" and "infinity").
  double value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
    const std::size_t first = !s.empty() && s[0] == '-' ? 1 : 0;
    // The whole text was accepted, so a digit or dot after the sign is enough to rule out "inf"
    // and "nan", which begin with a letter.
    if (first < s.size() && ((s[first] >= '0' && s[first] <= '9') || s[first] == '.')) return value;
    return decimal_syntax(s) ? std::optional<double>(value) : std::nullopt;
  }
  if (!decimal_syntax(s)) return std::nullopt;
  // Reached only for well-formed text, so "1e999" becomes infinity and "1e-999" zero, but "1e999x"
  // is refused above.
  if (r.ec == std::errc::result_out_of_range) return out_of_range_value(s);
  return std::nullopt;
}

std::optional<double> parse_double(std::string_view s) {
  const auto value = parse_double_saturating(s);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> parse_double(std::string_view s, Plus plus) {
  const auto rest = after_plus(s, plus);
  return rest ? parse_double(*rest) : std::nullopt;
}

std::optional<double> parse_double_saturating(std::string_view s, Plus plus) {
  const auto rest = after_plus(s, plus);
  return rest ? parse_double_saturating(*rest) : std::nullopt;
}

std::string format_shortest(double value) { return shortest(value); }
std::string format_shortest(float value) { return shortest(value); }
// Goes through the shortest text so that the double is the one a person would write: 0.1f becomes
// 0.1, where a plain cast gives 0.10000000149011612.
double decimal_double(float value) {
  if (!std::isfinite(value)) return value;
  const auto text = shortest(value);
  const auto read = parse_double(text);
  return read ? *read : static_cast<double>(value);
}
std::string format_plain(double value) { return plain(value); }
std::string format_plain(float value) { return plain(value); }

std::string format_fixed(double value, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // The largest doubles have 309 digits before the dot, so the buffer can run out when many
  // decimals are asked for.
  if (r.ec != std::errc()) return shortest(value);
  return chars(buf, r.ptr);
}

std::string content_number(double value) {
  if (!std::isfinite(value) || std::fabs(value) < 0.0005) return "0";
  // Three decimals always fit format_fixed's buffer, so there is always a dot to stop the
  // stripping: 100 goes from "100.000" to "100." to "100", and 2.5 from "2.500" to "2.5".
  std::string s = format_fixed(value, 3);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace quarn_platform::numbers
