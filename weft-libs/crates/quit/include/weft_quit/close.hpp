#pragma once
// The quit library's answer to a chosen menu command: the built-in quit
// command closes the main window exactly as the window's own close button does.

#include <weft_ui/tk/context.hpp>

#include <string_view>

namespace weft_quit::close {

inline constexpr std::string_view kQuitId = "weft-quit.quit";

// True, after asking the root window to close, when `id` is exactly the quit
// id. The close goes through the window shell's own close request, so the
// application's close check still runs.
bool on_menu_event(weft_ui::tk::Context& ctx, std::string_view id);

}  // namespace weft_quit::close
