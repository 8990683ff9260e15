/*
 * Adds up a frame's wheel and zoom events into one scroll delta and one zoom factor, then stores
 * both in the context. The latch carries a gesture's modifiers from its start to its end, across
 * frames, while the frame number kept in the motion state stops later passes from counting the
 * same events twice.
 */
#include "quarn_desktop/input/wheel.hpp"

#include <cmath>

namespace quarn_desktop::input {

namespace {

tk::Modifiers merged(tk::Modifiers a, tk::Modifiers b) {
  return {a.alt || b.alt, a.ctrl || b.ctrl, a.shift || b.shift, a.mac_cmd || b.mac_cmd,
          a.command || b.command};
}

}  // namespace

// Extra alt or shift is allowed, but the three command-like keys count as one and must agree both
// ways. A ctrl pattern accepts mac_cmd plus shift, a shift pattern refuses ctrl plus shift, and an
// empty pattern matches while no command-like key is held.
bool matches_pattern(tk::Modifiers held, tk::Modifiers pattern) {
  if (pattern.alt && !held.alt) return false;
  if (pattern.shift && !held.shift) return false;
  const bool wants_command = pattern.command || pattern.ctrl || pattern.mac_cmd;
  const bool holds_command = held.command || held.ctrl || held.mac_cmd;
  return wants_command == holds_command;
}

WheelFrame unsmoothed_wheel(platform::motion::Motion& motion, WheelLatch& latch,
                            std::span<const Event> events, const WheelOptions& options, float page_height,
                            std::uint64_t frame, bool wheel_reset) {
  // Comes before the early return, so a reset also clears the latch in a later pass of the frame.
  if (wheel_reset) latch.modifiers.reset();
  // Later passes of a frame already had its wheel.
  if (motion.wheel_frame == frame) return {};

  tk::Vec2 scroll{0, 0};
  float zoom = 1;
  std::optional<tk::Modifiers> current = latch.modifiers;
  for (const Event& e : events) {
    if (const auto* z = std::get_if<Zoom>(&e)) {
      zoom *= z->factor;
      continue;
    }
    const std::optional<Wheel> w = as_wheel(e);
    if (!w) continue;
    switch (w->phase) {
      case WheelPhase::End:
      case WheelPhase::Cancel:
        latch.modifiers.reset();
        current.reset();
        scroll = {0, 0};
        break;
      case WheelPhase::Start:
        latch.modifiers = w->modifiers;
        current = w->modifiers;
        break;
      case WheelPhase::Move: {
        if (latch.modifiers) {
          // Keys pressed during a gesture join the latched ones and stay until the latch is reset
          // or replaced.
          latch.modifiers = merged(*latch.modifiers, w->modifiers);
          current = latch.modifiers;
        } else {
          current = w->modifiers;
        }
        const float scale = w->unit == WheelUnit::Line   ? options.line_speed
                            : w->unit == WheelUnit::Page ? page_height
                                                         : 1.0f;
        tk::Vec2 d{w->delta.x * scale, w->delta.y * scale};
        const tk::Modifiers held = current.value_or(tk::Modifiers{});
        const bool horizontal = matches_pattern(held, options.horizontal);
        const bool vertical = matches_pattern(held, options.vertical);
        // With only the horizontal pattern matched, a delta of (2, 30) becomes (32, 0). When both
        // or neither match, the axes stay as they came.
        if (horizontal && !vertical)
          d = {d.x + d.y, 0};
        else if (vertical && !horizontal)
          d = {0, d.x + d.y};
        if (std::isfinite(d.x) && std::isfinite(d.y)) scroll = {scroll.x + d.x, scroll.y + d.y};
        break;
      }
    }
  }
  // The modifiers left after the last event decide for the whole sum: a total of 100 at a zoom
  // speed of 0.01 gives a factor of about 2.72 and no scroll.
  if (current && matches_pattern(*current, options.zoom)) {
    zoom *= std::exp((scroll.x + scroll.y) * options.zoom_speed);
    scroll = {0, 0};
  }
  if (!(std::isfinite(zoom) && zoom > 0)) zoom = 1;
  motion.wheel_frame = frame;
  motion.wheel_scroll = {scroll.x, scroll.y};
  motion.wheel_zoom = zoom;
  return {scroll, zoom};
}

tk::Id wheel_zoom_id() {
  return tk::Id::from("quarn-wheel-zoom");
}
tk::Id wheel_reset_id(tk::Id viewport) {
  return tk::Id::from("quarn-wheel-reset-applied").with(viewport);
}

void apply_unsmoothed_wheel(tk::Context& ctx, platform::motion::Motion& motion, WheelLatch& latch,
                            std::span<const Event> events, const WheelOptions& options, std::uint64_t frame) {
  const std::uint64_t pass = ctx.pass();
  const bool reset = ctx.memory().read<std::uint64_t>(wheel_reset_id(ctx.viewport_id())) == pass;
  const float page_height =
      ctx.content_rect().is_positive() ? ctx.content_rect().height() : ctx.screen_rect().height();
  const WheelFrame out = unsmoothed_wheel(motion, latch, events, options, page_height, frame, reset);
  ctx.input().wheel_delta = out.scroll;
  ctx.memory().insert(wheel_zoom_id(), std::pair<std::uint64_t, float>{pass, out.zoom});
}

// Without a stored frame number, the next call counts its events even if it carries the same frame
// number.
void forget_wheel(platform::motion::Motion& motion, WheelLatch& latch) {
  latch.modifiers.reset();
  motion.wheel_frame.reset();
}

}  // namespace quarn_desktop::input
