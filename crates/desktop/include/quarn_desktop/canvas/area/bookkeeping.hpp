#pragma once
// What the view records after its pages are drawn: the paging edge flags,
// movement since the last frame, the scroll direction, and the page-step
// timer of full-screen presentation.

#include <cstddef>
#include <optional>

#include "quarn_desktop/canvas/scroll.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::area {

// The scroll area's current and target offsets reduced to one position:
// each axis clamped to at least 0, the smaller of the two.
weft_ui::tk::Vec2 settled_offset(weft_ui::tk::Vec2 current, weft_ui::tk::Vec2 target);

struct EdgeInputs {
  weft_ui::tk::Vec2 offset;
  weft_ui::tk::Vec2 content_size;
  weft_ui::tk::Rect viewport;
  std::optional<std::size_t> first_on_screen;
  bool continuous = true;
  bool page_gaps = true;
  std::optional<weft_ui::tk::Rect> row_rect;  // the current row on screen
};

void edge_flags(ScrollState& scroll, const EdgeInputs& in);

struct BookkeepingInputs {
  weft_ui::tk::Vec2 offset;
  weft_ui::tk::Vec2 content_size;
  double now = 0.0;
  bool motion_delta = false;  // the motion step produced a scroll delta
  bool bar_interacted = false;
};

struct BookkeepingOut {
  bool repaint_after_028 = false;  // moved: re-plan once movement stops
  bool moved_by_bar = false;       // tell an open find bar the view moved
  bool stop_glide = false;         // the glide ran into an end
};

BookkeepingOut bookkeeping(ScrollState& scroll, const BookkeepingInputs& in);

struct StepTimerInputs {
  std::optional<StepDirection> request;
  bool link_activated = false;
  bool has_selection = false;
  unsigned click_count = 0;
  bool presenting = false;  // full-screen presentation holds saved settings
  double now = 0.0;
  double double_click_delay = 0.3;
};

struct StepTimerOut {
  std::optional<StepDirection> step;  // carry out this page step now
  std::optional<double> repaint_after;
};

StepTimerOut page_step_timer(ScrollState& scroll, const StepTimerInputs& in);

}  // namespace quarn_desktop::canvas::area
