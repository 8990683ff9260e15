#include "quarn_edit/text/blocks.hpp"

namespace quarn_edit::text::blocks {

std::expected<std::vector<TextBlock>, EditError> text_blocks(const quarn_cos::document::Document&, std::size_t) {
  return std::vector<TextBlock>{};
}

}  // namespace quarn_edit::text::blocks
