#pragma once
// Which mode the window is in, which tool the left panel shows, which panel
// shows at the right and which page tool the canvas drives: the fields the
// command, mode and panel operations read and write, with the defaults a new
// application object starts with.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_desktop/state/values.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::state {

// The panels of the right side, in their fixed order; "none" is an empty
// optional wherever a panel may be absent.
enum class RightPanel {
  Comments,
  Bookmarks,
  Pages,
  Fields,
  Layers,
  Attachments,
  Signatures,
  Accessibility,
  Tags,
  Search,
  Compare
};

// "Comments", "Bookmarks", … as the preferences store them.
std::string_view name(RightPanel panel);
std::optional<RightPanel> parse_right_panel(std::string_view text);  // exact names

// The left panel's tool: a tool-group identifier of the catalogue, or the
// calculation-order view of form preparation.
using ActiveTool = std::variant<std::string, left::CalculationOrder>;

// What the All Tools list was opened for.
struct LeftPanelTarget {
  bool for_tab = false;
  std::optional<quarn_engine::doc_state::DocId> document;  // the tab's document when for_tab
  bool for_combine = false;
  bool operator==(const LeftPanelTarget&) const = default;
};

struct ToolState {
  Mode mode = Mode::AllTools;
  // Set by the mode option; documents opened with focus afterwards take it
  // instead of the default mode.
  std::optional<Mode> mode_override;
  std::optional<ActiveTool> active_tool;
  bool all_tools_expanded = false;
  LeftPanelTarget left_panel_target;
  bool left_panel_open = true;
  std::optional<RightPanel> right_panel;
  RightPanel last_right_panel = RightPanel::Comments;  // the first toggle shows Comments
  std::optional<RightPanel> read_mode_right_panel;     // set only while in read mode
  bool comments_panel_closed = false;
  bool right_panel_closed = false;
  QuickTool quick_tool = tool::Select{};
  // The tool Space took over from while it is held; it returns on release.
  std::optional<QuickTool> space_hand_return;
  bool form_preview = false;
  // The Tools pane's All tools list shows every group, not the first 14;
  // the All Tools screen's search, kept while the program runs.
  bool all_tools_more = false;
  std::string all_tools_query;
};

// Whether the active tool is this tool-group identifier.
bool tool_is(const ToolState& s, std::string_view id);
// Whether the user is editing page content: the Add text or Edit text tool
// is active, or the side panel is open on the Edit tools.
bool editing_content(const ToolState& s);

}  // namespace quarn_desktop::state
