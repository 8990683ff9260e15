/*
 * Converts between text and doubles for FormCalc values. Both number readers trim first and pass
 * syntax-checked text to convert: parse_num takes the longest numeric prefix, while
 * is_numeric_text accepts only a text that is numeric to its end. The trimmers return views into
 * the caller's text, so a result must not outlive that text.
 */
#include "quarn_js/formcalc/value.hpp"

#include <cmath>

#include "quarn_platform/numbers.hpp"

namespace quarn_js::formcalc::value {

namespace {

// The UTF-8 forms of the White_Space characters above ASCII. Matching their
// bytes at the ends of a text is all trimming needs; nothing in between is
// decoded.
constexpr std::string_view kWideSpaces[] = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Gives the byte length of one leading space, or 0, which ends the loop in trim_start.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.front())) return 1;
  if (static_cast<unsigned char>(s.front()) < 0x80) return 0;
  for (std::string_view w : kWideSpaces)
    if (s.starts_with(w)) return w.size();
  return 0;
}

std::size_t space_at_back(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.back())) return 1;
  if (static_cast<unsigned char>(s.back()) < 0x80) return 0;
  // Whole sequences are compared, never single bytes: "à" ends in byte A0 just as U+00A0 does, but
  // its C3 A0 is not C2 A0, so the letter stays intact.
  for (std::string_view w : kWideSpaces)
    if (s.ends_with(w)) return w.size();
  return 0;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a decimal text whose syntax has been checked already; a leading '+'
// is allowed here. An overflow is no number, an underflow rounds towards
// zero (1e-400 is 0).
std::optional<double> convert(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return quarn_platform::numbers::parse_double(s);
}

}  // namespace

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = space_at_front(s)) s.remove_prefix(n);
  return s;
}

std::string_view trim_end(std::string_view s) {
  while (std::size_t n = space_at_back(s)) s.remove_suffix(n);
  return s;
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

std::string num_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  const double whole = std::trunc(x);
  if (whole == x && std::fabs(x) < 1e15) {
    // Also true for -0, which therefore prints without a sign.
    if (x == 0) return "0";
    return quarn_platform::numbers::format_fixed(x, 0);
  }
  const std::size_t digits = quarn_platform::numbers::format_fixed(std::fabs(whole), 0).size();
  // Leaves about 15 significant digits, which hides binary noise: 1234.5 has 4 whole digits and
  // gets 11 decimals, and 0.1 + 0.2 is capped at 12 and ends as 0.3.
  int decimals = digits < 16 ? 15 - static_cast<int>(digits) : 0;
  if (decimals > 12) decimals = 12;
  std::string out = quarn_platform::numbers::format_fixed(x, decimals);
  // Zeros are stripped only behind a point; without this test 1e15 would lose its own zeros.
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  // A tiny negative such as -1e-13 rounds to zero but keeps its sign until here.
  if (out == "-0" || out.empty()) return "0";
  return out;
}

std::string fixed(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  double p = 1;
  for (int i = 0; i < decimals; ++i) p *= 10;  // exact up to 10^22
  // Rounds ties away from zero: 0.125 with 2 decimals becomes 12.5, then 13, then 0.13.
  double r = std::round(x * p) / p;
  if (r == 0) r = 0;  // either sign becomes +0
  // Scaling can overflow, as 1e300 with 20 decimals does; x is then printed without this rounding.
  if (!std::isfinite(r)) r = x;
  return quarn_platform::numbers::format_fixed(r, decimals);
}

std::optional<double> parse_num(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') i = 1;
  bool seen_digit = false, seen_point = false, seen_exp = false;
  // End of the last digit seen, so a dangling point or exponent is cut off: "12.5e+" reads as 12.5
  // and "3." as 3.
  std::size_t after_digit = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (digit(c)) {
      seen_digit = true;
      after_digit = i + 1;
      ++i;
    } else if (c == '.' && !seen_point && !seen_exp) {
      seen_point = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !seen_exp) {
      if (!seen_digit) return std::nullopt;
      seen_exp = true;
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    } else {
      break;
    }
  }
  if (!seen_digit) return std::nullopt;
  return convert(s.substr(0, after_digit));
}

bool is_numeric_text(std::string_view s) {
  s = trim(s);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point count, so ".5" gets past this and "." does not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Correct syntax is not enough: "1e999" overflows and so is not numeric.
  return i == s.size() && convert(s).has_value();
}

}  // namespace quarn_js::formcalc::value
