#pragma once
// Scrolling motion of one view: wheel notches and smoothing, fling, glide,
// wheel paging and auto-scroll.
//
// Once per frame the document area calls, in this order:
//   1. begin_motion (before the pages are laid out): the middle-button drag
//      and the edge scroll of a drawing gesture;
//   2. apply_motion (after the layout): paging in the single-page layout,
//      the wheel, its smoothing, the fling and the glide; the result's
//      deltas are added to the pages' scroll offset;
//   3. paint_motion (after the pages are drawn): the grabbing cursor.
// Scroll deltas follow the toolkit's wheel convention: positive y moves the
// content down, revealing what lies above.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/autoscroll.hpp"
#include "quarn_desktop/canvas/fling.hpp"
#include "quarn_desktop/canvas/wheel_pager.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_platform::process {
class Runner;
}

namespace quarn_desktop::canvas {

namespace tk = weft_ui::tk;

// Notch acceleration of one axis.
struct NotchRun {
  double time = -std::numeric_limits<double>::infinity();  // the last notch on this axis
  std::uint32_t run = 0;                                    // length of the fast run, 0 to 17
  std::int8_t sign = 0;                                     // direction of the last notch
};

struct Motion {
  autoscroll::AutoScroll auto_scroll;
  fling::Fling fling;
  std::array<float, 2> glide_velocity{0, 0};  // points per second; zero without a glide
  double glide_time = -std::numeric_limits<double>::infinity();
  // Frames without scroll movement, counted by the scroll bookkeeping.
  std::uint8_t still_frames = 0;
  wheel_pager::WheelPager wheel_pager;
  std::array<float, 2> smooth_pending{0, 0};  // line and page movement not yet applied
  std::optional<double> smooth_time;          // the last frame that ran the smoothing
  std::optional<std::uint64_t> motion_frame;  // the last frame the motion step ran in
  NotchRun notch_x;
  NotchRun notch_y;

  // Forgets pager travel, pending smoothing and notch runs. Also due when
  // the page layout or the continuous flag changes.
  void reset_wheel();
  void stop_glide() {
    glide_velocity = {0, 0};
    still_frames = 0;
  }
};

// What the frame knows when the motion step runs.
struct MotionFrame {
  tk::Rect rect;  // the area's rectangle (the view's viewport)
  bool input_gate = true;
  bool gesture_gate = true;
  float zoom_factor = 1;           // the zoom change of this frame
  // The keyboard scroll of this frame, (vertical, horizontal): its vertical
  // part makes the frame busy, either part stops a glide.
  tk::Vec2 scroll_correction;
  bool point_gesture = false;      // a drawing tool is collecting points (edge scroll)
  bool invert_middle_drag = false;
  bool reduced_motion = false;  // see platform::motion::enabled

  // Paging in the single-page layout.
  bool continuous = true;
  bool rows_fit = false;              // the shown rows fit the visible height
  bool page_request_pending = false;  // a page or destination request waits
  // The edge flags of the current page: yes, no, or not computed (also when
  // they describe another page).
  std::optional<bool> at_top;
  std::optional<bool> at_bottom;
  // Moves the current page by one page or spread; answers whether it moved
  // (it stays at the first or last page).
  std::function<bool(bool forward)> step_page;
};

// The pointer-driven deltas computed before the layout.
struct DragOutput {
  tk::Vec2 drag_pan;
  tk::Vec2 edge_scroll;
};

struct MotionOutput {
  tk::Vec2 drag_pan;
  tk::Vec2 edge_scroll;
  tk::Vec2 wheel_scroll;    // smoothed line and page movement
  tk::Vec2 precise_scroll;  // point and fractional movement, applied as it comes
  tk::Vec2 glide_step;
  // A page step in a page taller than the view: the edge flags are stale
  // now, and the caller marks the frame as page-stepped.
  bool page_stepped = false;
  // The step went back in a tall page: open the new current page at its
  // bottom (page request at fraction 1.0).
  bool open_at_bottom = false;
  // The view moved: the find state's remembered start is stale.
  bool find_reset = false;
  // The paging took the vertical wheel this frame.
  bool paging_took_vertical = false;

  // Everything to add to the scroll offset.
  tk::Vec2 total() const { return drag_pan + edge_scroll + wheel_scroll + precise_scroll + glide_step; }
};

// Middle-button drag and edge scroll; run before the layout. `ui` is the
// area's region.
DragOutput begin_motion(Motion& motion, tk::Ui& ui, const MotionFrame& frame);

// The rest of the step for this frame; run once the layout is known.
MotionOutput apply_motion(Motion& motion, tk::Ui& ui, const MotionFrame& frame, const DragOutput& drag);

// After the pages are drawn.
void paint_motion(const Motion& motion, tk::Ui& ui, const MotionFrame& frame);

// The fit test of the paging: the rows of pages now shown (their rectangles
// on the page layout) fit the visible height with 56 points of margin and
// 1 point of tolerance. No rows do not fit.
bool shown_rows_fit(std::span<const tk::Rect> rows, float visible_height);

// What the paging of one pass did.
struct PagingResult {
  bool page_stepped = false;  // a step in a tall page
  bool open_at_bottom = false;
};

// Feeds the pass's wheel events to the pager and steps the page; does
// nothing in the continuous layout. `hovered`: pointer over the area, the
// gesture gate open, no middle-button drag.
PagingResult single_page_paging(wheel_pager::WheelPager& pager, std::span<const tk::Event> events, double now,
                                bool hovered, const MotionFrame& frame);

// Whether motion is reduced: the OS setting asked through gsettings (GNOME's
// enable-animations), started with an argument list, read afresh on each
// call. No answer when gsettings is missing, fails or answers something
// else. The call waits for gsettings: hand it to platform::motion::off_thread
// before it becomes platform::motion::Motion::probe.
std::function<std::optional<bool>()> system_reduced_motion_probe(
    std::shared_ptr<quarn_platform::process::Runner> runner);

namespace area {
// Any pointer button or key (repeats included) went down in this pass.
bool glide_interrupted(const tk::Context& ctx);
}  // namespace area

}  // namespace quarn_desktop::canvas
