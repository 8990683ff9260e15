/*
 * Provides helpers for walking, trimming and splitting UTF-8 text and for converting numbers to
 * and from it. trim, is_blank and chars all step through char_at, so they agree on where a
 * character ends.
 */
#include "text.hpp"

#include <cmath>
#include <limits>
#include <cstdlib>

#include "quarn_cos/object.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::detail {

// Accepts reals without a fraction, so 3.0 gives 3 and 3.5 gives nullopt.
std::optional<std::int64_t> whole_number(const quarn_cos::object::Object& o) {
  using quarn_cos::object::Object;
  if (o.kind() == Object::Kind::Integer) return o.as_int();
  if (o.kind() != Object::Kind::Real) return std::nullopt;
  const double d = *o.as_f64();
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  // The limit is 2 to the power 63, one more than the largest int64, so it is clamped too; casting
  // an out-of-range double would be undefined.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}


// Callers add the returned length to their index, so their loops rely on it being at least 1.
std::pair<char32_t, std::size_t> char_at(std::string_view text, std::size_t i) {
  const auto step = quarn_platform::utf8::decode(text, i);
  return {step.cp, step.len};
}

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [c, len] = char_at(text, start);
    if (!is_white(c)) break;
    start += len;
  }
  // end moves only past characters that aren't white, so inner blanks survive: for " a b " start
  // is 1 and end 4. The result is a view into the caller's text.
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    auto [c, len] = char_at(text, i);
    i += len;
    if (!is_white(c)) end = i;
  }
  return text.substr(start, end - start);
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

void append(std::string& out, char32_t c) {
  quarn_platform::utf8::append(out, c);
}

std::string lossy(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

std::u32string chars(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = char_at(text, i);
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (auto c : text) append(out, c);
  return out;
}

// Both ends count as boundaries and anything past the end doesn't. In a two-byte character, 0 and
// 2 are boundaries and 1 is not.
bool on_boundary(std::string_view text, std::size_t i) {
  if (i == 0 || i >= text.size()) return i <= text.size();
  return (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = quarn_platform::numbers::format_plain(value);
  // Negative zero would otherwise show its sign.
  if (out == "-0") out = "0";
  return out;
}

std::optional<double> number_token(std::string_view token) {
  return quarn_platform::numbers::parse_double(token, quarn_platform::numbers::Plus::Allowed);
}

// Splits at ASCII blanks only, so a no-break space stays inside a token although trim would remove
// it. The tokens are views and must not outlive text.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace quarn_forms::detail
