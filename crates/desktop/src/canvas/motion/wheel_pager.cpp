#include "quarn_desktop/canvas/wheel_pager.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::wheel_pager {

namespace {

constexpr double kGestureGap = 1.0;    // longer without events: no gesture any more
constexpr double kFollowOnGap = 0.1;   // a gesture started this soon after one ended follows it on
constexpr double kBurstGap = 0.15;     // a pause this long ends a plain-wheel burst
constexpr double kPointNotchGap = 0.02;
constexpr float kStepTravel = 40.0f;   // points of travel per step

constexpr std::uint8_t kUnitPoint = 0;
constexpr std::uint8_t kUnitLine = 1;
constexpr std::uint8_t kUnitPage = 2;
constexpr std::uint8_t kPhaseStart = 0;
constexpr std::uint8_t kPhaseEnd = 2;
constexpr std::uint8_t kPhaseCancel = 3;

}  // namespace

std::uint8_t WheelPager::feed_inner(std::uint8_t unit, float delta_y, std::uint8_t phase, double time, bool gate,
                                    bool edge_mode) {
  if (!std::isfinite(time)) return kNone;
  const double gap = time - last_event;
  last_event = time;
  if (gap > kGestureGap) gesture = kNoGesture;

  auto fresh_gesture = [this] {
    gesture = kFreshGesture;
    travel = 0;
    blocked = false;
    last_step = kNone;
  };
  if (phase == kPhaseEnd || phase == kPhaseCancel) {
    armed = gesture == kFreshGesture;
    gesture_end = time;
    gesture = kNoGesture;
    return kNone;
  }
  if (phase == kPhaseStart) {
    if (armed) {
      armed = false;
      if (time - gesture_end <= kFollowOnGap) {
        gesture = kFollowOn;
        return kNone;
      }
    }
    fresh_gesture();
    return kNone;
  }

  if (delta_y == 0 || !std::isfinite(delta_y)) return kNone;
  const std::uint8_t dir = delta_y < 0 ? kForward : kBack;

  if (gesture == kNoGesture) {
    const bool quiet = time - last_accept > kBurstGap;
    const bool big = unit == kUnitPage || (unit == kUnitLine && std::fabs(delta_y) >= 1.0f) ||
                     (unit == kUnitPoint && std::fabs(delta_y) >= 8.0f && gap >= kPointNotchGap);
    if (quiet && big) {
      // The step is decided at once. The notch still counts as accepted, so
      // the notches that follow it closely belong to its burst and do not
      // turn the page again.
      // It also starts a burst: in a tall page, one that starts away from
      // the edge must not turn the page once it gets there.
      last_accept = time;
      travel = 0;
      blocked = !gate && edge_mode;
      last_step = gate ? dir : kNone;
      return last_step;
    }
    if (gap > kBurstGap) {
      travel = 0;
      blocked = false;
      last_step = kNone;
    }
  }

  last_accept = time;
  if (!gate) {
    travel = 0;
    blocked = blocked || edge_mode;
    return kNone;
  }
  if (blocked) return kNone;
  if (last_step != kNone && last_step == dir) return kNone;

  float d = delta_y;
  if (unit == kUnitLine || unit == kUnitPage) d *= kStepTravel;
  d = std::clamp(d, -kStepTravel, kStepTravel);
  travel = std::clamp(travel + d, -kStepTravel, kStepTravel);
  if (std::fabs(travel) < kStepTravel) return kNone;
  travel = 0;
  last_step = dir;
  return dir;
}

}  // namespace quarn_desktop::canvas::wheel_pager
