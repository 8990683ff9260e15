#pragma once
// Where a comment is drawn on a page in this frame, between the pointer
// gesture or the edit that moves or resizes it and the page that will show
// it there: one answer for the comment tools' frames and the stamp drag.

#include <cstddef>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/comments/comment_view.hpp"
#include "quarn_desktop/tool_states/comments/gesture.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::canvas::comment_place {

using CommentKey = tool_states::comments::state::CommentKey;
using Gesture = tool_states::comments::state::Gesture;
using Resized = tool_states::comments::state::Resized;

// The offset by which a queued edit moves one comment: a move of it, or a
// move of it inside a batch (several selected comments dragged together).
std::optional<quarn_engine::edit::Point> queued_move(const quarn_engine::edit::Edit& waiting, const CommentKey& key);

// The record's screen rectangle on `page`: where the edit still waiting to
// be applied puts it (which wins, since the gesture that made it may already
// be followed by another), else where the move or resize under way puts it,
// else its shown rectangle. A resize reports the aspect lock in force, for
// the caller to keep in the gesture.
Resized adjusted_rect(const xform::PageXform& xf, const xform::DocInfo& info, std::size_t page,
                      const quarn_render::inspect::model::Annotation& record, const Gesture* gesture,
                      std::optional<weft_ui::tk::Vec2> pointer, bool shift, const quarn_engine::edit::Edit* waiting);

}  // namespace quarn_desktop::canvas::comment_place
