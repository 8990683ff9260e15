#pragma once
// Unicode's white space, for reading names and values that people type:
// the characters with the White_Space property, and text trimmed of them.

#include <string_view>

namespace quarn_platform::utf8 {

constexpr bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The text without the white space at either end; ill-formed bytes are
// not white space and stay.
std::string_view trim_white_space(std::string_view s);
// The text without the white space at its end; what it starts with stays.
std::string_view trim_white_space_end(std::string_view s);

}  // namespace quarn_platform::utf8
