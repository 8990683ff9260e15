#pragma once
// The number rules every writer of this library shares: one rounding
// conversion to integers and one ordering of doubles, so no writer can
// round or sort a little differently from the others.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace quarn_export::numbers {

// `v` rounded to the nearest integer, halves away from zero, and saturated
// to T; a value that is not a number gives 0.
template <std::integral T>
T sat_cast(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The largest 64-bit values are not doubles; compare against 2^bits.
  if (r >= std::ldexp(1.0, std::numeric_limits<T>::digits)) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

// IEEE 754 total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// A strict weak order even with NaNs, so sorts keep their guarantees on
// coordinates read from damaged files.
inline std::int64_t total_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
inline bool total_less(double a, double b) {
  return total_key(a) < total_key(b);
}

// v clamped to lo..hi; `fallback` when it is not finite.
inline double clamp_finite(double v, double lo, double hi, double fallback) {
  if (!std::isfinite(v)) return fallback;
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace quarn_export::numbers
