#pragma once
// Whether a page begins by painting one opaque colour over its whole visible
// area, and which colour: the exporter gives such pages that background. The
// test is deliberately narrow and decides at the first thing that paints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_content {
class FontStore;
}

namespace quarn_edit::text::lines {
struct PageContent;
}  // namespace quarn_edit::text::lines

namespace quarn_edit::background {

// Four corners in order.
using Quad = std::array<std::array<double, 2>, 4>;
using Colour = std::array<double, 3>;

enum class Space : std::uint8_t { Gray, Rgb, Cmyk, Other };

// What a fill is judged by, read from the graphics state at the fill.
struct State {
  bool colour_known = true;
  Colour colour{0, 0, 0};
  // The clip as an intersection of quads; none when it is some other shape.
  std::optional<std::vector<Quad>> clip = std::vector<Quad>{};
  quarn_content::Matrix ctm;
  double fill_alpha = 1.0;
  bool plain = true;  // normal blending, no soft mask
  Space space = Space::Gray;
};

// The colour (each component in 0..1) of an opaque fill covering the page's
// crop box before anything else is painted; none when there is none.
std::expected<std::optional<Colour>, EditError> page_background(const quarn_cos::document::Document& document,
                                                                std::size_t page);
// The same, of a page whose content was read before (text::lines::page_content),
// with the fonts of `fonts` when given (see quarn_content::FontStore).
std::expected<std::optional<Colour>, EditError> page_background(const quarn_cos::document::Document& document,
                                                                const text::lines::PageContent& content,
                                                                quarn_content::FontStore* fonts = nullptr);

// Applies an ExtGState dictionary's fill alpha, soft mask and blend mode.
void apply_gstate(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& gstate,
                  State& state);

// The rectangle's corners (x0 y0), (x1 y0), (x1 y1), (x0 y1) under the matrix.
Quad quad(const quarn_content::Matrix& matrix, const quarn_content::Rect& rect);

// Whether the quad covers the rectangle less half a percent of its width
// and height on each side.
bool covers(const Quad& quad, const quarn_content::Rect& rect);

}  // namespace quarn_edit::background
