#include "quarn_desktop/tools/edit_text_ui/paragraph_drag.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::tools::edit_text_ui {

tk::Id paragraph_drag_id(quarn_engine::doc_state::DocId doc) {
  return tk::Id::from("edit-text-paragraph-drag").with(doc.value);
}

ScreenBox dragged_box(const ParagraphDrag& drag, tk::Vec2 at) {
  ScreenBox box = drag.box;
  const float dx = at.x - drag.start.x, dy = at.y - drag.start.y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return box;
  switch (drag.part) {
    case GrabKind::Body:
      box = {box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy};
      break;
    case GrabKind::LeftEdge:
      box[0] = std::min(box[0] + dx, box[2] - kParagraphMinWidth);
      break;
    case GrabKind::RightEdge:
      box[2] = std::max(box[2] + dx, box[0] + kParagraphMinWidth);
      break;
  }
  return box;
}

std::array<ScreenBox, 2> side_grips(const ScreenBox& box) {
  constexpr float kHalfWidth = 3.5f;
  const float height = std::clamp((box[3] - box[1]) / 2.0f, 14.0f, 28.0f);
  const float mid = (box[1] + box[3]) / 2.0f;
  const float top = mid - height / 2.0f, bottom = mid + height / 2.0f;
  return {ScreenBox{box[0] - kHalfWidth, top, box[0] + kHalfWidth, bottom},
          ScreenBox{box[2] - kHalfWidth, top, box[2] + kHalfWidth, bottom}};
}

std::optional<quarn_engine::edit::Edit> paragraph_drag_edit(
    const ParagraphDrag& drag, tk::Vec2 at, const TextBlock& block, const canvas::xform::PageXform& xf,
    std::span<const quarn_render::inspect::model::PageInfo> pages) {
  namespace edit = quarn_engine::edit;
  const ScreenBox box = dragged_box(drag, at);
  // Both boxes through the same mapping, so only the drag itself shows in
  // the difference.
  const auto before = user_box(xf, pages, drag.page, drag.box);
  const auto after = user_box(xf, pages, drag.page, box);
  if (!before || !after || *before == *after) return std::nullopt;
  if (drag.part == GrabKind::Body) {
    const double dx = (*after)[0] - (*before)[0], dy = (*after)[1] - (*before)[1];
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0)) return std::nullopt;
    return edit::Edit{edit::MoveObjects{{quarn_edit::objects::ObjectTarget{quarn_edit::objects::ObjectKind::Text,
                                                                            drag.block}},
                                        drag.page,
                                        edit::Point{dx, dy}}};
  }
  // The block's own width, changed by what the box's width changed: the
  // box is the block grown for the pointer, which the width must not take.
  const double width =
      (block.rect[2] - block.rect[0]) + (((*after)[2] - (*after)[0]) - ((*before)[2] - (*before)[0]));
  if (!std::isfinite(width) || !(width > 0)) return std::nullopt;
  BlockStyle style;
  style.width = width;
  // The paragraph's own left side, whichever side of the screen it shows on
  // (on a page turned by 180 degrees the screen's right one).
  const double moved = (*after)[0] - (*before)[0];
  if (std::isfinite(moved) && moved != 0.0) style.offset = std::pair{moved, 0.0};
  // The flowing text: rows that ended only because they were full join,
  // so the new width rewraps them; a line feed of the text stays a break.
  return edit::Edit{edit::RewriteParagraph{std::move(style), block.flow_text, drag.page, drag.block}};
}

}  // namespace quarn_desktop::tools::edit_text_ui
