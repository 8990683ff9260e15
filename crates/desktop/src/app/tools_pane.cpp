// The application's side of the Tools pane: pinning groups to Home and the
// All Tools screen that takes the place of the document area.

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/panels/all_tools_ui.hpp"
#include "quarn_desktop/theme/tokens.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;

bool QuarnApp::pin_tool(std::string_view group) {
  return commands::pin_tool(prefs.pinned_tools, hosts_->commands, group);
}

void QuarnApp::unpin_tool(std::string_view group) {
  commands::unpin_tool(prefs.pinned_tools, hosts_->commands, group);
}

void QuarnApp::collapse_all_tools_elsewhere() {
  if (tools.mode != state::Mode::AllTools || !tools.all_tools_expanded) return;
  // The screen belongs to the place it was opened from: another tab, or
  // leaving the tab for home, collapses it.
  const std::optional<DocId> here = hosts_->commands.active_tab();
  const state::LeftPanelTarget& origin = tools.left_panel_target;
  const bool same_place = here ? origin.for_tab && origin.document == here
                               : !origin.for_tab && origin.for_combine == hosts_->commands.combine_open();
  if (!same_place) tools.all_tools_expanded = false;
}

bool QuarnApp::all_tools_screen(tk::Ui& ui) {
  collapse_all_tools_elsewhere();
  if (tools.mode != state::Mode::AllTools || !tools.all_tools_expanded) return false;
  const bool modal = dialog_state.dialog.has_value() || close_flow.pending.has_value() || palette.open ||
                     docs.link_prompt.has_value() || docs.remote_link.has_value();
  if (!modal && ui.ctx().input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) {
    tools.all_tools_expanded = false;
    return false;
  }
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  if (auto group = panels::all_tools_ui::show(ui, tokens, tools.all_tools_expanded, tools.all_tools_query))
    select_tool(*group);
  return true;
}

}  // namespace quarn_desktop
