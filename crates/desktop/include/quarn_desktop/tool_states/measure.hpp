#pragma once
// What the measure tool keeps per document view: the measurement being
// drawn, the panel's scale fields, the snapping settings and the caches of
// the document's measurements and of what the pointer snaps to. The tool's
// behaviour lives in tools/measure_ui.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_measure/annotation.hpp"
#include "quarn_measure/reading.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_measure/snap.hpp"

namespace quarn_desktop::tool_states::measure {

using quarn_measure::Point;

// What the tool measures; Calibrate takes two points for the drawing scale
// and makes no annotation.
enum class Tool : std::uint8_t { Distance = 0, Perimeter = 1, Area = 2, Calibrate = 3 };

// The measurement list of one document revision, or why it couldn't be read.
struct ListingCache {
  std::uint64_t revision = 0;
  std::expected<quarn_measure::Listing, std::string> listing;
};

// What the pointer snaps to on one page of one revision.
struct SnapCache {
  std::size_t page = 0;
  std::uint64_t revision = 0;
  std::expected<quarn_measure::snap::Geometry, std::string> geometry;
};

// One per document view.
struct MeasureView {
  // The measurement being drawn: its page, vertices (user space), the tool
  // they were taken with, and its scale and reading so far.
  std::optional<std::size_t> active_page;
  std::vector<Point> points;
  std::optional<Tool> tool_of_points;
  std::optional<quarn_measure::Reading> reading;  // also a saved one picked in the panel
  std::optional<quarn_measure::Scale> scale;
  std::optional<std::string> message;  // the last error or hint, shown in red

  // The panel's fields.
  std::optional<std::size_t> entry_page;  // the page the scale fields were filled for
  std::string unit_text = "in";
  std::string ratio_text;
  std::string viewport_name = "Drawing scale";
  std::string label;
  double page_distance = 1;  // paper side of the ratio, in the effective page unit
  double real_distance = 1;  // real side, in unit_text
  std::optional<quarn_measure::PageUnit> page_unit;
  std::uint8_t precision = 2;
  bool ratio_edited = false;
  bool entire_page = true;
  std::array<double, 4> viewport_rect{0, 0, 100, 100};  // x, y, width, height in view points

  // Snapping, with its sensitivity in screen points.
  bool snap = true;
  bool snap_endpoints = true;
  bool snap_midpoints = true;
  bool snap_intersections = true;
  bool snap_paths = true;
  double snap_tolerance = 6;

  std::optional<ListingCache> listing;
  std::optional<SnapCache> snapping;

  // Where the pointer would place the next vertex on the page it is over
  // (user space, after snapping and Shift), and what it snapped to there.
  struct Hover {
    std::size_t page = 0;
    Point point;
    std::optional<quarn_measure::snap::Snap> snap;
  };
  std::optional<Hover> hover;

  // Drops the measurement being drawn; fields, message and caches stay.
  void cancel();
};

}  // namespace quarn_desktop::tool_states::measure
