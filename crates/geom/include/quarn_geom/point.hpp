#pragma once
// A point of a plane in double precision: page space, view space or image
// pixels, as the caller says.

namespace quarn_geom {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace quarn_geom
