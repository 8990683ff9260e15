#pragma once
// Animated values of widgets: a number that eases toward 1 while a flag is
// on and toward 0 while it is off, kept in the context's temporary memory
// under the caller's identifier. The context's animation time says whether
// widgets animate at all: 0 makes every value jump to its target.

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::tk::animation {

// The stock animation time of a context, in seconds.
inline constexpr float kStockTime = 1.0f / 12.0f;

namespace detail {
inline Id time_key() { return Id::from("weft.animation.time"); }

struct BoolState {
  bool target = false;
  float from = 0.0f;       // the value when the target last changed
  double since = 0.0;      // input time of that change
  bool started = false;
};
}  // namespace detail

// The context's animation time (the stock value until one is set).
inline float time(const Context& ctx) {
  const float* t = ctx.memory().get<float>(detail::time_key());
  return t ? *t : kStockTime;
}
// Sets it; 0 (or anything not positive) switches animation off.
inline void set_time(Context& ctx, float seconds) {
  ctx.memory().insert(detail::time_key(), std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f);
}

// 1 − (1 − t)², for t in 0…1.
inline float ease_out_quad(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1.0f - (1.0f - t) * (1.0f - t);
}

// The value under `id`, moving toward 1 while `on` and toward 0 otherwise,
// over `duration` seconds with a quadratic ease-out. A value seen for the
// first time starts at its target. While it moves a repaint is requested.
inline float animate_bool(Context& ctx, Id id, bool on, float duration) {
  const float target = on ? 1.0f : 0.0f;
  auto& s = ctx.memory().get_or_insert<detail::BoolState>(id);
  const double now = ctx.input().time;
  const bool instant = !(duration > 0) || !(time(ctx) > 0) || !std::isfinite(duration);
  auto value_at = [&](double t) {
    if (instant) return s.target ? 1.0f : 0.0f;
    float span = static_cast<float>((t - s.since) / duration);
    float k = ease_out_quad(span);
    float to = s.target ? 1.0f : 0.0f;
    return s.from + (to - s.from) * k;
  };
  if (!s.started) {
    s = {on, target, now, true};
    return target;
  }
  if (s.target != on) {
    float current = value_at(now);
    s = {on, current, now, true};
  }
  float v = value_at(now);
  if (v != target) ctx.request_repaint();
  return v;
}

}  // namespace weft_ui::tk::animation
