#pragma once
// The "side_panels" preference record: the widths and edges of the side
// panes beside the document area, read with their limits and defaults, and
// the older docking layout it migrates from, which is only ever read.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarn_desktop::prefs::side_panels {

// The window edge of a pane or of the rail.
enum class ToolsSide : std::uint8_t { Left = 0, Right = 1 };

inline constexpr float kToolsMinWidth = 273.0f;
inline constexpr float kSideMinWidth = 260.0f;
inline constexpr float kMaxWidth = 520.0f;
// The Tools default lies one point below its lower limit: defaults are not
// clamped, only widths from the user or from a file.
inline constexpr float kToolsDefaultWidth = 272.0f;
inline constexpr float kSideDefaultWidth = 330.0f;

// The pane widths and edges: the "side_panels" record in memory.
struct SidePanels {
  float tools_width = kToolsDefaultWidth;
  float side_width = kSideDefaultWidth;
  ToolsSide tools_side = ToolsSide::Left;
  ToolsSide rail_side = ToolsSide::Right;  // also the Inspector pane's edge

  // The preference record, with whether the Tools pane is open.
  nlohmann::json to_json(bool tools_open) const;
  bool operator==(const SidePanels&) const = default;
};

// A user's or a file's width held to its pane's limits.
float clamp_tools_width(float width);
float clamp_side_width(float width);

// "left" / "right", or an object with that single key and a null value;
// anything else is unreadable.
std::optional<ToolsSide> side_from_json(const nlohmann::json& value);

// What the preference object says about the panes.
struct Restored {
  SidePanels layout;
  std::optional<bool> tools_open;  // none: the preferences do not say
  bool side_closed = false;        // the older layout had the Inspector hidden
};
// Reads the record from the preference object, migrating the older docking
// layout when there is no record yet; never fails.
Restored restore(const nlohmann::json& prefs);

// ---- The older docking layout (read only) ----

// Where the searched pane lies in a layout tree.
struct LayoutFind {
  enum class Kind : std::uint8_t { NotFound, Group, Split };
  Kind kind = Kind::NotFound;
  bool alone = false;       // Group: every pane listed in the group is this one
  bool horizontal = false;  // Split: the split lays its children side by side
  bool second = false;      // Split: the pane lies in the second child
  std::optional<float> width;  // Split: the width the split fixes for the pane's child
  bool operator==(const LayoutFind&) const = default;
};
LayoutFind find(const nlohmann::json& node, std::string_view pane, unsigned depth);

struct OldPanel {
  bool right = false;
  bool open = false;
  std::optional<float> width;
  bool operator==(const OldPanel&) const = default;
};
OldPanel old_panel(const nlohmann::json& docking, std::string_view pane);

}  // namespace quarn_desktop::prefs::side_panels
