#pragma once
// Scroll position bookkeeping of one view: the absolute offset request, page
// alignment, hand panning, render scale and its settle deadline, the paging
// edge flags, movement records, the page-step timer and the drag latches of
// the pages.

#include <array>
#include <cstdint>
#include <optional>

#include "weft_ui/tk/id.hpp"

namespace quarn_desktop::canvas {

enum class StepDirection : std::uint8_t { Forward = 0, Back = 1 };

struct ScheduledStep {
  StepDirection direction = StepDirection::Forward;
  double due = 0.0;
};

struct ScrollState {
  // Requests and panning.
  std::optional<std::array<float, 2>> offset_request;  // absolute (x, y) to show next
  std::uint8_t page_align = 2;                         // 0 left, 1 right, 2 none
  std::optional<weft_ui::tk::Id> pages_id;             // the pages' pointer surface
  bool secondary_pan = false;

  // Render scale of the last change, when it stops counting as new, and the
  // frame's scale in 16.16 fixed point.
  float render_scale = 0.0f;
  double settle_deadline = 0.0;
  std::uint64_t render_key = 0;

  // Where the view stood after the last frame.
  std::size_t edge_page = 0;
  std::uint8_t at_top = 2;  // 0 no, 1 yes, 2 not computed
  std::uint8_t at_bottom = 0;
  std::uint8_t at_left = 2;  // 0 no, 1 yes, 2 not computed
  bool at_right = false;
  std::array<float, 2> scroll_offset{0.0f, 0.0f};
  std::array<float, 2> last_content_size{0.0f, 0.0f};
  std::int8_t scroll_direction = 0;  // +1 down, -1 up
  double scrolling_until = 0.0;
  std::uint8_t still_frames = 0;
  std::optional<ScheduledStep> page_step;

  // The frame's input time and whether the pointer pans (hand tool or
  // Space held), as the render planning reads them.
  double frame_time = 0.0;
  bool panning = false;

  // Latches of the page drawing.
  bool drag_select_armed = false;
  bool escape_latch = false;
};

}  // namespace quarn_desktop::canvas
