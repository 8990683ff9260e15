#pragma once
// What the comment tools know of one drawn page in one frame: where it lies
// on screen, the document summary, and which comment is under a point.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::tools::comments::state {

using Annotation = quarn_render::inspect::model::Annotation;

// Built afresh for each visible page; the references live as long as the frame.
struct PageCx {
  std::size_t page = 0;
  const canvas::xform::PageXform& xf;
  const quarn_render::inspect::DocInfo& info;
  bool comments_hidden = false;

  // A screen point in the page's user space, and back.
  UserPoint to_user(weft_ui::tk::Vec2 screen) const;
  weft_ui::tk::Vec2 to_screen(UserPoint user) const;

  // Whether the record is one the comment tools work on here: on this page,
  // not a reply, without a review state and not a pop-up.
  bool candidate(const Annotation& record) const;
  // The candidate with that annotation index.
  const Annotation* get(std::size_t index) const;
  // Where the record is hit on screen: one rectangle per quadrilateral of a
  // text markup that has them, else its shown rectangle.
  std::vector<weft_ui::tk::Rect> screen_rects(const Annotation& record) const;
  // The candidate under the point, with 3 screen units of slack on every
  // side: the greatest annotation index wins, then the later record.
  // `admit` narrows the candidates further when given.
  const Annotation* comment_at(weft_ui::tk::Vec2 point,
                               const std::function<bool(const Annotation&)>& admit = {}) const;
  // Where the record is drawn this frame (canvas::comment_place).
  Resized adjusted_rect(const Annotation& record, const Gesture* gesture, std::optional<weft_ui::tk::Vec2> pointer,
                        bool shift, const quarn_engine::edit::Edit* waiting) const;
};

}  // namespace quarn_desktop::tools::comments::state

namespace quarn_desktop::tools::comments::input {

// The comment's rank among the things under the pointer: 3 for text
// markup, 5 for every other comment and for every Fill & Sign mark.
int layer(const state::Annotation& record);

}  // namespace quarn_desktop::tools::comments::input
