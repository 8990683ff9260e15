#pragma once
// What a widget learns about itself in one frame.

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/layer.hpp"

namespace weft_ui::tk {

class Context;

struct Response {
  Id id;
  Rect rect = Rect::nothing();           // the widget's rectangle
  Rect interact_rect = Rect::nothing();  // where it reacts to the pointer
  LayerId layer;
  Sense sense;
  bool enabled = true;
  bool hovered = false;
  bool contains_pointer = false;
  bool is_pointer_down_on = false;  // the primary press began on it and is held
  bool pressed = false;             // the primary press began on it this frame
  bool clicked = false;             // a press on it was released on it this frame
  bool secondary_clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  Vec2 drag_delta;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool changed = false;
  bool labelled = false;  // marked as labelled by another widget

  bool interacted() const { return clicked || dragged || drag_started || drag_stopped || changed; }
  void mark_changed() { changed = true; }
  // Both widgets as one: rectangles united, flags or-ed.
  Response united(const Response& other) const;
};

}  // namespace weft_ui::tk
