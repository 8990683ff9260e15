#pragma once
// The window geometry found at start, and the one-time repair of a window
// that comes back as a tiny unusable rectangle.

#include <optional>
#include <string>

namespace quarn_desktop::prefs {
class KeyValueStore;
}

namespace quarn_desktop::persist::window_state {

struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size&) const = default;
};

// What the window shell reports for the main window in this frame.
struct Viewport {
  bool minimised = false;
  std::optional<Size> inner;    // none until the shell has reported it
  std::optional<Size> monitor;  // none when the shell does not know it
};

inline constexpr float kSizeLimit = 64.5f;
inline constexpr Size kDefaultSize{1440.0f, 920.0f};
inline constexpr float kScreenShare = 0.9f;

struct WindowState {
  // The last good "window" text: the store's at start, then replaced by each
  // save while the window is not minimised; a repair forgets it.
  std::optional<std::string> stored;
  bool repaired = false;

  // stored = the store's "window" text (none without a store or key).
  static WindowState started_with(const prefs::KeyValueStore* store);

  // Called at the start of every frame. Waits while the window is minimised
  // or its size is unknown; then checks once. Returns the inner size to ask
  // the window shell for when the window came back at most 64.5 x 64.5.
  std::optional<Size> repair(const Viewport& viewport);
};

// The save step, run every 30 seconds and at exit after the window shell has
// written the current geometry under "window": while the window is
// minimised the last good geometry is written back (or "window" removed when
// none is known), so the next start opens where the window was last shown;
// otherwise the current text becomes the last good one. Then the
// preferences text is stored under "quarn" (never under "printweft").
void save_step(prefs::KeyValueStore& store, WindowState& window, bool minimised,
               const std::string& preferences_text);

}  // namespace quarn_desktop::persist::window_state
