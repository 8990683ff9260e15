#pragma once
// The wheel without smoothing: while animation effects are off, a frame's
// wheel and zoom events are summed at once into one scroll delta and one zoom
// factor, so pages move by the whole wheel step in the frame it happened.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "quarn_desktop/input/raw.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::input {

struct WheelOptions {
  float line_speed = 100;            // points per line
  // Scroll points to the exponent of the zoom: a Ctrl+wheel notch zooms by
  // the same 10 % as when the wheel is smoothed.
  float zoom_speed = std::log(kZoomPerNotch) / kZoomLinePoints;
  tk::Modifiers zoom = tk::Modifiers::CTRL();
  tk::Modifiers horizontal = tk::Modifiers::SHIFT();
  tk::Modifiers vertical = tk::Modifiers::ALT();
};

// Whether held modifiers select a wheel modifier pattern: Alt and Shift as
// far as the pattern names them, the command key (Ctrl) exactly.
bool matches_pattern(tk::Modifiers held, tk::Modifiers pattern);

struct WheelFrame {
  tk::Vec2 scroll;
  float zoom = 1;
};

// The gesture's modifiers from its start to its end or cancel, across frames.
struct WheelLatch {
  std::optional<tk::Modifiers> modifiers;
};

// The scroll and zoom of `frame`. The first call of a frame sums its events
// and keeps the result in `motion`; further passes of the same frame get no
// scroll and no zoom. `wheel_reset` says the canvas reset the wheel in this
// pass, which ends the latched gesture.
WheelFrame unsmoothed_wheel(platform::motion::Motion& motion, WheelLatch& latch,
                            std::span<const Event> events, const WheelOptions& options, float page_height,
                            std::uint64_t frame, bool wheel_reset);

// The id of the temporary value holding (pass, zoom factor) for the zoom
// reader of the motion settings.
tk::Id wheel_zoom_id();
// The temporary value the canvas's wheel reset leaves: the pass in which it
// reset the wheel, keyed with the viewport.
tk::Id wheel_reset_id(tk::Id viewport);

// One pass with animation off: computes the frame's wheel, writes its scroll
// as the toolkit's wheel delta of the pass and leaves (pass, zoom) for the
// zoom reader.
void apply_unsmoothed_wheel(tk::Context& ctx, platform::motion::Motion& motion, WheelLatch& latch,
                            std::span<const Event> events, const WheelOptions& options, std::uint64_t frame);

// With animation on the toolkit's own handling applies; the latch and the
// frame mark are forgotten.
void forget_wheel(platform::motion::Motion& motion, WheelLatch& latch);

}  // namespace quarn_desktop::input
