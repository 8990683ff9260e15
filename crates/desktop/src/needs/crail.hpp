#pragma once
// Built elsewhere; stand-in until then.

#include <string>

#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::commands {

// The shortcut's text in the UI language ("Ctrl+Shift+S").
std::string shortcut_label(const weft_ui::tk::Context& ctx, const quarn_engine::commands::Shortcut& shortcut);

}  // namespace quarn_desktop::commands
