// The Tools pane as the application hands it over: the tool state, the
// front tab's view and document, the preferences it shows and the command
// rules it greys by, and what it asked for handed back to the application.

#include <utility>

#include "quarn_desktop/app/active.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"

namespace quarn_desktop::panels::tools {

Pane pane_of(QuarnApp& app) {
  canvas::DocView* view = active_view(app);
  Pane pane{app.tools};
  pane.view = view;
  pane.doc = view ? app.docs.session.get(view->doc) : nullptr;
  pane.document = app.docs.active && *app.docs.active < app.docs.tabs.size();
  pane.pinned_tools = app.prefs.pinned_tools;
  pane.custom_stamps = &app.prefs.custom_stamps;
  pane.signature = app.prefs.signature ? &*app.prefs.signature : nullptr;
  pane.initials = app.prefs.initials ? &*app.prefs.initials : nullptr;
  pane.units = app.prefs.units;
  pane.ocr_tables = [&app](tk::Ui& ui, const theme::Tokens& tokens) { app.tables().draw(ui, tokens); };
  pane.enabled = [&app](const quarn_engine::commands::CommandSpec& spec) { return app.command_enabled(spec); };
  return pane;
}

void ask(QuarnApp& app, Pane& pane) {
  for (auto& asked : std::exchange(pane.tool_asks, {})) app.ask(std::move(asked));
  for (const auto& command : std::exchange(pane.commands, {})) app.ask_catalogue(command);
  if (std::exchange(pane.create_stamp, false)) app.stamps().choose_file();
}

}  // namespace quarn_desktop::panels::tools
