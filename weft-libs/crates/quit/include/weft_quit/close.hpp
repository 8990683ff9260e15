#pragma once
// The quit library's answer to a chosen menu command: the built-in quit
// command closes the main window exactly as the window's own close button does.

#include <string_view>

namespace weft_quit::close {

inline constexpr std::string_view kQuitId = "weft-quit.quit";

// The root window's close request, as the window shell raises it for its own
// close button (so the application's close check still runs).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void close_root() = 0;
};

// True, after asking the root window to close, when `id` is exactly the quit id.
bool on_menu_event(WindowControl& window, std::string_view id);

}  // namespace weft_quit::close
