#include "quarn_desktop/tool_states/content.hpp"

#include <algorithm>

namespace quarn_desktop::tool_states::content {

TextDraft TextDraft::at(std::size_t page, double x, double y, const AddedText& style, double page_width) {
  TextDraft d;
  d.style = style;
  d.page = page;
  d.rect = {x, y - 1.2 * style.size, std::min(x + 200, page_width), y};
  return d;
}

TextDraft TextDraft::of(std::size_t page, std::size_t item, const AddedText& box) {
  TextDraft d;
  d.target = ExistingBox{item};
  d.text = box.text;
  d.style = box;
  d.page = page;
  d.rect = box.rect;
  return d;
}

}  // namespace quarn_desktop::tool_states::content
