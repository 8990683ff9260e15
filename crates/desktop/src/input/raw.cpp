/*
 * Prepares one batch of window input before the toolkit sees it. Events are either toolkit events
 * or this module's own wheel events, and both kinds of wheel are handled alike where it matters.
 * The hook lets the host act first, supplies missing pointer positions and evens out zoom steps;
 * the conversion to toolkit events then turns wheel lines and pages into points.
 */
#include "quarn_desktop/input/raw.hpp"

#include <algorithm>

namespace quarn_desktop::input {

namespace {

template <typename T>
bool has_toolkit_event(const RawInput& raw) {
  return std::any_of(raw.events.begin(), raw.events.end(), [](const Event& e) {
    const auto* t = std::get_if<tk::Event>(&e);
    return t && std::holds_alternative<T>(*t);
  });
}

// Without an inner rectangle the size counts as zero, so only the point (0, 0) is inside. The
// point is measured from the window's top left corner, and the borders count as inside.
bool within(tk::Vec2 p, const std::optional<tk::Rect>& inner) {
  const float w = inner ? inner->width() : 0.0f;
  const float h = inner ? inner->height() : 0.0f;
  return p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
}

WheelUnit unit_of(tk::WheelUnit unit) {
  switch (unit) {
    case tk::WheelUnit::Line: return WheelUnit::Line;
    case tk::WheelUnit::Page: return WheelUnit::Page;
    case tk::WheelUnit::Point: break;
  }
  // Reached for Point and for any value outside the enumeration.
  return WheelUnit::Point;
}
WheelPhase phase_of(tk::WheelPhase phase) {
  switch (phase) {
    case tk::WheelPhase::Start: return WheelPhase::Start;
    case tk::WheelPhase::End: return WheelPhase::End;
    case tk::WheelPhase::Cancel: return WheelPhase::Cancel;
    case tk::WheelPhase::Move: break;
  }
  return WheelPhase::Move;
}
tk::WheelUnit toolkit_unit(WheelUnit unit) {
  switch (unit) {
    case WheelUnit::Line: return tk::WheelUnit::Line;
    case WheelUnit::Page: return tk::WheelUnit::Page;
    case WheelUnit::Point: break;
  }
  return tk::WheelUnit::Point;
}
tk::WheelPhase toolkit_phase(WheelPhase phase) {
  switch (phase) {
    case WheelPhase::Start: return tk::WheelPhase::Start;
    case WheelPhase::End: return tk::WheelPhase::End;
    case WheelPhase::Cancel: return tk::WheelPhase::Cancel;
    case WheelPhase::Move: break;
  }
  return tk::WheelPhase::Move;
}

}  // namespace

// Gives both wheel kinds in one form, so callers need not tell them apart.
std::optional<Wheel> as_wheel(const Event& e) {
  if (const auto* w = std::get_if<Wheel>(&e)) return *w;
  if (const auto* t = std::get_if<tk::Event>(&e))
    if (const auto* w = std::get_if<tk::event::Wheel>(t))
      return Wheel{unit_of(w->unit), w->delta, w->modifiers, phase_of(w->phase)};
  return std::nullopt;
}

std::vector<Event> from_toolkit_events(std::vector<tk::Event> events) {
  std::vector<Event> out;
  out.reserve(events.size());
  for (tk::Event& e : events) out.emplace_back(std::move(e));
  return out;
}

// Keeps the unit and phase of a wheel event and does not scale it, unlike to_toolkit. The order of
// events is preserved.
std::vector<tk::Event> to_toolkit_events(std::vector<Event> events) {
  std::vector<tk::Event> out;
  out.reserve(events.size());
  for (Event& e : events) {
    if (auto* t = std::get_if<tk::Event>(&e))
      out.push_back(std::move(*t));
    else if (const auto* w = std::get_if<Wheel>(&e))
      out.push_back(tk::event::Wheel{w->delta, w->modifiers, toolkit_unit(w->unit), toolkit_phase(w->phase)});
  }
  return out;
}

// Gives the points that one wheel line scrolls; a value outside the enumeration counts as Normal.
float line_speed(prefs::ScrollSpeed speed) {
  switch (speed) {
    case prefs::ScrollSpeed::Slow:
      return 50;
    case prefs::ScrollSpeed::Normal:
      return 100;
    case prefs::ScrollSpeed::Fast:
      return 200;
  }
  return 100;
}

// Cancels the scroll speed that is multiplied in later, so that zooming feels the same at every
// setting. At Fast, one line becomes kZoomLinePoints / 200, and times 200 that is kZoomLinePoints
// again. It must run once per batch, because a second run would scale the steps twice, and speed
// must not be zero.
void scale_zoom_steps(RawInput& raw, float speed) {
  const float factor = kZoomLinePoints / speed;
  for (Event& e : raw.events) {
    if (auto* w = std::get_if<Wheel>(&e)) {
      if (w->unit == WheelUnit::Line && w->modifiers.command) w->delta = {w->delta.x * factor, w->delta.y * factor};
    } else if (auto* t = std::get_if<tk::Event>(&e)) {
      auto* tw = std::get_if<tk::event::Wheel>(t);
      if (tw && tw->unit == tk::WheelUnit::Line && tw->modifiers.command)
        tw->delta = {tw->delta.x * factor, tw->delta.y * factor};
    }
  }
}

std::vector<tk::Event> to_toolkit(const RawInput& raw, float speed, float page_height) {
  std::vector<tk::Event> out;
  out.reserve(raw.events.size());
  for (const Event& e : raw.events) {
    if (const auto* t = std::get_if<tk::Event>(&e)) {
      // Toolkit events are copied, not moved, because raw is only borrowed here; their wheel
      // deltas stay unscaled.
      out.push_back(*t);
    } else if (const auto* w = std::get_if<Wheel>(&e)) {
      // Only movement carries a distance to scroll; the start, end and cancel marks are dropped.
      if (w->phase != WheelPhase::Move) continue;
      // Three lines at a speed of 100 become 300 points, a page becomes page_height, and points
      // pass through unchanged.
      const float scale = w->unit == WheelUnit::Line   ? speed
                          : w->unit == WheelUnit::Page ? page_height
                                                       : 1.0f;
      out.push_back(tk::event::Wheel{{w->delta.x * scale, w->delta.y * scale}, w->modifiers});
    }
  }
  return out;
}

void raw_input_hook(RawInput& raw, HookHost& host, prefs::ScrollSpeed speed) {
  host.release_after_desktop_grab(raw);

  // After a drag that ended outside the window the system reports no pointer
  // position, and the wheel would act on nothing.
  const bool wheel = std::any_of(raw.events.begin(), raw.events.end(),
                                 [](const Event& e) { return as_wheel(e).has_value(); });
  // A position is added only when neither this batch nor the toolkit has one. A PointerGone in the
  // batch also prevents it, so a pointer that has just left is not brought back.
  if (wheel && !has_toolkit_event<tk::event::PointerMoved>(raw) &&
      !has_toolkit_event<tk::event::PointerGone>(raw) && !host.toolkit_has_pointer()) {
    if (auto p = host.pointer_in_window(); p && within(*p, raw.inner_rect))
      raw.events.insert(raw.events.begin(), Event(tk::Event(tk::event::PointerMoved{*p})));
  }

  prepare_raw_input(raw, host, speed);

  // The system sends no pointer moves while files are dragged over the
  // window; drop targets follow the pointer only with this one.
  if (!raw.hovered_files.empty() || !raw.dropped_files.empty()) {
    // Placed at the end so that it is the last position of the batch, even when older moves are in
    // it.
    if (auto p = host.pointer_in_window()) raw.events.emplace_back(tk::Event(tk::event::PointerMoved{*p}));
    host.request_repaint();
  }
}

// The host and the zoom scaling must get the same speed, since the scaling only cancels out if the
// lines are later multiplied by that value.
void prepare_raw_input(RawInput& raw, HookHost& host, prefs::ScrollSpeed speed) {
  if (host.has_control_channel()) host.set_control_epoch(host.input_epoch());
  const float speed_points = line_speed(speed);
  host.set_line_speed(speed_points);
  scale_zoom_steps(raw, speed_points);
}

}  // namespace quarn_desktop::input
