#include "quarn_edit/added.hpp"
#include "quarn_edit/text/blocks.hpp"

namespace quarn_edit {

namespace text::blocks {
std::expected<std::vector<TextBlock>, EditError> text_blocks(const quarn_cos::document::Document&, std::size_t) {
  return std::vector<TextBlock>{};
}
}  // namespace text::blocks

namespace added::store {
types::MarkerScan scan_markers(const quarn_cos::document::Document&) { return {}; }
}  // namespace added::store

namespace backdrop {
std::vector<std::size_t> backdrops_left_off(const quarn_cos::document::Document&) { return {}; }
}  // namespace backdrop

}  // namespace quarn_edit
