#pragma once
// Trimming document text (Info values, XMP values): whitespace is the
// Unicode White_Space set, NUL is trimmed separately where asked.

#include <string_view>

#include "quarn_platform/utf8.hpp"

namespace quarn_organize::text {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `text` without characters for which `drop` holds at either end.
template <class Pred>
std::string_view trim_if(std::string_view text, Pred drop) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto step = quarn_platform::utf8::decode(text, start);
    if (!step.valid || !drop(step.cp)) break;
    start += step.len;
  }
  std::size_t end = text.size();
  while (end > start) {
    const auto step = quarn_platform::utf8::decode_before(text, end);
    if (!step.valid || !drop(step.cp)) break;
    end -= step.len;
  }
  return text.substr(start, end - start);
}

inline std::string_view trim(std::string_view text) {
  return trim_if(text, is_white_space);
}

}  // namespace quarn_organize::text
