#pragma once
// The application object as the main loop uses it. Stands in for
// quarn_desktop/app/app.hpp until that is built; the names and signatures
// are the application object's own.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/instance/inbox.hpp"
#include "quarn_desktop/prefs/window_state.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {

namespace app {
struct WindowRequests {
  std::optional<std::string> title;
  bool close = false, minimise = false, attention = false;
  std::optional<bool> full_screen;
  std::optional<persist::window_state::Size> geometry;  // inner size
};
}  // namespace app

class QuarlApp {
 public:
  static std::unique_ptr<QuarlApp> create();
  void frame(weft_ui::tk::Ui& ui, app::WindowRequests& out);
  void save();
  bool close_requested();
  bool wants_frames() const;
  void shutdown();

  // Stand-in state.
  std::shared_ptr<instance::Inbox> inbox;
  std::shared_ptr<instance::WindowRequests> window_requests;
  bool titled = false;
};

namespace app {
struct StartOptions {
  entry::Arguments arguments;
  std::shared_ptr<instance::Inbox> inbox;
  std::shared_ptr<instance::WindowRequests> window_requests;
  std::function<std::chrono::steady_clock::time_point()> clock;
};
std::unique_ptr<QuarlApp> start(StartOptions options);
weft_ui::shell::WindowOptions window_options(const QuarlApp& app);
}  // namespace app

}  // namespace quarn_desktop
