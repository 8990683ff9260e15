#pragma once
// The base encodings a Type 3 font's Encoding may name, as glyph names per
// character code; an empty name marks a code the encoding leaves undefined.

#include <array>
#include <string_view>

namespace quarn_redact::type3_tables {

using Table = std::array<std::string_view, 256>;

extern const Table STANDARD;
extern const Table WIN_ANSI;
extern const Table MAC_ROMAN;
extern const Table MAC_EXPERT;

}  // namespace quarn_redact::type3_tables
