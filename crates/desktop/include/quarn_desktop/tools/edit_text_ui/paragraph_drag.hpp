#pragma once
// Dragging a paragraph of page text: its body moves the paragraph as one
// page object ("Move object"); its left or right side moves that edge of its
// box with the pointer, and on release the paragraph is rewrapped to its new
// width (its left side moved when that edge was dragged), as one "Edit text"
// step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tools::edit_text_ui {

// A paragraph being dragged: which one, by which part, its box when the drag
// began, the press point, and the document's revision then (the block index
// means nothing once the document changed).
struct ParagraphDrag {
  std::size_t page = 0;
  std::size_t block = 0;
  GrabKind part = GrabKind::Body;
  ScreenBox box{};
  tk::Vec2 start{};
  std::uint64_t revision = 0;
};

// Where a document's drag is kept in the toolkit's memory while held.
tk::Id paragraph_drag_id(quarn_engine::doc_state::DocId doc);

// A side is never dragged closer to the other one than this, in screen
// points.
inline constexpr float kParagraphMinWidth = 12.0f;

// The box with the pointer at `at`: moved whole for the body, else the
// dragged edge moved horizontally (never past the other edge less the
// minimum width).
ScreenBox dragged_box(const ParagraphDrag& drag, tk::Vec2 at);

// The two side grips of a box, left then right: 7 points wide across the
// edge, centred on the box vertically, half the box's height tall but
// between 14 and 28 points.
std::array<ScreenBox, 2> side_grips(const ScreenBox& box);

// The edit a release at `at` makes. Body: the paragraph (as page object
// `block`) moved by what the box's lower-left corner moved in user space.
// Side: the paragraph's text unchanged, its width the block's plus the
// change of the box's width, its left side moved by what the left edge
// moved. None when the boxes are equal or the page is not in the list.
std::optional<quarn_engine::edit::Edit> paragraph_drag_edit(
    const ParagraphDrag& drag, tk::Vec2 at, const TextBlock& block, const canvas::xform::PageXform& xf,
    std::span<const quarn_render::inspect::model::PageInfo> pages);

}  // namespace quarn_desktop::tools::edit_text_ui
