#pragma once
// Byte classes of PDF syntax shared by the content readers.

#include <cstdint>

namespace quarn_content::detail {

inline bool is_white(std::uint8_t c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

inline bool is_delim(std::uint8_t c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace quarn_content::detail
