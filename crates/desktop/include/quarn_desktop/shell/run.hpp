#pragma once
// The frame loop: one frame of the application whenever something happened
// (input, a wake from another thread, a repaint the last frame asked for, an
// animation), an idle window that draws nothing and sleeps until then, the
// periodic save, and the close handshake with the application.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/instance/inbox.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "quarn_desktop/shell/renderer.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop::shell {

// Window commands a frame leaves for the loop to carry out after it.
struct FrameRequests {
  std::optional<std::string> title;
  bool close = false;  // the application closes the window itself (no question asked)
  bool minimise = false;
  bool attention = false;
  bool attention_reset = false;  // take the request for attention back
  bool restore_and_focus = false;  // leave the minimised state and take the focus
  std::optional<bool> full_screen;
  std::optional<std::array<int, 2>> inner_size;
  std::vector<platform::window_controls::WindowRequest> controls;  // the window's own controls, in order
};

// What the loop needs of the application object.
class LoopApp {
 public:
  virtual ~LoopApp() = default;
  // One frame, after the shell has fed the context this frame's input.
  virtual void frame(weft_ui::tk::Ui& ui, FrameRequests& out) = 0;
  virtual void save() = 0;
  // The close button (or SIGTERM): true lets the window close now; false
  // means the application asks first and closes through FrameRequests later.
  virtual bool close_requested() = 0;
  // Something animates or a result is awaited; false lets the loop sleep.
  virtual bool wants_frames() const = 0;
  virtual void shutdown() = 0;
};

struct RunOptions {
  // Empty: the steady clock. Tests inject one to reach the save without waiting.
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::chrono::steady_clock::duration save_interval = kAutoSaveInterval;
  // SIGTERM and SIGINT ask the application to close, as the close button does.
  bool close_on_signal = true;
  // Called after each drawn frame (benchmarks, tests).
  std::function<void(std::uint64_t frame)> after_frame;
};

// What the single-instance hand-over asks of the window, carried out on it:
// repaint requests come from the listener thread and only wake the loop; the
// others come from the UI thread. Made before the window opens, so the
// application can start (and its files open) meanwhile: until the window is
// attached, and once the loop has ended, the requests do nothing.
class HandOverWindow final : public instance::WindowRequests {
 public:
  HandOverWindow() = default;
  explicit HandOverWindow(weft_ui::shell::Window& window) { attach(window); }
  void attach(weft_ui::shell::Window& window);
  void request_repaint() override;
  void restore_and_focus() override;
  void request_attention() override;
  void detach() { window_ = nullptr; }

 private:
  weft_ui::shell::Window* window_ = nullptr;
  std::mutex wake_mutex_;  // the listener thread wakes while the UI thread attaches
  std::function<void()> wake_;
};

// Gives the window the geometry and title the application chose, then shows it.
void apply_window_options(weft_ui::shell::Window& window, const weft_ui::shell::WindowOptions& options);

// Runs frames until the window closes with the application's consent, then
// saves and shuts the application down. Answers the exit status (0).
int run(weft_ui::shell::Window& window, LoopApp& app, const RunOptions& options = {});

}  // namespace quarn_desktop::shell
