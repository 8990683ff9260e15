#pragma once
// Readings: the measured value of a distance, perimeter or area under a
// scale, with its display text, extent and direction, and the shape rules a
// measurement's vertices must keep.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_measure/error.hpp"
#include "quarn_measure/point.hpp"
#include "quarn_measure/scale.hpp"

namespace quarn_measure {

inline constexpr std::size_t kMaxVertices = 2048;
// Points closer than this count as one.
inline constexpr double kSamePoint = 1e-6;

enum class MeasureKind : std::uint8_t { Distance = 0, Perimeter = 1, Area = 2 };

// "distance", "perimeter", "area".
std::string_view kind_text(MeasureKind kind);
std::optional<MeasureKind> kind_from_text(std::string_view text);

struct Reading {
  MeasureKind kind = MeasureKind::Distance;
  double value = 0;    // the area for Area, otherwise the length
  std::string unit;    // the area unit for Area, otherwise the length unit
  std::string label;   // value with the scale's precision, one space, unit
  double delta_x = 0;  // (last - first).x in real units
  double delta_y = 0;
  double angle = 0;   // degrees, -180 to 180
  double length = 0;  // the open path through the points
  double area = 0;    // 0 for fewer than three points

  bool operator==(const Reading&) const = default;
};

std::expected<void, MeasureError> validate_geometry(MeasureKind kind, std::span<const Point> points);
// Does not apply the vertex counts of validate_geometry, so a measurement
// still being drawn can be read.
std::expected<Reading, MeasureError> reading(MeasureKind kind, std::span<const Point> points,
                                             const Scale& scale);
double distance(Point a, Point b);

// `value` with exactly `precision` decimals, rounded from the number's exact
// value with halfway cases to even.
std::string fixed(double value, std::uint8_t precision);

}  // namespace quarn_measure
