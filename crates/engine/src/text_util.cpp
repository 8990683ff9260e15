#include "text_util.hpp"

#include <limits>

#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"

#include <fmt/format.h>

namespace quarn_engine::detail {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80; };
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t ch = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      ch = b;
    } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
      ch = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
      ch = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
      if (ch < 0x800 || (ch >= 0xD800 && ch < 0xE000)) ch = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
      ch = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
      if (ch < 0x10000 || ch > 0x10FFFF) ch = 0xFFFD;
    }
    out.push_back(ch);
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t ch) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(ch));
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (auto ch : text) append_utf8(out, ch);
  return out;
}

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
