#pragma once
// Finding a paragraph again by where it is: after an edit regrouped a page,
// the paragraph that covers most of a known box is the one meant.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "quarn_edit/text/blocks.hpp"

namespace quarn_edit::text::blocks {

// The index of the block whose box shares the largest area with `rect`
// (x0, y0, x1, y1 in user space), the shared width and height both above
// zero; among equal areas the last. Blocks or a box that are not finite are
// skipped; nothing when no block overlaps.
std::optional<std::size_t> block_overlapping(const std::vector<TextBlock>& blocks, const std::array<double, 4>& rect);

}  // namespace quarn_edit::text::blocks
