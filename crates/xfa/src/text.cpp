/*
 * Decodes UTF-8 from both ends of a string to trim it, and checks signs and first digits before
 * handing numbers to the platform's parsers. The number readers do not trim, so a leading space
 * makes the integer readers return nothing. The result of trim is a view into the caller's text
 * and must not outlive it.
 */
#include "text.hpp"

#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_xfa::text {

bool is_white(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto step = quarn_platform::utf8::decode(s, begin);
    // A malformed sequence ends the trimming, so bytes that do not decode stay in the result.
    if (!step.valid || !is_white(step.cp)) break;
    begin += step.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto step = quarn_platform::utf8::decode_before(s, end);
    if (!step.valid || !is_white(step.cp)) break;
    end -= step.len;
  }
  return s.substr(begin, end - begin);
}

std::optional<double> read_float(std::string_view s) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  }
  return quarn_platform::numbers::parse_double_saturating(s);
}

std::optional<std::uint64_t> read_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  return quarn_platform::numbers::parse_int<std::uint64_t>(s);
}

std::optional<std::int64_t> read_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  if (!negative) return quarn_platform::numbers::parse_int<std::int64_t>(s);
  const auto magnitude = quarn_platform::numbers::parse_int<std::uint64_t>(s);
  // A magnitude of 2^63 fits a negative number only. It is returned as INT64_MIN directly, because
  // converting it and then negating would overflow.
  if (!magnitude || *magnitude > std::uint64_t{1} << 63) return std::nullopt;
  return *magnitude == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(*magnitude);
}

}  // namespace quarn_xfa::text
