#pragma once
// Float rules shared by page text and layout: min and max ignore a NaN
// operand, sorts use the IEEE total order, so malformed coordinates never
// abort an operation or make a sort inconsistent.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quarn_render::text::fp {

// Ordered operands are compared inline, as the library's fmin and fmax
// compare them (the second on a tie); only a NaN takes the library call.
inline float min(float a, float b) { return a < b ? a : b <= a ? b : std::fmin(a, b); }
inline float max(float a, float b) { return a > b ? a : b >= a ? b : std::fmax(a, b); }
inline double min(double a, double b) { return a < b ? a : b <= a ? b : std::fmin(a, b); }
inline double max(double a, double b) { return a > b ? a : b >= a ? b : std::fmax(a, b); }

// A signed key whose integer order is the IEEE 754 total order.
inline std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
inline std::int64_t total_key(double f) {
  auto bits = std::bit_cast<std::int64_t>(f);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
inline bool total_less(float a, float b) { return total_key(a) < total_key(b); }
inline bool total_less(double a, double b) { return total_key(a) < total_key(b); }

// Saturating float to integer conversion; NaN gives 0.
template <typename I>
I saturate(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

}  // namespace quarn_render::text::fp
