/*
 * Joins the tools pane to the application's services. pane() gathers the state one drawing pass
 * needs, and hand_over() then passes on what that pass queued, so it must be called after drawing.
 * Pinning goes straight to the preferences through the command helpers.
 */
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"

#include <string>
#include <utility>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::panels::tools_pane {

tools::Pane ToolsPane::pane() {
  canvas::DocView* view = services_.front_view();
  open::AppState& docs = services_.documents();
  prefs::Preferences& prefs = services_.preferences();
  tools::Pane pane{services_.tool_state()};
  pane.view = view;
  pane.doc = view ? docs.session.get(view->doc) : nullptr;
  // An active index past the last tab counts as no open document.
  pane.document = docs.active && *docs.active < docs.tabs.size();
  pane.pinned_tools = prefs.pinned_tools;
  pane.custom_stamps = &prefs.custom_stamps;
  // Points into the preferences, so the pane must not be used after the signature there is
  // cleared.
  pane.signature = prefs.signature ? &*prefs.signature : nullptr;
  pane.initials = prefs.initials ? &*prefs.initials : nullptr;
  pane.units = prefs.units;
  pane.ocr_tables = neighbours_.ocr_tables;
  pane.enabled = neighbours_.enabled;
  return pane;
}

void ToolsPane::hand_over(tools::Pane& pane) {
  // Each queue is emptied before its entries are passed on, so a second call can't send them
  // again.
  for (auto& asked : std::exchange(pane.tool_asks, {})) neighbours_.ask_tool(std::move(asked));
  for (const auto& command : std::exchange(pane.commands, {})) neighbours_.ask_catalogue(command);
  if (std::exchange(pane.create_stamp, false)) neighbours_.create_stamp();
}

bool ToolsPane::pin(std::string_view group) {
  return commands::pin_tool(services_.preferences().pinned_tools, commands_, group);
}

void ToolsPane::unpin(std::string_view group) {
  commands::unpin_tool(services_.preferences().pinned_tools, commands_, group);
}

}  // namespace quarn_desktop::panels::tools_pane
