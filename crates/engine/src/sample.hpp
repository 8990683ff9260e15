#pragma once
// The colours around an edited paragraph: the paper behind it and the ink
// of its text, read from a render of the paragraph's surroundings.

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_render/inspect.hpp"

namespace quarn_engine::detail {

using Rgb = std::array<double, 3>;

// `block` is the paragraph's box in page space (x0, y0, x1, y1). None when
// the region is empty or can't be rendered.
std::optional<std::pair<Rgb, Rgb>> sample_colours(const quarn_cos::document::Document& document,
                                                  std::array<double, 4> block,
                                                  const quarn_render::inspect::model::PageInfo& page,
                                                  std::size_t page_index);

// The paragraph whose surroundings are sampled: the block at `index`, when
// the page has one there and it is offered for editing; none otherwise.
const quarn_edit::text::blocks::TextBlock* sampled_block(const std::vector<quarn_edit::text::blocks::TextBlock>& blocks,
                                                         std::size_t index);

}  // namespace quarn_engine::detail
