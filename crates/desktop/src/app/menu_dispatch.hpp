#pragma once
// The application's command path as the menus and the mode bar use it.

#include <string_view>

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop::menus {

// A chosen command, handed on as a shortcut would be.
inline void dispatch(QuarnApp& app, weft_ui::tk::Context& ctx, std::string_view id) { app.dispatch_command(ctx, id); }

// Whether the command of this row can run now.
inline bool enabled(const QuarnApp& app, const quarn_engine::commands::CommandSpec& spec) {
  // Commands this build has no action for are greyed, not offered.
  return app.command_enabled(spec.id);
}

}  // namespace quarn_desktop::menus
