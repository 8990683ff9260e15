/*
 * Derives the scroll state that one frame leaves for the next: edge flags, direction, stillness
 * and a delayed page step. It is kept in ScrollState, where bookkeeping compares the new offset
 * with the stored one. Times come in as arguments, so nothing here reads a clock.
 */
#include "quarn_desktop/canvas/area/bookkeeping.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::area {

using weft_ui::tk::Vec2;

// Takes the smaller of the two on each axis, neither below 0: current 500 with target 300 gives
// 300, current 100 stays 100.
Vec2 settled_offset(Vec2 current, Vec2 target) {
  return {std::min(std::max(current.x, 0.0f), std::max(target.x, 0.0f)),
          std::min(std::max(current.y, 0.0f), std::max(target.y, 0.0f))};
}

void edge_flags(ScrollState& s, const EdgeInputs& in) {
  const float vh = in.viewport.height(), vw = in.viewport.width();
  if (in.first_on_screen && !in.continuous) {
    s.edge_page = *in.first_on_screen;
    s.at_top = in.offset.y <= (in.page_gaps ? 15.0f : 29.0f) ? 1 : 0;
    s.at_bottom = in.offset.y >= std::max(in.content_size.y - vh, 0.0f) - 1.0f ? 1 : 0;
  } else {
    // 2 means the edges are not known; motion_step then passes none on.
    s.at_top = 2;
  }
  bool left = in.offset.x <= 1.0f || (in.row_rect && in.row_rect->min.x >= in.viewport.min.x - 1.0f);
  s.at_left = left ? 1 : 0;
  s.at_right = in.offset.x >= std::max(in.content_size.x - vw, 0.0f) - 1.0f ||
               (in.row_rect && in.row_rect->max.x <= in.viewport.max.x + 1.0f);
}

BookkeepingOut bookkeeping(ScrollState& s, const BookkeepingInputs& in) {
  BookkeepingOut out;
  const float dx = in.offset.x - s.scroll_offset[0], dy = in.offset.y - s.scroll_offset[1];
  const float moved = std::sqrt(dx * dx + dy * dy);
  if (in.bar_interacted && moved > 2.0f) out.moved_by_bar = true;
  if (moved > 2.0f) {
    s.scrolling_until = in.now + 0.25;
    out.repaint_after_028 = true;
  }
  if (in.motion_delta) {
    if (moved > 0.01f) {
      s.still_frames = 0;
    } else {
      const bool was_still = s.still_frames != 0;
      if (s.still_frames < 255) ++s.still_frames;
      // The second motion frame without movement, with no moving one between, stops the glide.
      if (was_still) {
        out.stop_glide = true;
        s.still_frames = 0;
      }
    }
  }
  if (in.content_size.x == s.last_content_size[0] && in.content_size.y == s.last_content_size[1]) {
    if (dy > 0.5f)
      s.scroll_direction = 1;
    else if (dy < -0.5f)
      s.scroll_direction = -1;
  } else {
    s.scroll_direction = 0;
  }
  // Stored last, since the differences above need the previous frame's values.
  s.scroll_offset = {in.offset.x, in.offset.y};
  s.last_content_size = {in.content_size.x, in.content_size.y};
  return out;
}

// With a delay of 0.3, a request at 10.0 falls due at 10.3; a frame at 10.1 asks for a repaint
// after 0.2.
StepTimerOut page_step_timer(ScrollState& s, const StepTimerInputs& in) {
  StepTimerOut out;
  if (in.request && !in.link_activated && !in.has_selection && in.click_count < 2)
    s.page_step = ScheduledStep{*in.request, in.now + in.double_click_delay};
  if (!s.page_step) return out;
  if (in.link_activated || in.has_selection || !in.presenting) {
    s.page_step.reset();
    return out;
  }
  if (in.now >= s.page_step->due) {
    out.step = s.page_step->direction;
    s.page_step.reset();
  } else {
    out.repaint_after = std::max(s.page_step->due - in.now, 0.0);
  }
  return out;
}

}  // namespace quarn_desktop::canvas::area
