/*
 * Turns a horizontal drag of a paragraph's edge into a new width for it. dragged_box gives the box
 * for a pointer position, and edge_drag_edit converts that same box to page units and builds the
 * edit from it.
 */
#include "quarn_desktop/tools/edit_text_ui/edge_drag.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::tools::edit_text_ui {

tk::Id edge_drag_id(quarn_engine::doc_state::DocId doc) {
  return tk::Id::from("edit-text-edge-drag").with(doc.value);
}

ScreenBox dragged_box(const EdgeDrag& drag, float x) {
  ScreenBox box = drag.box;
  // A position that is not finite leaves the box as it was, which edge_drag_edit then treats as no
  // change.
  if (!std::isfinite(x)) return box;
  // Only the grabbed edge moves, and it stops kEdgeDragMinWidth short of the other one, so the box
  // cannot turn over.
  const float dx = x - drag.start_x;
  if (drag.edge == GrabKind::LeftEdge)
    box[0] = std::min(box[0] + dx, box[2] - kEdgeDragMinWidth);
  else if (drag.edge == GrabKind::RightEdge)
    box[2] = std::max(box[2] + dx, box[0] + kEdgeDragMinWidth);
  return box;
}

std::optional<quarn_engine::edit::Edit> edge_drag_edit(const EdgeDrag& drag, float x, const TextBlock& block,
                                                       const canvas::xform::PageXform& xf,
                                                       std::span<const quarn_render::inspect::model::PageInfo> pages) {
  if (drag.edge == GrabKind::Body) return std::nullopt;
  const ScreenBox box = dragged_box(drag, x);
  if (box == drag.box) return std::nullopt;
  // Both boxes through the same mapping, so only the drag itself shows in
  // the difference.
  const auto before = user_box(xf, pages, drag.page, drag.box);
  const auto after = user_box(xf, pages, drag.page, box);
  if (!before || !after) return std::nullopt;
  const double width = (*after)[2] - (*after)[0];
  if (!std::isfinite(width) || !(width > 0)) return std::nullopt;
  BlockStyle style;
  style.width = width;
  const double moved = (*after)[0] - (*before)[0];
  // Pulling the left edge also shifts the paragraph, which keeps its right edge in place: from 100
  // to 300, a left edge moved to 120 gives width 180 and offset 20.
  if (drag.edge == GrabKind::LeftEdge && std::isfinite(moved) && moved != 0.0) style.offset = std::pair{moved, 0.0};
  return quarn_engine::edit::Edit{
      quarn_engine::edit::RewriteParagraph{std::move(style), block.editor_text, drag.page, drag.block}};
}

}  // namespace quarn_desktop::tools::edit_text_ui
