/*
 * Serves the tab strip's calls by passing them on: commands go to the application object, tips are
 * built from the engine's command table, and window requests are queued in the context's memory.
 * Revealing a file only returns an error text.
 */
#include "ctabs.hpp"

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/commands.hpp"

namespace quarn_desktop {

bool app_execute(QuarlApp& app, std::string_view id) {
  app.run_command(id);
  return true;
}

void app_open_dialog(QuarlApp& app) { app.run_command("file.open"); }

}  // namespace quarn_desktop

namespace quarn_desktop::commands {

std::string command_tip(const weft_ui::tk::Context&, std::string_view english_template, std::string_view id) {
  std::string key;
  // The key stays empty for an id the table does not know and for a command without a shortcut, so
  // "{key}" is then filled with nothing.
  if (const auto* spec = quarn_engine::commands::command(id); spec && spec->shortcut)
    key = spec->shortcut->label(false);
  return i18n::fmt(english_template, {{"key", key}});
}

}  // namespace quarn_desktop::commands

namespace quarn_desktop::menus::tab_context {

std::expected<void, std::string> reveal(std::string_view) {
  return std::unexpected(std::string("Revealing a file is not built yet"));
}

}  // namespace quarn_desktop::menus::tab_context

namespace quarn_desktop::platform::window_controls {

void send_request(weft_ui::tk::Context& ctx, WindowRequest request) {
  // The list is created on first use; a reader must use the same id and the same vector type to
  // find it.
  ctx.memory()
      .get_or_insert<std::vector<WindowRequest>>(weft_ui::tk::Id::from("quarn-window-controls").with("requests"))
      .push_back(request);
}

}  // namespace quarn_desktop::platform::window_controls
