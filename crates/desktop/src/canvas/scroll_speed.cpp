/*
 * Turns the scroll speed preference into distances for line scrolling and for keys, and passes the
 * line distance to the toolkit's input settings.
 */
#include "quarn_desktop/canvas/scroll_speed.hpp"

#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::scroll_speed {

std::optional<ScrollSpeed> parse(std::string_view text) { return prefs::parse_scroll_speed(text); }

float line_points(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::Slow: return 50.0f;
    case ScrollSpeed::Fast: return 200.0f;
    // Normal leaves the switch and shares the final return, which also covers a value outside the
    // enumerators.
    case ScrollSpeed::Normal: break;
  }
  return 100.0f;
}

float key_step(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::Slow: return 20.0f;
    case ScrollSpeed::Fast: return 80.0f;
    case ScrollSpeed::Normal: break;
  }
  return 40.0f;
}

void set_line_speed(ScrollSpeed speed, weft_ui::tk::Context& ctx) {
  const float wanted = line_points(speed);
  if (ctx.input().line_scroll != wanted) ctx.input().line_scroll = wanted;
}

}  // namespace quarn_desktop::canvas::scroll_speed
