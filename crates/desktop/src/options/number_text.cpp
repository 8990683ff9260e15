/*
 * Reads the numbers, percentages, switches and comment places that options are given as text.
 * parse_unsigned and parse_decimal check the characters themselves before the platform's readers
 * see them, and the other number readers build on these two. Failures come back as messages to
 * show, and nothing is stored here.
 */
#include "quarn_desktop/options/number_text.hpp"

#include <limits>

#include "../prefs/text.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::options {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Takes one leading "+" but no "-". An empty text and a lone "+" give different errors.
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view s) {
  if (s.empty()) return std::unexpected(std::string(kNumberEmpty));
  std::string_view digits = s;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected(std::string(kNumberNotDigit));
  for (char c : digits)
    if (!digit(c)) return std::unexpected(std::string(kNumberNotDigit));
  // The text is known to be digits only by now, so a failure here is reported as a number too
  // large for 64 bits.
  auto value = quarn_platform::numbers::parse_int<std::uint64_t>(digits);
  if (!value) return std::unexpected(std::string(kNumberTooLarge));
  return *value;
}

// Accepts looser forms than the platform reader and rewrites them: "-.5e+2" becomes "-0.5e2",
// which is -50.
std::expected<double, std::string> parse_decimal(std::string_view s) {
  if (s.empty()) return std::unexpected(std::string(kNumberEmpty));
  bool negative = false;
  std::string_view rest = s;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (quarn_platform::ascii::equal_fold(rest, "inf") || quarn_platform::ascii::equal_fold(rest, "infinity"))
    return negative ? -inf : inf;
  // The sign is dropped for nan. Callers that need a range must write their test so that NaN fails
  // it.
  if (quarn_platform::ascii::equal_fold(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Refuses a lone sign and a second one, as in "+-5".
  if (rest.empty() || !(digit(rest.front()) || rest.front() == '.'))
    return std::unexpected(std::string(kNumberMalformed));
  // Rewrite the mantissa into the strict form the platform reader takes:
  // "1." becomes "1.0" and ".5" becomes "0.5".
  const std::size_t exp_at = rest.find_first_of("eE");
  std::string_view mantissa = rest.substr(0, exp_at);
  std::string_view exponent = exp_at == std::string_view::npos ? std::string_view() : rest.substr(exp_at);
  const std::size_t point = mantissa.find('.');
  std::string strict = negative ? "-" : "";
  if (point == std::string_view::npos) {
    strict += mantissa;
  } else {
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = mantissa.substr(point + 1);
    // A point needs a digit part on at least one side, so "." and ".e3" are refused.
    if (whole.empty() && fraction.empty()) return std::unexpected(std::string(kNumberMalformed));
    strict += whole.empty() ? std::string_view("0") : whole;
    strict += '.';
    strict += fraction.empty() ? std::string_view("0") : fraction;
  }
  if (!exponent.empty()) {
    strict += 'e';
    std::string_view e = exponent.substr(1);
    // The platform reader takes a sign in the exponent but not a "+".
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    strict += e;
  }
  auto value = quarn_platform::numbers::parse_double_saturating(strict);
  if (!value) return std::unexpected(std::string(kNumberMalformed));
  return *value;
}

// Gives a factor: "150%" and "150" are both 1.5. A text of only "%" is left empty and fails as
// such.
std::expected<double, std::string> parse_percentage(std::string_view s) {
  while (!s.empty() && s.back() == '%') s.remove_suffix(1);
  auto value = parse_decimal(s);
  if (!value) return value;
  return *value / 100.0;
}

std::expected<double, std::string> percentage_in(std::string_view v, double low, double high,
                                                 std::string_view range) {
  auto factor = parse_percentage(v);
  if (!factor) return factor;
  // Written as a negated range so that NaN is refused too. Both sides are divided by 100.0, so a
  // value typed exactly at a limit is let in.
  if (!(*factor >= low / 100.0 && *factor <= high / 100.0)) return std::unexpected(std::string(range));
  return *factor;
}

std::optional<bool> parse_on_off(std::string_view v) {
  if (v == "on") return true;
  if (v == "off") return false;
  return std::nullopt;
}

// Turns places counted from 1 into indexes counted from 0: "3:2" gives {2, 1}. Zero is treated as
// 1.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> parse_comment_place(std::string_view v) {
  const std::size_t colon = v.find(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string("comment: PAGE:INDEX"));
  auto page_no = parse_unsigned(prefs::text::trim(v.substr(0, colon)));
  auto index_no = parse_unsigned(prefs::text::trim(v.substr(colon + 1)));
  if (!page_no || !index_no) return std::unexpected(std::string("comment: PAGE:INDEX"));
  return std::pair{*page_no == 0 ? 0 : *page_no - 1, *index_no == 0 ? 0 : *index_no - 1};
}

}  // namespace quarn_desktop::options
