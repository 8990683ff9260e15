/*
 * Collects recent trackpad movement and turns it into a starting velocity when the fingers lift,
 * or zero when the movement was too short, too slow or had already come to rest.
 */
#include "quarn_desktop/canvas/fling.hpp"

#include <cmath>

namespace quarn_desktop::canvas::fling {

namespace {
constexpr double kRestLimit = 0.05;    // the fingers rested longer than this: no glide
constexpr float kMinSpeed = 150.0f;    // points per second
constexpr float kMaxSpeed = 8000.0f;
}  // namespace

void Fling::push(double time, float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  if (!samples.empty() && samples.back().time == time) {
    samples.back().dx += dx;
    samples.back().dy += dy;
  } else {
    samples.push_back({time, dx, dy});
  }
  // Written as a negation so that a NaN time empties the list.
  std::erase_if(samples, [time](const Sample& s) { return !(time - s.time <= kWindow); });
}

weft_ui::tk::Vec2 Fling::release(double now) {
  std::vector<Sample> taken;
  for (const Sample& s : samples)
    if (now - s.time <= kWindow) taken.push_back(s);
  samples.clear();
  if (taken.size() < 2 || now - taken.back().time > kRestLimit) return {0, 0};
  const float span = static_cast<float>(taken.back().time - taken.front().time);
  if (!(span > 0)) return {0, 0};
  float sx = 0, sy = 0;
  // The first sample's distance was covered before the span began, so it is left out: 5, 8 and 12
  // points at 0, 10 and 20 ms give 20 / 0.02 = 1000 points per second.
  for (std::size_t i = 1; i < taken.size(); ++i) {
    sx += taken[i].dx;
    sy += taken[i].dy;
  }
  weft_ui::tk::Vec2 v{sx / span, sy / span};
  const float length = std::hypot(v.x, v.y);
  if (!std::isfinite(length) || length < kMinSpeed) return {0, 0};
  if (length > kMaxSpeed) v = v * (kMaxSpeed / length);
  return v;
}

}  // namespace quarn_desktop::canvas::fling
