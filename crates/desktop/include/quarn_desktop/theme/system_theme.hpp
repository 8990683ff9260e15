#pragma once
// Following the window system's light or dark appearance: the desktop
// portal's colour scheme where one answers, else the desktop settings'
// colour scheme, asked on a worker so the UI thread never waits for a
// child process; and the per-frame step that keeps the palette in force
// equal to what the preference resolves to.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>

#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_platform/process.hpp"

namespace quarn_desktop::theme {

using prefs::SystemTheme;

// The portal's answer to Settings.Read of org.freedesktop.appearance
// color-scheme as gdbus prints it, "(<<uint32 1>>,)": 1 dark, 2 light,
// anything else (0 is "no preference") none.
std::optional<SystemTheme> parse_portal_scheme(std::string_view gdbus_output);
// gsettings' org.gnome.desktop.interface color-scheme: 'prefer-dark' is
// dark, 'prefer-light' and 'default' light, anything else none.
std::optional<SystemTheme> parse_gsettings_scheme(std::string_view output);

using SystemThemeProbe = std::function<std::optional<SystemTheme>()>;
// Asks the portal through gdbus, else gsettings; each started with an
// argument list through `runner`. Blocks: run it off the UI thread.
SystemThemeProbe system_theme_probe(std::shared_ptr<quarn_platform::process::Runner> runner);

// The latest answer of a probe that runs on a worker at most once every
// `interval` seconds, read without waiting.
class SystemThemeWatch {
 public:
  explicit SystemThemeWatch(SystemThemeProbe probe, double interval_seconds = 3.0);
  // Takes a finished answer, starts the next probe when none runs and the
  // last began `interval` ago, and returns the latest answer (none until
  // one came). `wake` is called from the worker when the answer changed.
  std::optional<SystemTheme> poll(double now, std::function<void()> wake = {});
  // Whether a probe is running.
  bool probing() const { return pending_.valid(); }

 private:
  SystemThemeProbe probe_;
  double interval_;
  std::optional<double> started_;
  std::future<std::optional<SystemTheme>> pending_;
  std::optional<SystemTheme> latest_;
};

// The window system's appearance as this context last heard it: the watch
// kept in the context's memory is asked (and started on first use, so the
// first answer comes a few frames later); none until an answer came.
std::optional<SystemTheme> reported_system_theme(tk::Context& ctx);

// The GUI side of a theme choice made during a frame: the appearance the
// window system reported and the palette applied to `ctx`, which must
// outlive the handle's use.
prefs::ThemeContext gui_theme_context(tk::Context& ctx);

// Resolves the preference with the system's appearance and applies the
// palette when nothing was applied yet or the kind in force differs.
// Returns whether the palette in force is dark.
bool follow(tk::Context& ctx, ThemePreference preference, std::optional<SystemTheme> system);

}  // namespace quarn_desktop::theme
