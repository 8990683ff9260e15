#include "text_util.hpp"

#include <limits>

#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"

#include <fmt/format.h>

namespace quarn_engine::detail {

std::u32string decode_utf8(std::string_view text) { return quarn_platform::utf8::decode_lossy(text); }

void append_utf8(std::string& out, char32_t ch) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(ch));
}

std::string encode_utf8(std::u32string_view text) { return quarn_platform::utf8::encode(text); }

bool is_white_space(char32_t ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
         ch == 0x3000;
}

std::string trim(std::string_view text) {
  auto chars = decode_utf8(text);
  std::size_t a = 0, b = chars.size();
  while (a < b && is_white_space(chars[a])) ++a;
  while (b > a && is_white_space(chars[b - 1])) --b;
  // Re-encode only the trimmed range of the original bytes so that invalid
  // bytes inside it pass through unchanged.
  std::size_t start = 0, end = text.size();
  std::size_t lead = 0;
  for (std::size_t i = 0; i < a; ++i) lead += encode_utf8(std::u32string_view(&chars[i], 1)).size();
  std::size_t tail = 0;
  for (std::size_t i = b; i < chars.size(); ++i) tail += encode_utf8(std::u32string_view(&chars[i], 1)).size();
  start = lead;
  end = text.size() >= tail ? text.size() - tail : start;
  if (end < start) end = start;
  return std::string(text.substr(start, end - start));
}

std::string escaped_char(char32_t ch) {
  std::string out;
  quarn_platform::quote::append_escaped(out, ch);
  return out;
}

std::string quoted(std::string_view text) {
  return quarn_platform::quote::quoted(text);
}

std::size_t counted(std::size_t index) {
  return index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
}

}  // namespace quarn_engine::detail
