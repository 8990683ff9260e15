// Opening and closing the panes, the pane host's requests, and the panes'
// state and commands for automation.

#include <cmath>
#include <type_traits>
#include <variant>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/panels/side_panels.hpp"

namespace quarn_desktop::panels::side_panels {

using nlohmann::json;
using state::Mode;
using state::RightPanel;

void close_side(state::ToolState& tools) {
  if (tools.mode == Mode::Read) tools.read_mode_right_panel.reset();
  if (tools.right_panel == RightPanel::Comments) tools.comments_panel_closed = true;
  if (tools.right_panel) tools.right_panel_closed = true;
  tools.right_panel.reset();
}

void open_side(state::ToolState& tools, RightPanel panel) {
  if (tools.mode == Mode::Read) tools.read_mode_right_panel.reset();
  if (panel == RightPanel::Comments) tools.comments_panel_closed = false;
  tools.right_panel_closed = false;
  tools.right_panel = panel;
  tools.last_right_panel = panel;
}

std::vector<Pane> shown_panes(const state::ToolState& tools, bool document_active) {
  std::vector<Pane> panes;
  if (tools.mode == Mode::AllTools && tools.all_tools_expanded) return panes;
  if (tools.mode != Mode::Read && tools.left_panel_open) panes.push_back(Pane::Tools);
  if (document_active && tools.right_panel) panes.push_back(Pane::Inspector);
  return panes;
}

void apply_pane_request(state::ToolState& tools, SidePanels& layout,
                        const weft_ui::panes::PaneRequest<Pane>& request) {
  namespace rq = weft_ui::panes::request;
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rq::Close<Pane>>) {
          if (r.pane == Pane::Tools)
            tools.left_panel_open = false;
          else
            close_side(tools);
        } else if constexpr (std::is_same_v<R, rq::Resize<Pane>>) {
          if (!std::isfinite(r.extent)) return;
          if (r.pane == Pane::Tools)
            layout.tools_width = clamp_tools_width(r.extent);
          else
            layout.side_width = clamp_side_width(r.extent);
        }
        // Moving, floating and focusing the pane host handles itself.
      },
      request);
}

json state(const QuarnApp& app) {
  auto width = [](float w) { return std::isfinite(w) ? json(w) : json(nullptr); };
  json o = json::object();
  const auto& tools = app.tools;
  o["side_open"] = tools.right_panel.has_value();
  o["side_panel"] = tools.right_panel ? json(std::string(state::name(*tools.right_panel))) : json(nullptr);
  o["side_width"] = width(app.side_panels.side_width);
  o["tools_open"] = tools.left_panel_open;
  o["tools_side"] = app.side_panels.tools_side == ToolsSide::Right ? "right" : "left";
  o["tools_width"] = width(app.side_panels.tools_width);
  return o;
}

std::expected<json, std::string> command(QuarnApp& app, Form form, const json& params) {
  if (form == Form::Reset) {
    app.side_panels = SidePanels{};
    app.tools.left_panel_open = true;
    return json{{"side_panels", state(app)}};
  }
  // Everything is checked before anything changes.
  const json* panel = params.is_object() && params.contains("panel") ? &params["panel"] : nullptr;
  const bool side = panel && panel->is_string() && panel->get<std::string>() == "side";
  const bool tools = panel && panel->is_string() && panel->get<std::string>() == "tools";
  if (!side && !tools) return std::unexpected(std::string("panel must be \"tools\" or \"side\""));
  std::optional<bool> open;
  if (auto it = params.find("open"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected(std::string("open must be a boolean"));
    open = it->get<bool>();
  }
  std::optional<float> width;
  if (auto it = params.find("width"); it != params.end() && !it->is_null()) {
    const bool finite = it->is_number() && std::isfinite(it->get<double>());
    if (!finite) return std::unexpected(std::string("width must be a finite number"));
    const auto w = static_cast<float>(it->get<double>());
    width = side ? clamp_side_width(w) : clamp_tools_width(w);
  }
  if (tools) {
    if (width) app.side_panels.tools_width = *width;
    if (open) app.tools.left_panel_open = *open;
  } else {
    if (width) app.side_panels.side_width = *width;
    if (open == false && app.tools.right_panel)
      close_side(app.tools);
    else if (open == true && !app.tools.right_panel)
      app.toggle_side_panel();
  }
  return json{{"side_panels", state(app)}};
}

}  // namespace quarn_desktop::panels::side_panels
