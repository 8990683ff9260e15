#pragma once
// The simple-font base encodings as Unicode scalar values (0: no character).

#include <array>

namespace quarn_fonts::encodings {

extern const std::array<char32_t, 256> STANDARD;
extern const std::array<char32_t, 256> WIN_ANSI;
extern const std::array<char32_t, 256> MAC_ROMAN;

}  // namespace quarn_fonts::encodings
