#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

void DocView::set_display(const Display& wanted) {
  if (display == wanted) return;
  display = wanted;
  document_changed = true;  // the pages are laid out again
}

std::optional<std::string> tab_label(const DocView& view) {
  if (view.name.empty()) return std::nullopt;
  return view.name;
}

}  // namespace quarn_desktop::canvas
