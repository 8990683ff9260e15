#pragma once
// The paragraphs of a page's existing text. Reading page text into blocks is
// not part of this build: every page answers no blocks.

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::text::blocks {

struct TextBlock {
  std::string text;
  // x0, y0, x1, y1 in page space.
  std::array<double, 4> bbox{};
  bool editable = false;
};

std::expected<std::vector<TextBlock>, EditError> text_blocks(const quarn_cos::document::Document& document,
                                                             std::size_t page);

}  // namespace quarn_edit::text::blocks
