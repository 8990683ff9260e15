// The side panes' state and commands for automation: what the control
// channel reports of them, "ui.panel" and "ui.dock.reset".

#include <cmath>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"

namespace quarn_desktop::panels::side_panels {

using nlohmann::json;

json Panes::state() const {
  // JSON has no infinity or NaN, so a width that is not finite is reported as null.
  auto width = [](float w) { return std::isfinite(w) ? json(w) : json(nullptr); };
  json o = json::object();
  const auto& tools = tools_;
  o["side_open"] = tools.right_panel.has_value();
  o["side_panel"] = tools.right_panel ? json(std::string(state::name(*tools.right_panel))) : json(nullptr);
  o["side_width"] = width(layout.side_width);
  o["tools_open"] = tools.left_panel_open;
  o["tools_side"] = layout.tools_side == ToolsSide::Right ? "right" : "left";
  o["tools_width"] = width(layout.tools_width);
  return o;
}

std::expected<json, std::string> Panes::command(Form form, const json& params) {
  if (form == Form::Reset) {
    // Restores the default layout and opens the Tools pane. The Inspector's shown view is left as
    // it is.
    layout = SidePanels{};
    tools_.left_panel_open = true;
    return json{{"side_panels", state()}};
  }
  // Everything is checked before anything changes.
  const json* panel = params.is_object() && params.contains("panel") ? &params["panel"] : nullptr;
  const bool side = panel && panel->is_string() && panel->get<std::string>() == "side";
  const bool tools = panel && panel->is_string() && panel->get<std::string>() == "tools";
  // Also turns away params that are not an object, since panel is then null; the lookups below
  // rely on that.
  if (!side && !tools) return std::unexpected(std::string("panel must be \"tools\" or \"side\""));
  std::optional<bool> open;
  // A null value counts as absent, here and for the width, and leaves that setting alone.
  if (auto it = params.find("open"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected(std::string("open must be a boolean"));
    open = it->get<bool>();
  }
  std::optional<float> width;
  if (auto it = params.find("width"); it != params.end() && !it->is_null()) {
    const bool finite = it->is_number() && std::isfinite(it->get<double>());
    if (!finite) return std::unexpected(std::string("width must be a finite number"));
    const auto w = static_cast<float>(it->get<double>());
    // A width outside the pane's limits is clamped and not refused; the reply carries the width
    // actually set.
    width = side ? clamp_side_width(w) : clamp_tools_width(w);
  }
  if (tools) {
    if (width) layout.tools_width = *width;
    if (open) tools_.left_panel_open = *open;
  } else {
    if (width) layout.side_width = *width;
    // An absent open equals neither false nor true, so a command with only a width neither opens
    // nor closes the pane. The second test matters because the call below toggles: asking to open
    // an open pane must do nothing.
    if (open == false && tools_.right_panel)
      close_side(tools_);
    else if (open == true && !tools_.right_panel)
      commands::toggle_side_panel(tools_);
  }
  return json{{"side_panels", state()}};
}

}  // namespace quarn_desktop::panels::side_panels
