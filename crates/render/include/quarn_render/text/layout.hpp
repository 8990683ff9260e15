#pragma once
// Reading order of one flow of glyphs: duplicates removed, glyphs grouped
// into lines, lines into column pieces, pieces ordered for reading. Boxes are
// given in the flow's own upright frame (x along the writing direction, y
// down towards the next line).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quarn_render/text.hpp"

namespace quarn_render::text::layout {

struct Flow {
  std::vector<std::size_t> order;    // page glyph indices in reading order
  std::vector<std::uint32_t> lines;  // line number inside the flow
  std::vector<bool> spaces;          // word space before the glyph
  float top = 0;                     // smallest page-space y0 of the members
  bool axis = false;
  std::uint8_t quadrant = 0;
};

struct Arranged {
  std::vector<std::size_t> order;
  std::vector<std::uint32_t> lines;
  std::vector<bool> spaces;
};

// `glyphs[i].rect` is glyph i's box in the flow frame.
Arranged arrange(const std::vector<TextGlyph>& glyphs);

Flow arrange_flow(const std::vector<TextGlyph>& page_glyphs, std::vector<std::size_t> members,
                  std::vector<Rect> boxes, bool axis, std::uint8_t quadrant);

struct Direction {
  double x = 1, y = 0;
};

// Off-axis flows: with a common direction every glyph is measured in it;
// without one (glyphs along a curve) the glyphs are unrolled onto one
// straight line using each glyph's own direction.
Flow arrange_off_axis(std::optional<Direction> common, std::vector<std::size_t> members,
                      const std::vector<TextGlyph>& page_glyphs,
                      const std::vector<Direction>& directions);

}  // namespace quarn_render::text::layout
