#pragma once
// The measure tool: the per-view state of a measurement being drawn and of
// the measurement panel's fields, finishing a measurement into one edit,
// the measure commands and the CSV export of the saved measurements.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_measure/annotation.hpp"
#include "quarn_measure/reading.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_measure/snap.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::canvas {
struct ViewRequests;
}
namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::measure_ui {

using quarn_measure::Point;

// What the tool measures; Calibrate takes two points for the drawing scale
// and makes no annotation.
enum class Tool : std::uint8_t { Distance = 0, Perimeter = 1, Area = 2, Calibrate = 3 };

// Exactly "distance", "perimeter", "area" or "calibrate".
std::optional<Tool> tool_from_name(std::string_view name);
std::string_view tool_name(Tool tool);
// Calibrating measures a distance.
quarn_measure::MeasureKind kind_of(Tool tool);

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

// The label and real units per point a unit preference starts a scale with.
struct UnitDefault {
  std::string_view label;
  double factor = 1;
};
UnitDefault unit_default(prefs::Unit unit);

// The paper unit: the one chosen, else the one the unit text names, else
// the preferred unit's, else points.
quarn_measure::PageUnit effective_page_unit(const MeasureView& view, prefs::Unit preferred);

// "1:N" from the ratio fields when the real unit is mm or m and N reads back
// to six decimals; empty otherwise. Clears ratio_edited.
void sync_ratio_text(MeasureView& view, prefs::Unit preferred);

// N of a typed ratio "1:N", "1/N" or "N" (commas read as points), when it
// lies within 0.001 and 1e9.
std::optional<double> parse_ratio(std::string_view text);

// Ends the measurement drawn with `tool` on `page`: a calibration sets the
// paper distance, anything else with enough vertices and a scale leaves
// the edit adding the measurement in `requests`.
void finish(MeasureView& view, canvas::ViewRequests& requests, const quarn_engine::document::Document& document,
            std::size_t page, Tool tool, std::string_view author, prefs::Unit preferred);

// The saved measurements of the active document as CSV, written where the
// save dialog says ("measurements.csv" proposed).
commands::Executed export_csv(services::Services& app);

}  // namespace quarn_desktop::tools::measure_ui
