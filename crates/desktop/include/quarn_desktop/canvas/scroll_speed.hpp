#pragma once
// The mouse-wheel speed preference and what it sets: the toolkit's
// line-scroll distance and the step of the arrow keys.

#include <optional>
#include <string_view>

#include "quarn_desktop/prefs/values.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::canvas::scroll_speed {

// Slow, Normal, Fast; the preferences' own type, so the stored value and
// the canvas never disagree.
using ScrollSpeed = prefs::ScrollSpeed;

// Exactly "slow", "normal" or "fast" in any ASCII case, without trimming.
std::optional<ScrollSpeed> parse(std::string_view text);
// Points scrolled per wheel notch: 50, 100 or 200.
float line_points(ScrollSpeed speed);
// Points the arrow keys scroll: 20, 40 or 80.
float key_step(ScrollSpeed speed);
// Writes the speed's line distance into the toolkit's input options when it
// differs from the current one; called every frame before input is handled.
void set_line_speed(ScrollSpeed speed, weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::canvas::scroll_speed
