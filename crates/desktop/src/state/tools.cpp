/*
 * Converts right panels to and from their preference names and answers questions about the active
 * tool in a ToolState.
 */
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/state/tools.hpp"

namespace quarn_desktop::state {

// The index is not checked, so panel must be one of the table's entries.
std::string_view name(RightPanel panel) {
  return prefs::kRightPanels[static_cast<std::size_t>(panel)];
}

std::optional<RightPanel> parse_right_panel(std::string_view text) {
  if (auto i = prefs::parse_right_panel(text)) return static_cast<RightPanel>(*i);
  return std::nullopt;
}

// False when no tool is active or when the active one is held as something other than a string.
bool tool_is(const ToolState& s, std::string_view id) {
  if (!s.active_tool) return false;
  const auto* tool = std::get_if<std::string>(&*s.active_tool);
  return tool && *tool == id;
}

bool editing_content(const ToolState& s) {
  return (s.left_panel_open && tool_is(s, "edit")) || std::holds_alternative<tool::AddText>(s.quick_tool) ||
         std::holds_alternative<tool::EditText>(s.quick_tool);
}

}  // namespace quarn_desktop::state
