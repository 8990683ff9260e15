#pragma once
// Recent precise wheel samples of a trackpad gesture, from which the speed
// at the fingers' release is measured.

#include <vector>

#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::fling {

struct Sample {
  double time = 0;
  float dx = 0;
  float dy = 0;
};

// Samples older than this are dropped.
inline constexpr double kWindow = 0.1;

struct Fling {
  std::vector<Sample> samples;  // oldest first, all within kWindow of the newest push

  // Records one sample; one with the same time as the newest adds to it. A
  // sample with a non-finite delta is ignored.
  void push(double time, float dx, float dy);
  void clear() { samples.clear(); }
  // The release velocity in points per second at `now` (zero when the
  // fingers rested, too few samples, or slower than 150 points per second;
  // at most 8000), and the samples are cleared.
  weft_ui::tk::Vec2 release(double now);
};

}  // namespace quarn_desktop::canvas::fling
