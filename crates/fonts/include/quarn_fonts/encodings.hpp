#pragma once
// The simple-font base encodings as Unicode scalar values (0: no character).

#include <array>
#include <string_view>

namespace quarn_fonts::encodings {

extern const std::array<char32_t, 256> STANDARD;
extern const std::array<char32_t, 256> WIN_ANSI;
extern const std::array<char32_t, 256> MAC_ROMAN;

// The same encodings, and MacExpertEncoding, as glyph names per code; an
// empty name marks a code the encoding leaves undefined.
namespace names {

using Table = std::array<std::string_view, 256>;

extern const Table STANDARD;
extern const Table WIN_ANSI;
extern const Table MAC_ROMAN;
extern const Table MAC_EXPERT;

}  // namespace names

}  // namespace quarn_fonts::encodings
