/*
 * Turns a frame's wheel, trackpad and middle-button input into scroll distances, and into page
 * turns in the single-page layout. begin_motion has to run first: apply_motion takes its drag
 * result and reads the engaged flag it leaves in Motion. apply_motion then offers the wheel events
 * to the pager, sums them by kind, eases notches over several frames, passes precise movement on
 * at once and runs the glide after a fling. What is pending between frames lives in Motion, and
 * the stored pass number shows whether the view was skipped or is being drawn twice.
 */
#include "quarn_desktop/canvas/motion.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/wheel_reset.hpp"

namespace quarn_desktop::canvas {

namespace {

constexpr float kLineClamp = 10.0f;  // lines or pages per event
constexpr float kSumClamp = 8192.0f;
constexpr float kTargetClamp = 16384.0f;
constexpr float kTotalClamp = 24576.0f;
constexpr float kStepClamp = 8192.0f;
constexpr float kFallbackLineSpeed = 40.0f;
constexpr double kSmoothGap = 0.3;        // pending movement older than this is dropped
constexpr float kFallbackFraction = 0.31870794f;  // the fraction at 1/60 s
constexpr double kGlideTau = 0.35;                 // seconds
constexpr double kGlideGap = 0.1;
constexpr float kGlideStop = 10.0f;  // points per second
constexpr std::uint32_t kRunMax = 17;
constexpr std::uint32_t kRunFactorMax = 13;
constexpr double kFastNotch = 0.08;
constexpr double kRunGap = 0.3;
constexpr float kFitMargin = 56.0f;

// Non-finite values become 0 rather than the limit, so one bad number cannot cause a jump.
float clampf(float v, float lim) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -lim, lim);
}
bool whole(float v) { return std::isfinite(v) && std::trunc(v) == v; }
bool nonzero(tk::Vec2 v) { return v.x != 0 || v.y != 0; }
bool command_held(tk::Modifiers m) { return m.ctrl || m.command; }

// The extra distance of a line sum s from the run of fast notches.
float notch_extra(NotchRun& axis, float s, double now) {
  if (!std::isfinite(now)) return 0;
  const std::int8_t sign = s <= 0 ? -1 : 1;
  const double gap = now - axis.time;
  if (!std::isfinite(gap) || gap < 0) {
    axis = {now, 0, sign};
    return 0;
  }
  // A pause over 0.3 s or a change of direction ends the run, a notch within 0.08 s lengthens it,
  // and one in between shortens it by one.
  if (gap > kRunGap || sign != axis.sign)
    axis.run = 0;
  else if (gap <= kFastNotch)
    axis.run = std::min(axis.run + 1, kRunMax);
  else if (axis.run > 0)
    --axis.run;
  // The run may reach 17 while the factor stops growing at 13, so after a long fast spin four
  // slower notches pass before the boost starts to fall.
  const std::uint32_t n = std::min(axis.run, kRunFactorMax);
  axis.time = now;
  axis.sign = sign;
  // With 40 points per line the second fast notch has factor 1.4 and adds 16 points, the third 1.8
  // and adds 32. Just the extra is returned; the caller adds s itself.
  const float factor = std::min(1.0f + 0.4f * static_cast<float>(n), 6.0f);
  return clampf((factor - 1.0f) * s, kSumClamp);
}

// One axis of the smoothing: returns the applied part and keeps the rest.
float smooth_axis(float& pending, float target, float t) {
  // Turning the wheel the other way drops what is still pending, so the view reverses at once
  // instead of finishing the old movement first.
  if (target != 0 && std::signbit(target) != std::signbit(pending)) pending = 0;
  const float total = std::clamp(target + pending, -kTotalClamp, kTotalClamp);
  const float magnitude = std::fabs(total);
  // With t = 0.319, a total of 100 points moves 31.9 now and leaves 68.1. At 0.01 points or less
  // the whole rest goes, so pending reaches exactly 0 and the repaint requests in apply_motion can
  // end. The kTargetClamp term keeps the remainder within 16384 points: the largest total, 24576,
  // gives up 8192.
  const float step =
      magnitude > 0.01f ? std::min(std::max(t * magnitude, magnitude - kTargetClamp), kStepClamp) : magnitude;
  const float applied = std::copysign(step, total);
  pending = total - applied;
  return applied;
}

}  // namespace

// The rows fit when their joint height plus 56 points is at most one point more than the visible
// height: in 800 points, 745 still fits and 746 does not. No rows count as not fitting.
bool shown_rows_fit(std::span<const tk::Rect> rows, float visible_height) {
  if (rows.empty()) return false;
  float top = rows.front().top(), bottom = rows.front().bottom();
  for (const tk::Rect& r : rows) {
    top = std::min(top, r.top());
    bottom = std::max(bottom, r.bottom());
  }
  return (bottom - top) + kFitMargin <= visible_height + 1.0f;
}

// Clears the easing, the notch runs and the pager's travel. The pager's last_step and the glide
// are left alone; callers that want the glide ended call stop_glide as well.
void Motion::reset_wheel() {
  wheel_pager.travel = 0;
  smooth_time.reset();
  smooth_pending = {0, 0};
  notch_x = {0, 0, 0};
  notch_y = {0, 0, 0};
}

namespace area {
bool glide_interrupted(const tk::Context& ctx) {
  for (const tk::Event& e : ctx.input().events) {
    if (const auto* b = std::get_if<tk::event::PointerButton>(&e); b && b->pressed) return true;
    if (const auto* k = std::get_if<tk::event::Key>(&e); k && k->pressed) return true;
  }
  return false;
}
}  // namespace area

// Called before apply_motion in the same frame, since update also refreshes the engaged flag that
// closes the wheel there.
DragOutput begin_motion(Motion& motion, tk::Ui& ui, const MotionFrame& frame) {
  DragOutput out;
  out.drag_pan = motion.auto_scroll.update(ui, frame.rect, frame.invert_middle_drag, frame.gesture_gate);
  if (frame.gesture_gate && frame.point_gesture) {
    out.edge_scroll = autoscroll::edge_scroll(frame.rect, ui.ctx().input().pointer_pos, ui.ctx().input().dt);
    // A pointer held still in the band sends no events: the view scrolls on.
    if (nonzero(out.edge_scroll)) ui.ctx().request_repaint();
  }
  return out;
}

void paint_motion(const Motion& motion, tk::Ui& ui, const MotionFrame& frame) {
  motion.auto_scroll.paint(ui, frame.rect);
}

// Feeds each wheel event to the pager and carries out the page turns it reports. When the rows
// fit, hovering is enough for a turn; on a taller page the view must also be at the edge the wheel
// moves towards.
PagingResult single_page_paging(wheel_pager::WheelPager& pager, std::span<const tk::Event> events, double now,
                                bool hovered, const MotionFrame& frame) {
  PagingResult out;
  if (frame.continuous) return out;
  // Stale once the page moved in a tall page.
  std::optional<bool> at_top = frame.at_top;
  std::optional<bool> at_bottom = frame.at_bottom;
  for (const tk::Event& e : events) {
    const auto* w = std::get_if<tk::event::Wheel>(&e);
    if (!w) continue;
    // Events with Shift or the command key still reach the pager, but with no vertical distance.
    const float dy = (command_held(w->modifiers) || w->modifiers.shift) ? 0.0f : w->delta.y;
    const auto unit = static_cast<std::uint8_t>(w->unit);
    const auto phase = static_cast<std::uint8_t>(w->phase);
    std::uint8_t r = wheel_pager::kNone;
    if (frame.rows_fit) {
      r = pager.feed_inner(unit, dy, phase, now, hovered, false);
    } else {
      // A negative delta moves forward, so it is the bottom edge that counts. An edge not yet
      // known is treated as not reached, and so is either edge while a page request is pending.
      const std::optional<bool>& flag = dy < 0 ? at_bottom : at_top;
      const bool at_edge = !frame.page_request_pending && flag.value_or(false);
      r = pager.feed_inner(unit, dy, phase, now, at_edge && hovered, true);
    }
    if (r == wheel_pager::kNone) continue;
    const bool forward = r == wheel_pager::kForward;
    const bool moved = frame.step_page ? frame.step_page(forward) : false;
    if (!moved) {
      // A refused step, as on the last page, must not leave last_step set, or apply_motion would
      // take the vertical movement as used up by paging.
      pager.last_step = wheel_pager::kNone;
      continue;
    }
    if (!frame.rows_fit) {
      if (!forward) out.open_at_bottom = true;
      else out.open_at_bottom = false;
      // The flags described the page just left; without them at_edge is false for the frame's
      // remaining events.
      at_top.reset();
      at_bottom.reset();
      out.page_stepped = true;
    }
  }
  return out;
}

namespace {

// The kinds are kept apart because they are treated differently: precise movement goes straight
// through, while lines and pages are eased and lines also feed the notch runs.
struct WheelSums {
  tk::Vec2 precise;  // points, applied as they come
  tk::Vec2 line;     // whole-line notches in points
  tk::Vec2 page;     // pages
};

// The pass's wheel events summed by kind; zoom gestures (command held) and
// non-finite deltas are left out.
WheelSums sum_wheel(std::span<const tk::Event> events, float speed, bool no_vertical_lines) {
  if (!(std::isfinite(speed) && speed > 0)) speed = kFallbackLineSpeed;
  WheelSums sums;
  for (const tk::Event& e : events) {
    const auto* w = std::get_if<tk::event::Wheel>(&e);
    if (!w || command_held(w->modifiers) || !w->delta.is_finite()) continue;
    const float x = w->delta.x, y = w->delta.y;
    const bool shift = w->modifiers.shift;
    // A fraction of a line comes from a precise device that reports lines.
    bool fx = true, fy = true;
    // Relies on the order of the source values: from wheel_source_trackpad upwards everything
    // counts as precise. Below it, at 40 points per line, a delta of 1 is a 40-point notch and 0.5
    // is 20 precise points.
    if (w->source < tk::wheel_source_trackpad) {
      // Shift moves y onto the x axis, so a fraction in y makes the horizontal sum precise too.
      fx = !whole(x) || (shift && !whole(y));
      fy = !whole(y);
    }
    const float xs = shift ? x + y : x;
    const float ys = shift ? 0.0f : y;
    // Two finite deltas can still overflow when added.
    if (!std::isfinite(xs)) continue;
    switch (w->unit) {
      case tk::WheelUnit::Page:
        sums.page += {std::clamp(xs, -kLineClamp, kLineClamp), std::clamp(ys, -kLineClamp, kLineClamp)};
        break;
      case tk::WheelUnit::Line: {
        const float lx = std::clamp(xs, -kLineClamp, kLineClamp) * speed;
        const float ly = no_vertical_lines ? 0.0f : std::clamp(ys, -kLineClamp, kLineClamp) * speed;
        (fx ? sums.precise.x : sums.line.x) += lx;
        (fy ? sums.precise.y : sums.line.y) += ly;
        break;
      }
      case tk::WheelUnit::Point:
        sums.precise += {xs, ys};
        break;
    }
  }
  for (tk::Vec2* v : {&sums.precise, &sums.line, &sums.page}) *v = {clampf(v->x, kSumClamp), clampf(v->y, kSumClamp)};
  return sums;
}

// Line and page movement eased over frames: 90 % of what is pending goes
// within 0.1 s whatever the frame rate. Returns this frame's part.
tk::Vec2 smooth(Motion& m, tk::Vec2 target, double now, float dt, bool reduced) {
  // Without a usable clock nothing can be eased, so the whole target is applied at once.
  if (!std::isfinite(now)) {
    m.smooth_time.reset();
    m.smooth_pending = {0, 0};
    return {clampf(target.x, kSumClamp), clampf(target.y, kSumClamp)};
  }
  // Also drops the rest when the clock has gone backwards.
  if (m.smooth_time && (now < *m.smooth_time || now - *m.smooth_time > kSmoothGap)) m.smooth_pending = {0, 0};
  m.smooth_time = now;
  float t = 1.0f;
  if (!reduced)
    t = std::isfinite(dt) && dt > 0 ? 1.0f - std::pow(0.1f, std::min(dt, 0.1f) / 0.1f) : kFallbackFraction;
  return {smooth_axis(m.smooth_pending[0], target.x, t), smooth_axis(m.smooth_pending[1], target.y, t)};
}

// Records the trackpad's samples; the end of a gesture over the area
// releases the fling into a glide.
void feed_fling(Motion& m, std::span<const tk::Event> events, double now, bool fling_on) {
  for (const tk::Event& e : events) {
    const auto* w = std::get_if<tk::event::Wheel>(&e);
    if (!w) continue;
    // A new wheel event of whatever kind takes over from a running glide, even a zoom gesture.
    m.stop_glide();
    const bool plain = w->unit == tk::WheelUnit::Point && !w->modifiers.shift && !command_held(w->modifiers);
    if (!plain) {
      m.fling.clear();
      continue;
    }
    switch (w->phase) {
      case tk::WheelPhase::Start:
        m.fling.clear();
        m.fling.push(now, w->delta.x, w->delta.y);
        break;
      case tk::WheelPhase::Move:
        m.fling.push(now, w->delta.x, w->delta.y);
        break;
      case tk::WheelPhase::Cancel:
        m.fling.clear();
        break;
      case tk::WheelPhase::End:
        if (!fling_on) {
          m.fling.clear();
          break;
        }
        // The release empties the samples. Since glide_time is set to this frame's time,
        // advance_glide covers no distance in this frame and the glide starts to move in the next.
        const tk::Vec2 v = m.fling.release(now);
        m.glide_velocity = {v.x, v.y};
        m.glide_time = now;
        break;
    }
  }
}

// One step of the glide: the distance a velocity decaying with a 0.35 s
// time constant covers since the last step. A glide not advanced for more
// than 0.1 s (the view was hidden) ends without a step.
tk::Vec2 advance_glide(Motion& m, double now) {
  if (m.glide_velocity[0] == 0 && m.glide_velocity[1] == 0) return {0, 0};
  const double dt = now - m.glide_time;
  // The negated test also ends the glide on a NaN time or a clock that went backwards.
  if (!(dt >= 0 && dt <= kGlideGap)) {
    m.stop_glide();
    return {0, 0};
  }
  m.glide_time = now;
  const double k = std::exp(-dt / kGlideTau);
  // The integral of the decaying speed over dt, so the distance does not depend on the frame rate.
  // At 1000 points per second a 1/60 s step covers about 16.3 points and leaves a speed of about
  // 953.
  const auto covered = static_cast<float>((1.0 - k) * kGlideTau);
  const tk::Vec2 step{covered * m.glide_velocity[0], covered * m.glide_velocity[1]};
  m.glide_velocity = {static_cast<float>(k * m.glide_velocity[0]), static_cast<float>(k * m.glide_velocity[1])};
  if (std::hypot(m.glide_velocity[0], m.glide_velocity[1]) < kGlideStop) m.stop_glide();
  return step;
}

bool wants_wheel_reset(std::span<const tk::Event> events) {
  return std::any_of(events.begin(), events.end(), [](const tk::Event& e) {
    const auto* w = std::get_if<tk::event::Wheel>(&e);
    return w && !command_held(w->modifiers) && w->delta.is_finite() && nonzero(w->delta);
  });
}

}  // namespace

// Call once for each drawing of the view, with the result of begin_motion. The order inside
// matters: stale state is dropped before events are read, and paging comes before scrolling
// because it decides whether vertical movement is left for the rest.
MotionOutput apply_motion(Motion& m, tk::Ui& ui, const MotionFrame& f, const DragOutput& drag) {
  tk::Context& ctx = ui.ctx();
  tk::InputState& in = ctx.input();
  const std::uint64_t frame_no = ctx.pass();
  const double now = in.time;
  MotionOutput out;
  out.drag_pan = drag.drag_pan;
  out.edge_scroll = drag.edge_scroll;

  // Stale state and gates.
  const bool interrupted = area::glide_interrupted(ctx);
  // Zooming, a horizontal correction or a drag moves the view by other means, so pending easing is
  // dropped rather than added on top.
  const bool busy = f.zoom_factor != 1.0f || f.scroll_correction.x != 0.0f || nonzero(drag.edge_scroll) ||
                    nonzero(drag.drag_pan);
  // Both this test and the one for a second drawing need the old pass number, so they come before
  // motion_frame is overwritten.
  const bool was_hidden = m.motion_frame && *m.motion_frame != frame_no && *m.motion_frame + 1 != frame_no;
  if (was_hidden || busy || interrupted) m.reset_wheel();
  // A view shown again does not carry on gliding from where it was left.
  if (was_hidden) m.stop_glide();
  const bool over = ui.rect_contains_pointer(f.rect);
  const bool engaged = m.auto_scroll.engaged;
  const bool takes_input = over && f.input_gate && f.gesture_gate && !engaged;
  // No enclosing scroll region moves with the pages.
  if (over) in.wheel_delta = {0, 0};
  const bool again = m.motion_frame == frame_no;
  m.motion_frame = frame_no;
  if (!takes_input) m.reset_wheel();
  // Drawn twice in one frame: the first drawing took the wheel. Paging is
  // skipped too, or one notch would turn two pages.
  if (again) return out;

  // Paging in the single-page layout sees every frame's events.
  const std::span<const tk::Event> events(in.events);
  // Unlike takes_input, this does not ask for input_gate.
  const bool hovered = in.pointer_pos && f.rect.contains(*in.pointer_pos) && f.gesture_gate && !engaged;
  const PagingResult paged = single_page_paging(m.wheel_pager, events, now, hovered, f);
  out.page_stepped = paged.page_stepped;
  out.open_at_bottom = paged.open_at_bottom;
  out.paging_took_vertical = !f.continuous && hovered && f.rows_fit;
  if (out.paging_took_vertical) in.wheel_delta.y = 0;
  // On a tall page the pager's last_step tells whether it holds the vertical movement;
  // single_page_paging has already cleared it after a refused step.
  const bool vertical_paged =
      out.paging_took_vertical || (!f.continuous && m.wheel_pager.last_step != wheel_pager::kNone);

  WheelSums sums;
  if (takes_input) {
    if (wants_wheel_reset(events)) wheel_reset::request(ctx, frame_no);

    sums = sum_wheel(events, in.line_scroll, out.paging_took_vertical);
    // Precise movement on an axis ends its notch run, so the next notch there starts without a
    // boost.
    if (sums.precise.x != 0) m.notch_x = {0, 0, 0};
    if (sums.precise.y != 0) m.notch_y = {0, 0, 0};
    tk::Vec2 extra;
    if (sums.line.x != 0) extra.x = notch_extra(m.notch_x, sums.line.x, now);
    if (sums.line.y != 0) extra.y = notch_extra(m.notch_y, sums.line.y, now);

    const float screen_h = in.screen_rect.height();
    const float page_points = std::isfinite(screen_h) && screen_h > 0 ? screen_h : 0.0f;
    // A page unit is worth one screen height, so one page in a 900-point window is 900 points.
    tk::Vec2 target{clampf(extra.x + sums.line.x + sums.page.x * page_points, kTargetClamp),
                    clampf(extra.y + sums.line.y + sums.page.y * page_points, kTargetClamp)};
    tk::Vec2 precise = sums.precise;
    if (vertical_paged) {
      m.smooth_pending[1] = 0;
      precise.y = 0;
      target.y = 0;
    }
    // Precise movement replaces the easing left over on its axis, so the view follows the fingers
    // without an old notch still pushing it.
    if (precise.x != 0) m.smooth_pending[0] = 0;
    if (precise.y != 0) m.smooth_pending[1] = 0;
    // Runs with a zero target as well, which is how the rest of an earlier notch is paid out.
    out.wheel_scroll = smooth(m, target, now, in.dt, f.reduced_motion);
    out.precise_scroll = precise;
    if (m.smooth_pending[0] != 0 || m.smooth_pending[1] != 0) ctx.request_repaint();
  }

  // Fling and glide.
  const bool fling_on = takes_input && !vertical_paged && !engaged && !f.reduced_motion;
  feed_fling(m, events, now, fling_on && over);
  // Checked after feed_fling, so a glide released in this very frame is stopped too.
  if (f.zoom_factor != 1.0f || nonzero(f.scroll_correction) || !fling_on || interrupted ||
      nonzero(drag.drag_pan))
    m.stop_glide();
  out.glide_step = advance_glide(m, now);
  if (m.glide_velocity[0] != 0 || m.glide_velocity[1] != 0) ctx.request_repaint();

  // Movement effects.
  const bool moved = nonzero(out.precise_scroll) || nonzero(out.wheel_scroll) || nonzero(sums.line) ||
                     nonzero(sums.page);
  // The raw line and page sums count as movement even where paging has set the scroll distance to
  // zero.
  out.find_reset = moved || nonzero(drag.drag_pan) || nonzero(drag.edge_scroll) || nonzero(out.glide_step);
  // The glide must not carry on into the page just opened.
  if (out.page_stepped) m.stop_glide();
  return out;
}

}  // namespace quarn_desktop::canvas
