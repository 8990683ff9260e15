#pragma once
// Unicode bidirectional isolates around inserted text (numbers in sentences
// that may run right to left).

#include <string>
#include <string_view>

namespace weft_i18n {

inline constexpr char32_t LRI = U'\u2066';
inline constexpr char32_t RLI = U'\u2067';
inline constexpr char32_t FSI = U'\u2068';
inline constexpr char32_t PDI = U'\u2069';

// The opener, the text with its own embeddings and isolates balanced, and a
// closing PDI: nothing set inside can leak out and no stray closer inside can
// close anything outside.
std::string wrap(char32_t opener, std::string_view text);

// Whether the whole text is one isolate: an opener whose matching PDI is the
// last character.
bool is_one_isolate(std::string_view text);

// A copy without U+2066..U+2069; embeddings and marks stay.
std::string strip_isolates(std::string_view text);

}  // namespace weft_i18n
