/*
 * Turns pointer drags, arrow keys and accessibility requests on a splitter into one signed
 * movement for the caller to apply. ResizeHandle::show validates its geometry, registers the
 * widget, lets drag_focus settle the focus, then adds up the three inputs and paints the state. It
 * does not change the value in range itself. The one thing kept between passes is a marker in the
 * context's memory saying that a drag brought the focus.
 */
#include "weft_ui/layout/resize.hpp"

#include <cmath>

namespace weft_ui::layout::resize {

using namespace weft_ui::tk;

void drag_focus(Context& ctx, const Response& response) {
  // The marker records that the handle lacked focus before the drag, so it has to be set before
  // request_focus. When the drag stops, focus is dropped only if the drag brought it and the
  // handle still has it; focus gained earlier by keyboard survives.
  Id marker = response.id.with("drag-focus");
  if (response.drag_started) {
    if (!ctx.has_focus(response.id)) ctx.memory().insert(marker, true);
    ctx.request_focus(response.id);
  }
  if (response.drag_stopped) {
    bool had_marker = ctx.memory().take<bool>(marker).has_value();
    if (had_marker && ctx.has_focus(response.id)) ctx.clear_focus();
  }
}

namespace {

// Removes the presses of `key` (any modifiers); true when there was one.
bool take_presses(InputState& in, Key key) {
  // Several presses in one pass are all removed but count as one, so they move the handle by a
  // single step.
  bool any = false;
  in.remove_if([&](const Event& e) {
    auto* k = std::get_if<event::Key>(&e);
    if (k && k->pressed && k->key == key) {
      any = true;
      return true;
    }
    return false;
  });
  return any;
}

}  // namespace

std::pair<Response, float> ResizeHandle::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  Rect sense_rect = vertical ? Rect::from_min_max({rect.min.x, rect.min.y - grow}, {rect.max.x, rect.max.y + grow})
                             : Rect::from_min_max({rect.min.x - grow, rect.min.y}, {rect.max.x + grow, rect.max.y});
  // Bad geometry or an empty range would spread NaN into the layout or break std::clamp below, so
  // such a handle becomes an empty hover-only widget with no movement.
  bool valid = rect.is_finite() && sense_rect.is_finite() && sense_rect.width() >= 0.0f &&
               sense_rect.height() >= 0.0f && std::isfinite(grow) && grow >= 0.0f && grow <= 4096.0f &&
               std::isfinite(step) && step > 0.0f;
  if (range)
    valid = valid && std::isfinite(range->value) && std::isfinite(range->min) && std::isfinite(range->max) &&
            range->min <= range->max;
  if (!valid) {
    Response inert = ui.interact(Rect::from_min_size(ui.cursor(), {0, 0}), id, Sense::hover());
    return {inert, 0.0f};
  }

  Response r = ui.interact(sense_rect, id, Sense::drags());
  // The response reports the drawn bar, not the wider area that accepts the pointer.
  r.rect = rect;
  AccessNode& node = ctx.access().node(id);
  node.role = Role::Splitter;
  node.label = label;
  // The vertical flag names the direction of movement, and a bar that moves up and down lies
  // horizontally.
  node.orientation = vertical ? Orientation::Horizontal : Orientation::Vertical;
  if (range) {
    node.numeric_value = range->value;
    node.min_value = range->min;
    node.max_value = range->max;
    node.step = step;
  }
  if (!r.enabled) return {r, 0.0f};

  drag_focus(ctx, r);
  // Read again because drag_focus may just have requested or cleared the focus.
  r.has_focus = ctx.has_focus(id);
  float movement = 0.0f;
  if (r.dragged) movement = vertical ? r.drag_delta.y : r.drag_delta.x;

  if (r.has_focus) {
    ctx.lock_arrows(id, !vertical, vertical);
    InputState& in = ctx.input();
    bool less = take_presses(in, vertical ? Key::ArrowUp : Key::ArrowLeft);
    bool more = take_presses(in, vertical ? Key::ArrowDown : Key::ArrowRight);
    if (less) movement -= step;
    if (more) movement += step;
  }

  // Accessibility requests addressed to this widget.
  float access = 0.0f;
  bool set_value = false;
  ctx.input().remove_if([&](const Event& e) {
    auto* a = std::get_if<event::Access>(&e);
    if (!a || a->target != id) return false;
    switch (a->action) {
      case AccessAction::Increment: access += step; return true;
      case AccessAction::Decrement: access -= step; return true;
      case AccessAction::SetValue:
        if (!a->value) return false;
        if (!std::isfinite(*a->value)) return true;  // consumed, ignored
        if (!range) return false;
        // Expressed as a difference from the current value: with value 200 and range 100 to 300, a
        // request for 500 gives +100. It replaces increments handled earlier in the pass.
        access = std::clamp(static_cast<float>(*a->value), range->min, range->max) - range->value;
        set_value = true;
        return true;
      default: return false;
    }
  });
  // An absolute request overrides the drag and arrow keys of the same pass; adding them would miss
  // the requested value.
  if (set_value) movement = 0.0f;
  // Requests speak of the value, whereas drags and arrows are already in screen direction, so only
  // requests are flipped: Increment with step 10 gives -10 when reversed.
  if (reversed) access = -access;
  movement += access;
  if (movement != 0.0f) r.mark_changed();

  Painter painter = ui.painter();
  if (r.dragged) painter.rect_filled(rect, 0.0f, drag_color);
  else if (r.has_focus) painter.rect_filled(rect, 0.0f, focus_color);
  else if (r.hovered) painter.rect_filled(rect, 0.0f, hover_color);
  if (r.hovered || r.dragged) ctx.set_cursor(vertical ? CursorIcon::ResizeVertical : CursorIcon::ResizeHorizontal);
  return {r, movement};
}

}  // namespace weft_ui::layout::resize
