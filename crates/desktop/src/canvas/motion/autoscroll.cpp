/*
 * Moves the view by dragging with the middle button, and by holding the pointer near an edge of
 * the area. AutoScroll::update keeps the last grabbed point between frames and returns the
 * movement since then, while edge_scroll keeps no state and works from the pointer and the frame
 * time.
 */
#include "quarn_desktop/canvas/autoscroll.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::autoscroll {

namespace {

constexpr float kBand = 32.0f;          // points along each edge
constexpr float kEdgeSpeed = 700.0f;    // points per second at the edge
constexpr float kMaxDepth = 1.5f;       // in bands: 16 points beyond the edge
constexpr float kMaxFrameTime = 0.05f;

// (a² − b²) for one axis: a the depth into the near band, b into the far one.
float axis_speed(float lo, float hi, float p) {
  // On the near edge a is 1, which gives 700 points per second; 16 points inside it 0.5² gives
  // 175, and from 16 points outside the cap gives 1.5² × 700 = 1575.
  const float a = std::clamp((lo + kBand - p) / kBand, 0.0f, kMaxDepth);
  const float b = std::clamp((p - (hi - kBand)) / kBand, 0.0f, kMaxDepth);
  return a * a - b * b;
}

// The point lies in the area's visible part and no other layer is on top.
bool over_area(const tk::Ui& ui, tk::Rect rect, tk::Vec2 p) {
  if (!rect.intersect(ui.clip_rect()).contains(p)) return false;
  const auto top = ui.ctx().layer_at(p);
  return !top || *top == ui.layer();
}

}  // namespace

tk::Vec2 AutoScroll::update(tk::Ui& ui, tk::Rect rect, bool invert, bool gesture_gate) {
  if (!gesture_gate) {
    grab.reset();
    engaged = false;
    return {0, 0};
  }
  tk::Context& ctx = ui.ctx();
  const tk::InputState& in = ctx.input();
  std::optional<tk::Vec2> press;
  bool released = false;
  for (const tk::Event& e : in.events) {
    const auto* b = std::get_if<tk::event::PointerButton>(&e);
    if (!b || b->button != tk::PointerButton::Middle) continue;
    if (b->pressed && b->pos.is_finite())
      press = b->pos;
    else if (!b->pressed)
      released = true;
  }
  const bool down = in.is_down(tk::PointerButton::Middle);
  std::optional<tk::Vec2> latest = in.pointer_pos;
  if (latest && !latest->is_finite()) latest.reset();

  // Set before the grab is decided, so a middle press that starts no grab still counts, as does
  // the frame of the release.
  engaged = press.has_value() || released || grab.has_value() || down;
  if (!in.window_focused) {
    grab.reset();
    return {0, 0};
  }
  if (!grab && press && !ctx.wants_keyboard_input() && over_area(ui, rect, *press)) grab = press;

  tk::Vec2 delta{0, 0};
  if (grab && latest) {
    delta = *latest - *grab;
    // The grab follows the pointer, so each delta covers one frame; on release the last movement
    // is still returned.
    if (down)
      grab = latest;
    else
      grab.reset();
    if (!delta.is_finite()) delta = {0, 0};
  }
  return invert ? delta * -1.0f : delta;
}

void AutoScroll::paint(tk::Ui& ui, tk::Rect rect) const {
  (void)rect;
  if (grab) ui.ctx().set_cursor(tk::CursorIcon::Grabbing);
}

tk::Vec2 edge_scroll(tk::Rect rect, std::optional<tk::Vec2> pointer, float dt) {
  if (!(rect.width() > 0 && rect.height() > 0) || !pointer || !pointer->is_finite() || !std::isfinite(dt))
    return {0, 0};
  const tk::Vec2 p = *pointer;
  if (!rect.expand(kBand).contains(p)) return {0, 0};
  dt = std::clamp(dt, 0.0f, kMaxFrameTime);
  tk::Vec2 out{0, 0};
  // An axis shorter than both bands together, 64 points, does not scroll, as its bands would
  // overlap.
  if (rect.width() >= 2 * kBand) out.x = axis_speed(rect.left(), rect.right(), p.x) * kEdgeSpeed * dt;
  if (rect.height() >= 2 * kBand) out.y = axis_speed(rect.top(), rect.bottom(), p.y) * kEdgeSpeed * dt;
  return out;
}

}  // namespace quarn_desktop::canvas::autoscroll
