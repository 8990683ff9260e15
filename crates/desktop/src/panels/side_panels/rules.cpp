// Opening and closing the panes and the pane host's requests.

#include <cmath>
#include <type_traits>
#include <variant>

#include "quarn_desktop/panels/side_panels.hpp"

namespace quarn_desktop::panels::side_panels {

using state::Mode;
using state::RightPanel;

// The view is cleared last because the lines before it test which one was open; closing a closed
// pane sets neither flag. In read mode the view put aside is dropped too, so it does not come
// back.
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

// Tools comes first when both are shown. Read mode hides only Tools, and the Inspector also needs
// an active document. Expanded All Tools hides both without changing their open state.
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
          // Clamping need not catch NaN, so a width that is not finite is dropped and the old one
          // stays. The return leaves only the visitor.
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

}  // namespace quarn_desktop::panels::side_panels
