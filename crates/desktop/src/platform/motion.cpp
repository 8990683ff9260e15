/*
 * Decides whether the interface animates, from the user's setting and the system's wish for
 * reduced motion, and applies that to the toolkit's style. Motion polls a probe at intervals, and
 * off_thread can wrap a slow one so that it doesn't hold up the caller. The function enabled
 * combines the answer with the setting, and sync_style sets the animation times to zero and later
 * back.
 */
#include "quarn_desktop/platform/motion.hpp"

#include <chrono>
#include <future>
#include <limits>
#include <memory>

#include "weft_ui/tk/animation.hpp"

namespace quarn_desktop::platform::motion {

std::optional<AnimationEffects> parse(std::string_view text) { return prefs::parse_animation_effects(text); }

std::expected<AnimationEffects, std::string> from_json(const nlohmann::json& v) {
  return prefs::read_animation_effects(v);
}

nlohmann::json to_json(AnimationEffects a) { return std::string(prefs::name(a)); }

void Motion::poll_system(double now) {
  if (!probe) return;
  // Noted even if the probe has no answer: the previous value then stays, and the next try waits a
  // full interval.
  probed_at = now;
  if (auto answer = probe()) system_reduced_motion = *answer;
}

void Motion::poll_system_when_due(double now) {
  if (probe && now - probed_at >= kProbeInterval) poll_system(now);
}

void Motion::sync_style(weft_ui::tk::Context& ctx, bool on) {
  if (on && !saved) return;
  const float time = weft_ui::tk::animation::time(ctx);
  const StyleAnimation current{time, {3 * time, 3 * time}, std::numeric_limits<float>::infinity()};
  Styles styles{current, current, false};
  sync_style(styles, on);
  if (styles.light.animation_time != time) weft_ui::tk::animation::set_time(ctx, styles.light.animation_time);
}

// `saved` holds the original times while animation is off. Turning it off twice keeps the first
// copy: 0.2 is saved, the times become 0, and the second call doesn't overwrite 0.2 with 0.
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

// Each call hands out the newest finished answer and starts another read when none is running, so
// the first answers can be none. Destroying the last copy of the returned function waits for a
// running read, as futures from std::async do.
std::function<std::optional<bool>()> off_thread(std::function<std::optional<bool>()> read) {
  struct Reads {
    std::function<std::optional<bool>()> read;
    std::future<std::optional<bool>> running;
    std::optional<bool> newest;
    void start() { running = std::async(std::launch::async, read); }
  };
  auto reads = std::make_shared<Reads>();
  reads->read = std::move(read);
  if (reads->read) reads->start();
  return [reads]() -> std::optional<bool> {
    if (!reads->read) return std::nullopt;
    if (reads->running.valid() && reads->running.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      reads->newest = reads->running.get();
    }
    if (!reads->running.valid()) reads->start();
    return reads->newest;
  };
}

// An entry counts for its own pass alone, and a gesture outranks it: an entry of 1.1 for pass 7 is
// used in pass 7, but in pass 8 the toolkit's value is.
float zoom_delta(const ZoomInput& input) {
  if (input.entry && input.entry->first == input.pass && !input.gesture_zoom) return input.entry->second;
  if (input.gesture_zoom) return *input.gesture_zoom;
  return input.toolkit_zoom;
}

}  // namespace quarn_desktop::platform::motion
