#pragma once
// The built-in table of Latin glyph names, for the font code that needs the
// character of a single name.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarn_fonts::pdf {

std::optional<char32_t> latin_glyph(std::string_view name);
std::size_t latin_glyph_count();

}  // namespace quarn_fonts::pdf
