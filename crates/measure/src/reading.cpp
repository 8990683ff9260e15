/*
 * Checks measurement points and turns them, with a scale, into length, area, angle and label.
 * `validate_geometry` is the strict test of a complete shape. `reading` asks just for valid points
 * within the vertex limit, so it also accepts too few points or a crossing outline; code that
 * stores or lists measurements must call the strict test first.
 */
#include "quarn_measure/reading.hpp"

#include <cmath>
#include <cstdio>

namespace quarn_measure {

namespace {

bool geometry_ok(std::span<const Point> points) {
  if (points.size() > kMaxVertices) return false;
  for (const Point& p : points)
    if (!valid_point(p)) return false;
  return true;
}

MeasureError geometry_error() {
  return invalid(std::string(kGeometryMessage));
}

}  // namespace

std::string_view kind_text(MeasureKind kind) {
  switch (kind) {
    case MeasureKind::Distance:
      return "distance";
    case MeasureKind::Perimeter:
      return "perimeter";
    case MeasureKind::Area:
      return "area";
  }
  return "distance";
}

std::optional<MeasureKind> kind_from_text(std::string_view text) {
  if (text == "distance") return MeasureKind::Distance;
  if (text == "perimeter") return MeasureKind::Perimeter;
  if (text == "area") return MeasureKind::Area;
  return std::nullopt;
}

double distance(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

std::string fixed(double value, std::uint8_t precision) {
  // glibc's printf converts from the exact binary value and breaks exact
  // ties to even, which is the rounding readings promise.
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(precision), value);
  if (n <= 0) return {};
  // `n` is the length the full text would have, which can exceed the buffer at high precision, so
  // the copy stops at the 511 characters that were written.
  return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

std::expected<void, MeasureError> validate_geometry(MeasureKind kind, std::span<const Point> points) {
  if (!geometry_ok(points)) return std::unexpected(geometry_error());
  switch (kind) {
    case MeasureKind::Distance:
      if (points.size() != 2) return std::unexpected(invalid("distance needs exactly two points"));
      break;
    case MeasureKind::Perimeter:
      if (points.size() < 2) return std::unexpected(invalid("perimeter needs at least two points"));
      break;
    case MeasureKind::Area:
      if (points.size() < 3) return std::unexpected(invalid("area needs at least three points"));
      break;
  }
  std::size_t n = points.size();
  // A closed outline may repeat its first vertex at the end.
  if (kind == MeasureKind::Area && n >= 4 && distance(points[n - 1], points[0]) < kSamePoint) --n;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (distance(points[i], points[i + 1]) < kSamePoint)
      return std::unexpected(invalid("adjacent measurement vertices must be distinct"));
  if (kind != MeasureKind::Area) return {};

  // Edge i runs from vertex i to the next, wrapping at the end, and is compared with later edges
  // that share no vertex with it. For a square that leaves the pairs 0-2 and 1-3.
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = points[i], b = points[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // they share vertex 0
      const Point c = points[j], d = points[(j + 1) % n];
      // The cross product of the two edge directions. It is zero for parallel edges, where the
      // divisions below would have no meaning.
      const double D = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
      if (!std::isfinite(D) || std::abs(D) < 1e-12) continue;
      // u and t are the crossing's positions along a-b and c-d, from 0 to 1 within each edge. In
      // the bow tie (0,0), (2,2), (2,0), (0,2), edges 0 and 2 give D = 8 and u = t = 0.5, so they
      // cross. Merely touching counts too.
      const double u = ((d.y - c.y) * (c.x - a.x) - (d.x - c.x) * (c.y - a.y)) / D;
      const double t = ((b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y)) / D;
      if (u >= 0 && u <= 1 && t >= 0 && t <= 1)
        return std::unexpected(invalid("area boundary must not intersect itself"));
    }
  }
  return {};
}

std::expected<Reading, MeasureError> reading(MeasureKind kind, std::span<const Point> points,
                                             const Scale& scale) {
  if (!geometry_ok(points)) return std::unexpected(geometry_error());
  if (auto ok = scale.validate(); !ok) return std::unexpected(ok.error());
  const double sx = scale.x, sy = scale.y;
  Reading r;
  r.kind = kind;
  double path = 0;
  // Each axis is scaled before the root is taken, since x and y may have different factors. The
  // edge back to the first point is not added, even for an area.
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    path += std::hypot((points[i + 1].x - points[i].x) * sx, (points[i + 1].y - points[i].y) * sy);
  r.length = scale.distance_factor * path;
  if (points.size() >= 3) {
    // Taking coordinates relative to the first vertex keeps the products small for a shape far
    // from the origin. The triangle (10,10), (14,10), (10,13) gets 0.5 * 3 * 4 = 6 from its middle
    // edge and 0 from the others.
    const double x0 = points[0].x, y0 = points[0].y;
    double s = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point p = points[i], q = points[(i + 1) % n];
      s += 0.5 * ((q.y - y0) * (p.x - x0) - (p.y - y0) * (q.x - x0));
    }
    // The sign of `s` tells only the drawing direction, so it is dropped.
    r.area = scale.area_factor * sx * sy * std::abs(s);
  }
  if (!points.empty()) {
    r.delta_x = (points.back().x - points.front().x) * sx;
    r.delta_y = (points.back().y - points.front().y) * sy;
  }
  // In degrees, from the first point to the last, after scaling; 0 when they coincide.
  r.angle = std::atan2(r.delta_y, r.delta_x) * 57.29577951308232;
  const bool area = kind == MeasureKind::Area;
  r.value = area ? r.area : r.length;
  r.unit = area ? scale.area_unit : scale.unit;
  if (!std::isfinite(r.value)) return std::unexpected(invalid("measurement overflows its scale"));
  r.label = fixed(r.value, scale.precision) + " " + r.unit;
  return r;
}

}  // namespace quarn_measure
