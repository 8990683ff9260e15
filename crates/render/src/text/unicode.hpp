#pragma once
// Small Unicode helpers over UTF-8 text for page text and layout. Invalid
// UTF-8 decodes to U+FFFD so malformed glyph text never stops a query.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/utf8.hpp"

namespace quarn_render::text::unicode {

std::vector<char32_t> decode(std::string_view text);

// Whether `pred` holds for some character of `text`, read as decode() reads
// it, without building the list: layout asks this of every glyph.
template <typename Pred>
bool any_char(std::string_view text, Pred&& pred) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    char32_t c = byte;
    if (byte < 0x80) ++pos;
    else c = quarn_platform::utf8::next_lossy(text, pos);
    if (pred(c)) return true;
  }
  return false;
}
void append_utf8(std::string& out, char32_t c);
std::string encode(const std::vector<char32_t>& chars);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
// A Unicode letter or number.
bool is_alphanumeric(char32_t c);
// Full lowercase mapping (one to three characters).
void append_lower(std::vector<char32_t>& out, char32_t c);

// At least U+0020 and outside U+007F..U+009F.
inline bool is_printable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F); }
bool has_printable(std::string_view text);

// Empty after trimming Unicode white space.
bool is_blank(std::string_view text);

// The right-to-left blocks that page text treats as such.
inline bool is_rtl(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}
bool has_rtl(std::string_view text);

}  // namespace quarn_render::text::unicode
