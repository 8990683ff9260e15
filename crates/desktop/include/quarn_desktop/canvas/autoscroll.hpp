#pragma once
// Scrolling by pointer: the middle-button drag that moves the pages with the
// pointer, and the scroll near the area's edge while a shape is drawn.

#include <optional>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas::autoscroll {

namespace tk = weft_ui::tk;

struct AutoScroll {
  std::optional<tk::Vec2> grab;  // the last pointer position while a middle-button drag runs
  bool engaged = false;          // the middle button took part in this frame's input

  // The drag delta of this frame (the pages follow the pointer; negated
  // with `invert`). `ui` is the area's region, `rect` its rectangle. With
  // the gesture gate closed the drag ends and the delta is zero.
  tk::Vec2 update(tk::Ui& ui, tk::Rect rect, bool invert, bool gesture_gate = true);
  // Shows the grabbing hand while a drag runs.
  void paint(tk::Ui& ui, tk::Rect rect) const;
};

// The edge scroll of one frame: inside a 32-point band along each edge (and
// up to 32 points beyond it) the view scrolls at a speed growing with the
// square of the depth, 700 points per second at the edge, at most 1575.
// Zero unless `rect` is not empty, `pointer` and `dt` are finite and the
// pointer is within the rectangle grown by 32 points; an axis shorter than
// 64 points does not scroll.
tk::Vec2 edge_scroll(tk::Rect rect, std::optional<tk::Vec2> pointer, float dt);

}  // namespace quarn_desktop::canvas::autoscroll
