#pragma once
// What the window loop and the application hand each other: the window
// commands a frame wants, what the shell knows of the window, what main
// hands over at start-up, and the start-up itself with the window's first
// geometry.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/instance/inbox.hpp"
#include "quarn_desktop/persist/window_state.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop {

class QuarnApp;

namespace app {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Window commands a frame wants, carried out by the shell after the frame.
struct WindowRequests {
  std::optional<std::string> title;
  bool close = false;
  bool minimise = false;
  bool attention = false;          // ask for the user's attention (critical)
  bool attention_reset = false;    // stop asking for it
  bool restore_and_focus = false;  // leave the minimised state and take the focus
  std::optional<bool> full_screen;
  std::optional<persist::window_state::Size> geometry;  // the inner size to set
  // What the window's own controls asked of the window manager (move,
  // maximise or restore, ...), in the order asked.
  std::vector<platform::window_controls::WindowRequest> controls;
};

// What the shell knows of the window and the toolkit's input does not say:
// told before each frame (and before save) when it changed. Without it the
// window counts as shown, its inner size as the toolkit's screen rectangle.
struct WindowInfo {
  bool minimised = false;
  std::optional<persist::window_state::Size> inner;
  std::optional<persist::window_state::Size> monitor;
  // The shell's own text form of the window geometry, written under
  // "window" before each save; none when the shell keeps it itself.
  std::optional<std::string> geometry_text;
  // Device pixels per point of the last frame drawn; none before the first.
  std::optional<float> pixels_per_point;
  bool maximised = false;  // unknown counts as not
};

// What main hands over after the command line and the election.
struct StartOptions {
  entry::Arguments arguments;
  std::shared_ptr<instance::Inbox> inbox;                     // may be null
  std::shared_ptr<instance::WindowRequests> window_requests;  // may be null
  Clock clock;                                                // empty: the real clock
  // Where the preferences store lives; none: the settings folder. Tests
  // point these at a temporary folder.
  std::optional<std::filesystem::path> settings_folder;
  // The recovery folder; none: the program's own.
  std::optional<std::filesystem::path> recovery_folder;
  // Whether the system asks for reduced motion (yes, no or no answer), asked
  // by the frame; empty: the desktop's own setting, read off the UI thread.
  std::function<std::optional<bool>()> motion_probe;
};

// The start-up steps that fill the object: unit, stored preferences, window
// state, recovery, and the command line's files queued on the open worker.
std::unique_ptr<QuarnApp> start(StartOptions options);
// One launch option applied to the running application, as on the command
// line (the control channel's "ui.set").
std::expected<void, std::string> set_option(QuarnApp& app, const std::string& name, const std::string& value);

// The text kept under "window" when the shell gives none of its own, and its
// reading back (none for text of another form).
std::string geometry_text(persist::window_state::Size inner);
std::optional<persist::window_state::Size> read_geometry(std::string_view text);

// The window's first geometry: the stored size when it reads back, else
// 1440 x 920.
weft_ui::shell::WindowOptions window_options(const QuarnApp& app);

}  // namespace app

}  // namespace quarn_desktop
