/*
 * Works out where the page area scrolls to and the scale and key its pages are rendered with.
 * content_extent gives the size and origin of the scrolled content, from which scroll_targets and
 * apply_destination turn page positions into offsets. The offset request and page alignment are
 * taken out of ScrollState as they are read, so each acts once.
 */
#include "quarn_desktop/canvas/area/scroll_step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/layout.hpp"

namespace quarn_desktop::canvas::area {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

namespace {

float clamp0(float v, float max) {
  // NaN is caught first because std::clamp would pass it through.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, std::max(max, 0.0f));
}

Vec2 max_offset(const ContentExtent& e, Vec2 view) {
  return {std::max(e.width - view.x, 0.0f), std::max(e.height - view.y, 0.0f)};
}

// The page's rectangle with the content origin taken off its top and bottom.
Rect relative(const Rect& r, float origin) {
  return Rect::from_min_max({r.min.x, r.min.y - origin}, {r.max.x, r.max.y - origin});
}

}  // namespace

ContentExtent content_extent(std::span<const Rect> rects, float content_width, bool continuous,
                             std::span<const std::size_t> row) {
  ContentExtent e;
  e.width = content_width;
  if (continuous) {
    float bottom = 0.0f;
    for (const Rect& r : rects) bottom = std::max(bottom, r.max.y);
    e.height = rects.empty() ? 0.0f : bottom + layout::kTopMargin;
    return e;
  }
  float top = std::numeric_limits<float>::infinity(), bottom = -std::numeric_limits<float>::infinity();
  for (std::size_t p : row) {
    if (p >= rects.size()) continue;
    top = std::min(top, rects[p].min.y);
    bottom = std::max(bottom, rects[p].max.y);
  }
  if (top > bottom) return e;  // no row: origin and height 0
  // With a row from 1000 to 1800 and a top margin m, the origin is 1000 - m and the height 800 +
  // 2m.
  e.origin = top - layout::kTopMargin;
  e.height = (bottom - top) + 2 * layout::kTopMargin;
  return e;
}

// Later sources overwrite earlier ones: first frame, pan, offset request, then the zoom anchor,
// which returns before scroll_to is looked at.
Targets scroll_targets(ScrollState& s, const TargetInputs& in) {
  Targets t;
  const Vec2 max = max_offset(in.extent, in.view_size);
  if (in.first_frame) t = {0.0f, 0.0f};
  if (in.pan) {
    t.x = clamp0(s.scroll_offset[0] - in.pan->x, max.x);
    t.y = clamp0(s.scroll_offset[1] - in.pan->y, max.y);
  }
  if (auto request = std::exchange(s.offset_request, std::nullopt)) {
    t.x = (*request)[0];
    t.y = (*request)[1];
  }
  // Used up even when no scroll_to is there to read it, so both must arrive in the same call.
  const std::uint8_t align = std::exchange(s.page_align, std::uint8_t{2});
  if (in.rects.empty()) return t;
  const std::size_t last = in.rects.size() - 1;

  if (in.zoom_anchor) {
    const auto& a = *in.zoom_anchor;
    Rect r = relative(in.rects[std::min(a.page, last)], in.extent.origin);
    // Keeps the anchored page point at its place in the view: page left 20, width 800, fx 0.5 and
    // sx 300 give 20 + 400 - 300 = 120.
    t.x = clamp0(r.min.x + a.fx * r.width() - a.sx, max.x);
    t.y = clamp0(r.min.y + a.fy * r.height() - a.sy, max.y);
    return t;
  }
  if (!in.scroll_to) return t;

  Rect r = relative(in.rects[std::min(in.scroll_to->page, last)], in.extent.origin);
  const float w = in.view_size.x;
  const float c = s.scroll_offset[0];
  float L = std::numeric_limits<float>::infinity(), R = -std::numeric_limits<float>::infinity();
  for (std::size_t p : in.row) {
    if (p > last) continue;
    L = std::min(L, in.rects[p].min.x);
    R = std::max(R, in.rects[p].max.x);
  }
  const bool row_fits = !(L <= R) || (R + layout::kSideMargin - (L - layout::kSideMargin) <= w);
  float x = c;
  if (align == 2 || row_fits) {
    const float lo = r.min.x - layout::kSideMargin, hi = r.max.x + layout::kSideMargin;
    if (hi - lo <= w) {
      // A page already in view with its margins is not moved sideways; otherwise it is centred.
      x = (lo >= c && c + w >= hi) ? c : (r.min.x + r.max.x) / 2 - w / 2;
    } else {
      // The smallest move that shows nothing past the margins: lo 0, hi 1000, w 600 and c 700 give
      // 400.
      x = std::clamp(c, lo, hi - w);
    }
  } else {
    x = align == 1 ? R + layout::kSideMargin - w : L - layout::kSideMargin;
  }
  if (std::fabs(x - c) > 0.5f) t.x = clamp0(x, max.x);
  const float gap = in.page_gaps ? layout::kGap : 0.0f;
  t.y = clamp0(r.min.y - gap + in.scroll_to->fraction * r.height(), max.y);
  return t;
}

// Works on targets already set, as by scroll_targets; an axis that `d` leaves out keeps its
// target.
void apply_destination(Targets& t, const DestRequest& d, std::span<const Rect> rects, const ContentExtent& e,
                       Vec2 view) {
  if (rects.empty()) return;
  Rect r = relative(rects[std::min(d.page, rects.size() - 1)], e.origin);
  const Vec2 max = max_offset(e, view);
  if (d.fx) t.x = clamp0(r.min.x + *d.fx * r.width() - d.offset.x, max.x);
  if (d.fy) t.y = clamp0(r.min.y + *d.fy * r.height() - d.offset.y, max.y);
}

std::uint64_t render_key_of(float scale) {
  double v = std::round(static_cast<double>(scale) * 65536.0);  // halves away from zero
  if (!(v > 0.0)) return 0;
  // As a double the bound is 2^64, and casting a value that large would be undefined.
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

bool update_render_scale(ScrollState& s, float scale, double now) {
  s.render_key = render_key_of(scale);
  // The key is renewed on every call, but only a real change restarts the 0.35 s wait: changes at
  // 1.0 and 1.2 put the deadline at 1.55.
  if (!(std::fabs(scale - s.render_scale) > 1.1920929e-07f)) return false;
  s.render_scale = scale;
  s.settle_deadline = now + 0.35;
  return true;
}

}  // namespace quarn_desktop::canvas::area
