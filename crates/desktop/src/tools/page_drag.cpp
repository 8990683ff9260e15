// The rectangle drag the redaction and link tools share.

#include "tools/page_drag.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::page_drag {

namespace tk = weft_ui::tk;

namespace {

// One drag for each view and salt. `page` is set exactly while the drag runs; `ended_on` keeps the
// page it ended on until take_ended takes it or the next drag starts.
struct State {
  std::optional<std::size_t> page;
  tk::Vec2 start;
  std::optional<std::size_t> ended_on;
  bool from_press = false;
};

// The first request inserts an idle state, so even `shown` and `running` may create one. Tools
// must pass the same salt to every function here to see the same drag.
State& state_of(tk::Context& ctx, const canvas::DocView& view, std::string_view salt) {
  return ctx.memory().get_or_insert<State>(tk::Id::from("page-drag").with(salt).with(view.doc.value));
}

bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

}  // namespace

// Only a call for the page the drag began on can continue or finish it; a call for another page
// goes on to the start check.
Outcome drag(tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
             const canvas::page_input::PageGeom& geom, std::string_view salt, float min_side,
             bool (*may_start)(const canvas::DocView&, const canvas::page_input::PageGeom&, tk::Vec2), Begin begin) {
  State& s = state_of(ctx, view, salt);
  const tk::Rect page = geom.xf.screen;
  Outcome out;
  if (s.page == geom.page) {
    out.active = true;
    // The button test also ends a drag begun at the press that the toolkit never counted as a
    // drag, and so never reports as stopped.
    const bool stopped = (cx.response && cx.response->drag_stopped) || !cx.pointer.primary_held;
    if (!stopped) return out;
    // Without a pointer position the end falls on the start, which leaves a rectangle without
    // size.
    const tk::Vec2 end = cx.pointer.pointer.value_or(s.start);
    // Both corners are clipped before the size is tested. On a page spanning x 100 to 500, a drag
    // from 450 to 560 is 50 wide, not 110.
    const tk::Vec2 a{std::clamp(std::min(s.start.x, end.x), page.min.x, page.max.x),
                     std::clamp(std::min(s.start.y, end.y), page.min.y, page.max.y)};
    const tk::Vec2 b{std::clamp(std::max(s.start.x, end.x), page.min.x, page.max.x),
                     std::clamp(std::max(s.start.y, end.y), page.min.y, page.max.y)};
    // Cleared ahead of the returns below, so the drag is over whichever of them is taken.
    s.page.reset();
    const bool too_small = b.x - a.x < min_side || b.y - a.y < min_side;
    // A drag begun at the press that ends smaller than a rectangle was a
    // click: the tool's click handling takes the release.
    if (too_small && s.from_press) {
      out.active = false;
      return out;
    }
    // Set even when the rectangle is then dropped as too small, so take_ended reports the end
    // although `rect` is empty.
    s.ended_on = geom.page;
    if (too_small || !cx.document) return out;
    const auto p = canvas::page_input::to_user(geom, cx.document->info(), a);
    const auto q = canvas::page_input::to_user(geom, cx.document->info(), b);
    if (!p || !q) return out;
    // Sorted again after the conversion, because a corner that is smaller on the screen need not
    // be smaller in user space.
    out.rect = {std::min(p->first, q->first), std::min(p->second, q->second), std::max(p->first, q->first),
                std::max(p->second, q->second)};
    out.screen = tk::Rect::from_min_max(a, b);
    return out;
  }
  // Begun at the press, the drag counts the pointer's whole way from where
  // it went down; the toolkit's drag start comes only after several points
  // of movement, which would lose small rectangles.
  const bool at_press = begin == Begin::AtPress && cx.pointer.primary_held && cx.pointer.first_press();
  const std::optional<tk::Vec2> at = at_press ? cx.pointer.first_press() : cx.pointer.interaction;
  const bool starts = at_press || (cx.response && cx.response->drag_started && cx.pointer.primary_held);
  // `may_start` is asked last, with a point already known to lie on this page.
  if (starts && at && inside(page, *at) && may_start(view, geom, *at)) {
    s.page = geom.page;
    s.start = *at;
    s.from_press = at_press;
    s.ended_on.reset();
    out.active = true;
  }
  return out;
}

std::optional<tk::Rect> shown(tk::Context& ctx, const canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                              const canvas::page_input::PageGeom& geom, std::string_view salt) {
  const State& s = state_of(ctx, view, salt);
  if (s.page != geom.page || !cx.pointer.pointer) return std::nullopt;
  const tk::Vec2 p = *cx.pointer.pointer;
  // A press that has not moved yet shows no box.
  if (s.from_press && p.x == s.start.x && p.y == s.start.y) return std::nullopt;
  return tk::Rect::from_min_max({std::min(s.start.x, p.x), std::min(s.start.y, p.y)},
                                {std::max(s.start.x, p.x), std::max(s.start.y, p.y)});
}

bool running(tk::Context& ctx, const canvas::DocView& view, std::string_view salt) {
  return state_of(ctx, view, salt).page.has_value();
}

bool take_ended(tk::Context& ctx, const canvas::DocView& view, const canvas::page_input::PageGeom& geom,
                std::string_view salt) {
  State& s = state_of(ctx, view, salt);
  // An answer for another page leaves the mark in place for the page it belongs to.
  if (s.ended_on != geom.page) return false;
  s.ended_on.reset();
  return true;
}

}  // namespace quarn_desktop::tools::page_drag
