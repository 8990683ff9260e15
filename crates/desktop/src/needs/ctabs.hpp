#pragma once
// What the tab strip calls that is built elsewhere.

#include <expected>
#include <string>
#include <string_view>

#include "quarn_desktop/window_controls/window_controls.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop {
class QuarlApp;
// The command executor: runs a command id of the command table.
bool app_execute(QuarlApp& app, std::string_view id);
// The open-file picker.
void app_open_dialog(QuarlApp& app);
}  // namespace quarn_desktop

namespace quarn_desktop::commands {
// The translated template with "{key}" filled by the command's shortcut.
std::string command_tip(const weft_ui::tk::Context& ctx, std::string_view english_template, std::string_view id);
}  // namespace quarn_desktop::commands

namespace quarn_desktop::menus::tab_context {
// Shows the file in the system file manager.
std::expected<void, std::string> reveal(std::string_view path);
}  // namespace quarn_desktop::menus::tab_context

namespace quarn_desktop::platform::window_controls {
// A window request for the shell, without a pointer grab.
void send_request(weft_ui::tk::Context& ctx, WindowRequest request);
}  // namespace quarn_desktop::platform::window_controls
