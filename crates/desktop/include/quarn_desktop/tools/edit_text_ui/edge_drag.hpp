#pragma once
// Dragging a side of a paragraph: the left or right edge of its box moves
// with the pointer, and on release the paragraph is rewrapped to its new
// width (its left side moved when that edge was dragged), as one "Edit
// text" step.

#include <cstddef>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/id.hpp"

namespace quarn_desktop::tools::edit_text_ui {

// A side being dragged: which paragraph, which edge, its box when the drag
// began and the pointer's x then.
struct EdgeDrag {
  std::size_t page = 0;
  std::size_t block = 0;
  GrabKind edge = GrabKind::RightEdge;
  ScreenBox box{};
  float start_x = 0.0f;
  std::optional<ScreenBox> now;  // where the box is while the side is held
};

// Where a document's drag is kept in the toolkit's memory while held.
tk::Id edge_drag_id(quarn_engine::doc_state::DocId doc);

// A paragraph box is never dragged narrower than this, in screen points.
inline constexpr float kEdgeDragMinWidth = 10.0f;

// The box with the dragged edge moved to pointer x `x` (never past the
// other edge less the minimum width).
ScreenBox dragged_box(const EdgeDrag& drag, float x);

// The edit a release at `x` makes: the paragraph's text unchanged, its
// width the new box's, its left side moved by what the left edge moved.
// None when the box did not change or the page is not in the list.
std::optional<quarn_engine::edit::Edit> edge_drag_edit(const EdgeDrag& drag, float x, const TextBlock& block,
                                                       const canvas::xform::PageXform& xf,
                                                       std::span<const quarn_render::inspect::model::PageInfo> pages);

}  // namespace quarn_desktop::tools::edit_text_ui
