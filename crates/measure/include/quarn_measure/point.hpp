#pragma once
// A point of the page's user space (or of view coordinates, where a function
// says so), in double precision.

#include <string_view>

#include "quarn_geom/point.hpp"

namespace quarn_measure {

// The geometry refusal shared by every operation that takes coordinates.
inline constexpr std::string_view kGeometryMessage =
    "measurement geometry must be finite, within 1e9 user units, and have at most 2048 vertices";

using Point = quarn_geom::Point;

// The component-wide bound on coordinates that come from a file or a caller.
inline constexpr double kMaxCoordinate = 1e9;

inline bool valid_point(Point p) {
  // Written so that NaN fails both comparisons.
  return p.x >= -kMaxCoordinate && p.x <= kMaxCoordinate && p.y >= -kMaxCoordinate && p.y <= kMaxCoordinate;
}

}  // namespace quarn_measure
