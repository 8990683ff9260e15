#include "quarn_desktop/persist/window_state.hpp"

#include <algorithm>

#include "quarn_desktop/prefs/store.hpp"

namespace quarn_desktop::persist::window_state {

WindowState WindowState::started_with(const prefs::KeyValueStore* store) {
  WindowState s;
  if (store != nullptr) s.stored = store->get_string(prefs::kWindowKey);
  return s;
}

std::optional<Size> WindowState::repair(const Viewport& viewport) {
  if (repaired) return std::nullopt;
  // A minimised window or one not yet sized says nothing about the stored
  // geometry: look again on a later frame.
  if (viewport.minimised || !viewport.inner) return std::nullopt;
  repaired = true;
  if (viewport.inner->width > kSizeLimit || viewport.inner->height > kSizeLimit) return std::nullopt;
  // Forget the bad geometry so a save while minimised removes it instead of
  // writing it back.
  stored.reset();
  Size size = kDefaultSize;
  if (viewport.monitor) {
    size.width = std::min(size.width, kScreenShare * viewport.monitor->width);
    size.height = std::min(size.height, kScreenShare * viewport.monitor->height);
  }
  return size;
}

void save_step(prefs::KeyValueStore& store, WindowState& window, bool minimised,
               const std::string& preferences_text) {
  if (minimised) {
    if (window.stored)
      store.set_string(prefs::kWindowKey, *window.stored);
    else
      store.remove_string(prefs::kWindowKey);
  } else {
    window.stored = store.get_string(prefs::kWindowKey);
  }
  store.set_string(prefs::kPrefsKey, preferences_text);
}

}  // namespace quarn_desktop::persist::window_state
