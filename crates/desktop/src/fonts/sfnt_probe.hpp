#pragma once
// The few questions asked of a font file's faces here: how many faces, does
// face i map a character, and its family and style names. Only the sfnt
// table directory, "cmap" and "name" are read; nothing is drawn.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quarn_desktop::fonts::sfnt_probe {

// Whether face `index` of the file (a single font or a collection) parses
// and its character map gives `c` a glyph other than 0.
bool maps(std::span<const std::uint8_t> file, int index, char32_t c);

struct FaceNames {
  std::string family;  // name ID 1
  std::string style;   // name ID 2
};
// Face `index`'s family and style names (the first face's by default),
// when both are present.
std::optional<FaceNames> names(std::span<const std::uint8_t> file, int index = 0);

}  // namespace quarn_desktop::fonts::sfnt_probe
