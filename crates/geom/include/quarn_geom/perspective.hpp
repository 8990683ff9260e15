#pragma once
// Straightening a photographed page: put the four corners found in a photo
// into a fixed order, then solve the projective map that sends them onto the
// corners of the output rectangle. Pure geometry; applying the map to pixels
// is the caller's.

#include <array>
#include <optional>

#include "quarn_geom/point.hpp"

namespace quarn_geom::perspective {

using Point = quarn_geom::Point;

using Quad = std::array<Point, 4>;

// A 3x3 projective matrix in row-major order with h[8] always 1.
struct Homography {
  std::array<double, 9> h{1, 0, 0, 0, 1, 0, 0, 0, 1};

  // The map that sends src[i] to dst[i]; none when the points are not
  // finite, degenerate (three collinear, two coinciding) or the solution
  // does not reproduce the points within a small tolerance.
  static std::optional<Homography> from_points(const Quad& src, const Quad& dst);

  // (h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w with w = h6 x + h7 y + 1.
  Point apply(Point p) const;
};

// The corners clockwise from the top-left one (image coordinates, y down);
// none unless they form a strictly convex quad that is not too thin.
std::optional<Quad> order_quad(const Quad& points);

}  // namespace quarn_geom::perspective
