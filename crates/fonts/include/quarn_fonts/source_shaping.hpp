#pragma once
// Shaping one row of edited text in the font program the page embeds.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_fonts/error.hpp"

namespace quarn_fonts::source_shaping {

struct ShapedGlyph {
  std::string text;  // the cluster's characters on its first glyph, else empty
  double x = 0;      // em
  double y = 0;      // em
  std::uint32_t glyph = 0;
};

struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;  // visual order, left to right
  double advance = 0;               // em
};

// Whether the text needs bidirectional or contextual shaping.
bool required(std::string_view text);
std::expected<ShapedRun, FontError> shape(std::span<const std::uint8_t> program, std::string_view row);

}  // namespace quarn_fonts::source_shaping
