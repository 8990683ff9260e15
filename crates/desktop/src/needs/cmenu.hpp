#pragma once
// Functions the menus and the mode bar call that are built elsewhere.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::commands {
// The translated template with "{key}" filled by the command's shortcut text.
std::string command_tip(const weft_ui::tk::Context& ctx, std::string_view tmpl, std::string_view id);
// A shortcut's text in the UI language.
std::string shortcut_label(const weft_ui::tk::Context& ctx, const quarn_engine::commands::Shortcut& shortcut);
}  // namespace quarn_desktop::commands

namespace quarn_platform::os_clipboard {
// The clipboard's text as the window shell reads it; none without text.
std::optional<std::string> read_text();
}  // namespace quarn_platform::os_clipboard
