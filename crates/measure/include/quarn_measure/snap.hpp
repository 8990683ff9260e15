#pragma once
// Snapping a measurement vertex to what is drawn on a page. `geometry` walks
// the page's content (nested forms included) once and collects the straight
// pieces of every painted path with their end and middle points; `snap` then
// answers each pointer move from that. Everything is in the page's default
// user space: the caller converts pointer positions and tolerances.
//
// Collection is bounded on every axis and never fails on bad content:
// unreadable streams are counted and skipped, and reaching a bound sets
// `truncated`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_measure/error.hpp"
#include "quarn_measure/point.hpp"

namespace quarn_measure::snap {

inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxStreams = 4096;
inline constexpr std::uint64_t kMaxDecoded = 16777216;
inline constexpr std::size_t kMaxSavedStates = 256;
inline constexpr std::size_t kMaxSegments = 20000;
inline constexpr std::size_t kMaxTargets = 40000;
inline constexpr std::size_t kMaxNearby = 256;
inline constexpr double kMaxTolerance = 10000;

using Segment = std::pair<Point, Point>;

struct SnapOptions {
  bool endpoints = true;
  bool midpoints = true;
  bool intersections = true;
  bool paths = true;  // nearest point on a segment
};

enum class SnapKind : std::uint8_t { Endpoint, Midpoint, Intersection, Path };

struct Snap {
  Point point;
  double distance = 0;  // from the queried point
  SnapKind kind = SnapKind::Endpoint;
};

struct Geometry {
  std::vector<Segment> segments;  // at most 20000
  std::vector<Point> endpoints;   // endpoints and midpoints: at most 40000 together
  std::vector<Point> midpoints;
  std::uint32_t unreadable = 0;  // content streams that failed to decode (saturating)
  bool truncated = false;        // a bound was reached

  // The best target within `tolerance` of `point`: endpoints, then
  // midpoints, then intersections of nearby segments and, only when none of
  // those is near, the nearest point on a path.
  std::expected<std::optional<Snap>, MeasureError> snap(Point point, double tolerance,
                                                        const SnapOptions& options) const;
  // Whether so many segments pass near `point` that intersection snapping
  // only looks at the first of them.
  bool intersection_limited(Point point, double radius) const;

  // Building blocks of the walk, public for the walker.
  void edge(Point a, Point b);
  void curve(Point p0, Point p1, Point p2, Point p3, int depth = 0);
  void target(Point a, Point b, Point mid);
};

// The snapping geometry of a page; fails only when the page does not exist.
std::expected<Geometry, MeasureError> geometry(const quarn_cos::document::Document& document,
                                               std::size_t page);

// The point at the same distance from `anchor` as `point`, in the nearest of
// the eight 45-degree directions.
Point constrain(Point anchor, Point point);

}  // namespace quarn_measure::snap
