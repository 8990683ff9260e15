#pragma once
// Page stepping by wheel in the single-page layout: a quiet notch turns the
// page at once, a burst of wheel movement or a trackpad gesture turns it at
// most once per direction.

#include <cstdint>
#include <limits>

#include "weft_ui/tk/input.hpp"

namespace quarn_desktop::canvas::wheel_pager {

inline constexpr std::uint8_t kBack = 0;
inline constexpr std::uint8_t kForward = 1;
inline constexpr std::uint8_t kNone = 2;

inline constexpr std::uint8_t kFreshGesture = 0;
inline constexpr std::uint8_t kFollowOn = 1;
inline constexpr std::uint8_t kNoGesture = 2;

struct WheelPager {
  bool armed = false;  // the last gesture ended fresh: one starting soon after follows it on
  double gesture_end = -std::numeric_limits<double>::infinity();
  double last_event = -std::numeric_limits<double>::infinity();
  double last_accept = -std::numeric_limits<double>::infinity();
  float travel = 0;  // towards the next step, within ±40 points
  bool blocked = false;
  std::uint8_t last_step = kNone;  // kBack, kForward or kNone in this burst
  std::uint8_t gesture = kNoGesture;

  // Feeds one wheel event (unit and phase as the toolkit codes them) and
  // answers kBack, kForward or kNone. `gate` says a step may be taken now;
  // in `edge_mode` (a page taller than the view) a burst that began away
  // from the edge never steps.
  std::uint8_t feed_inner(std::uint8_t unit, float delta_y, std::uint8_t phase, double time, bool gate,
                          bool edge_mode);
};

}  // namespace quarn_desktop::canvas::wheel_pager
