#pragma once
// Whether the interface animates: the setting, the switch that makes the
// toolkit's animations and scroll easing finish at once and restores them
// exactly, and the zoom reader the canvas uses for the current frame.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quarn_desktop/prefs/values.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::platform::motion {

// System (the default), On, Off; stored as "system", "on", "off".
using AnimationEffects = prefs::AnimationEffects;

// The typed form: the three names in any ASCII case, nothing else (no
// white space around them).
std::optional<AnimationEffects> parse(std::string_view text);

// The stored form: exactly "system", "on" or "off" (lower case), or an
// object whose only member is one of them with a null value. Anything else
// is refused with the accepted names.
std::expected<AnimationEffects, std::string> from_json(const nlohmann::json& v);
nlohmann::json to_json(AnimationEffects a);

// The animation values of one toolkit style.
struct StyleAnimation {
  float animation_time = 0;
  std::array<float, 2> scroll_duration{0, 0};  // shortest, longest
  float scroll_speed = 0;                      // points per second
  bool operator==(const StyleAnimation&) const = default;
};

// The toolkit's two styles and which one is in force.
struct Styles {
  StyleAnimation dark;
  StyleAnimation light;
  bool dark_in_use = false;
};

struct Motion {
  // Wheel handling state kept for the unsmoothed wheel.
  std::optional<std::uint64_t> wheel_frame;
  std::array<float, 2> wheel_scroll{0, 0};
  float wheel_zoom = 1;
  // Whether the system asks for reduced motion: yes, no, or no answer.
  std::function<std::optional<bool>()> probe;
  double probed_at = 0;  // input time of the last probe, seconds
  // The input time that must pass between two probes.
  static constexpr double kProbeInterval = 2.0;
  // The values in force before animation was switched off.
  std::optional<StyleAnimation> saved;
  bool system_reduced_motion = false;

  // Asks the probe and keeps its answer; no answer keeps the last one.
  void poll_system(double now);
  // Asks the probe when `kProbeInterval` or more has passed since the last
  // ask; nothing without a probe.
  void poll_system_when_due(double now);
  // Switches the toolkit's animation off or back to what it was. Returns at
  // once while animation is on and nothing was saved, and writes the styles
  // only when a value differs.
  void sync_style(Styles& styles, bool enabled);
  // The same on the toolkit's own animation settings. The toolkit has one
  // animation time for both themes and eases a scroll over three of it,
  // with no speed limit of its own.
  void sync_style(weft_ui::tk::Context& ctx, bool enabled);
};

// A probe that never waits: each ask starts a fresh `read` on a worker
// unless one is still running, and answers with what the newest finished
// read gave (none before the first one has finished). The first read starts
// at once.
std::function<std::optional<bool>()> off_thread(std::function<std::optional<bool>()> read);

// Whether animation is in force: System follows the system's reduced-motion
// request.
bool enabled(AnimationEffects setting, const Motion& motion);

// What zoom_delta reads of the toolkit for the current pass.
struct ZoomInput {
  std::optional<std::pair<std::uint64_t, float>> entry;  // (pass, factor) left by the wheel handling
  std::uint64_t pass = 0;
  std::optional<float> gesture_zoom;  // a multi-touch gesture in progress
  float toolkit_zoom = 1;             // the toolkit's own smoothed factor
};

// The zoom of the current pass: the wheel handling's fresh entry, else a
// gesture's factor, else the toolkit's own.
float zoom_delta(const ZoomInput& input);

}  // namespace quarn_desktop::platform::motion
