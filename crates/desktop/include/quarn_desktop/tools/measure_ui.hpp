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
#include "quarn_desktop/tool_states/measure.hpp"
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

using tool_states::measure::Tool;
using tool_states::measure::ListingCache;
using tool_states::measure::SnapCache;
using tool_states::measure::MeasureView;

// Exactly "distance", "perimeter", "area" or "calibrate".
std::optional<Tool> tool_from_name(std::string_view name);
std::string_view tool_name(Tool tool);
// Calibrating measures a distance.
quarn_measure::MeasureKind kind_of(Tool tool);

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
