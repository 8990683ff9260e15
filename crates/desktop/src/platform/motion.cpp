#include "quarn_desktop/platform/motion.hpp"

#include <limits>

namespace quarn_desktop::platform::motion {

std::optional<AnimationEffects> parse(std::string_view text) { return prefs::parse_animation_effects(text); }

std::expected<AnimationEffects, std::string> from_json(const nlohmann::json& v) {
  const std::string* text = nullptr;
  if (v.is_string()) {
    text = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    text = &v.begin().key();
  }
  if (text) {
    for (AnimationEffects a : {AnimationEffects::System, AnimationEffects::On, AnimationEffects::Off})
      if (*text == prefs::name(a)) return a;
  }
  return std::unexpected(std::string("unknown animation setting, expected one of `system`, `on`, `off`"));
}

nlohmann::json to_json(AnimationEffects a) { return std::string(prefs::name(a)); }

void Motion::poll_system(double now) {
  if (!probe) return;
  probed_at = now;
  if (auto answer = probe()) system_reduced_motion = *answer;
}

void Motion::sync_style(Styles& styles, bool on) {
  if (on && !saved) return;
  const StyleAnimation current = styles.dark_in_use ? styles.dark : styles.light;
  if (!saved) saved = current;
  const StyleAnimation target =
      on ? *saved : StyleAnimation{0, {0, 0}, std::numeric_limits<float>::infinity()};
  if (!(current == target)) {
    styles.dark = target;
    styles.light = target;
  }
  if (on) saved.reset();
}

bool enabled(AnimationEffects setting, const Motion& motion) {
  switch (setting) {
    case AnimationEffects::On: return true;
    case AnimationEffects::Off: return false;
    case AnimationEffects::System: return !motion.system_reduced_motion;
  }
  return true;
}

float zoom_delta(const ZoomInput& input) {
  if (input.entry && input.entry->first == input.pass && !input.gesture_zoom) return input.entry->second;
  if (input.gesture_zoom) return *input.gesture_zoom;
  return input.toolkit_zoom;
}

}  // namespace quarn_desktop::platform::motion
