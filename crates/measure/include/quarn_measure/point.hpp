#pragma once
// A point of the page's user space (or of view coordinates, where a function
// says so), in double precision.

namespace quarn_measure {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// The component-wide bound on coordinates that come from a file or a caller.
inline constexpr double kMaxCoordinate = 1e9;

inline bool valid_point(Point p) {
  // Written so that NaN fails both comparisons.
  return p.x >= -kMaxCoordinate && p.x <= kMaxCoordinate && p.y >= -kMaxCoordinate &&
         p.y <= kMaxCoordinate;
}

}  // namespace quarn_measure
