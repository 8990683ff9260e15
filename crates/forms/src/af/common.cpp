/*
 * Reads decimal numbers strictly and classifies characters for the form-script code. The number
 * reader first checks the whole text against its own grammar, then lets from_chars compute the
 * value, and works out for itself which way an out-of-range number went. The character tests
 * answer ASCII directly and ask ICU about the rest.
 */
#include "common.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace quarn_forms::af::detail {

std::optional<double> decimal(std::string_view text, bool words) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (words) {
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The sign was removed above, so "-inf" arrives here as "inf" and gets its sign back now.
    if (lower == "inf" || lower == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    if (lower == "nan") return std::nan("");
  }
  // from_chars would take "inf", "nan" and hexadecimal forms; only plain
  // decimal syntax is allowed here.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range either way: the decimal magnitude of the first
    // significant digit tells overflow from underflow.
    auto e = text.find_first_of("eE");
    auto mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      auto digits_of = text.substr(e + 1);
      bool minus = !digits_of.empty() && digits_of[0] == '-';
      if (!digits_of.empty() && (digits_of[0] == '-' || digits_of[0] == '+')) digits_of.remove_prefix(1);
      // The cap keeps a very long exponent from overflowing the integer while leaving it large
      // enough to decide the direction.
      for (char c : digits_of) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
      if (minus) exponent = -exponent;
    }
    auto point = mantissa.find('.');
    auto whole = mantissa.substr(0, point);
    auto first = whole.find_first_not_of('0');
    // The power of ten of the first nonzero digit: 2 for "350", -3 for "0.001".
    long long magnitude = 0;
    if (first != std::string_view::npos) {
      magnitude = static_cast<long long>(whole.size() - first) - 1;
    } else if (point != std::string_view::npos) {
      auto fraction = mantissa.substr(point + 1);
      magnitude = -static_cast<long long>(fraction.find_first_not_of('0')) - 1;
    }
    // "1e999" gives 0 + 999, hence infinity; "0.001e-400" gives -3 - 400, hence zero. The sign is
    // applied at the end.
    value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool is_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // The N mask covers decimal digits, letter numbers and other numbers, so a superscript two or a
  // Roman numeral character counts too.
  return is_alpha(c) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

}  // namespace quarn_forms::af::detail
