#pragma once
// The character classes and case mappings the util functions share.

#include <string>

namespace quarn_js::format::unicode {

// ASCII letters and, from U+00AA on, the Unicode Alphabetic property.
bool alphabetic(char32_t c);
// Letters and digits: ASCII letters and digits, Unicode Alphabetic, and the
// general categories Nd, Nl and No.
bool alphanumeric(char32_t c);
// The full Unicode mappings of one character (the sharp s upper-cases to
// SS), without context.
std::u32string upper(char32_t c);
std::u32string lower(char32_t c);
// The full lower-case mapping of a text, character by character.
std::string lower(std::string_view text);

}  // namespace quarn_js::format::unicode
