/*
 * Computes the rectangles that result from dragging a resize or crop handle, and draws a thirds
 * grid. A handle is translated into the edges it moves, and the opposite edges stay where they
 * are. The functions keep no state: they return new rectangles, and give back their input when a
 * coordinate is not finite. Y grows downwards, so min.y is the top edge.
 */
#include "quarn_desktop/image_engine/image_engine.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::image_engine {

namespace {

// A corner handle answers true to one horizontal and one vertical test, an edge handle to just one
// of the four.
bool moves_left(Handle h) { return h == Handle::TopLeft || h == Handle::Left || h == Handle::BottomLeft; }
bool moves_right(Handle h) { return h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight; }
bool moves_top(Handle h) { return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight; }
bool moves_bottom(Handle h) { return h == Handle::BottomLeft || h == Handle::Bottom || h == Handle::BottomRight; }

bool finite(Rect r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

Rect apply_resize(Rect r, Handle h, Vec2 d) {
  if (!finite(r) || !finite(d)) return r;
  // The size is limited before the edge is placed, so a drag past the opposite edge stops at
  // kMinSide instead of flipping the rectangle. With x from 10 to 100 and a left drag of 200, the
  // width would be -110, so the left edge ends at 100 - kMinSide.
  if (moves_left(h)) r.min.x = r.max.x - std::max(r.max.x - (r.min.x + d.x), kMinSide);
  if (moves_right(h)) r.max.x = r.min.x + std::max(r.max.x + d.x - r.min.x, kMinSide);
  if (moves_top(h)) r.min.y = r.max.y - std::max(r.max.y - (r.min.y + d.y), kMinSide);
  if (moves_bottom(h)) r.max.y = r.min.y + std::max(r.max.y + d.y - r.min.y, kMinSide);
  return r;
}

Rect apply_resize_proportional(Rect r, Handle h, Vec2 d) {
  if (!finite(r) || !finite(d)) return r;
  // An edge handle changes one axis only, so the proportions are not kept for it.
  if (h == Handle::Top || h == Handle::Right || h == Handle::Bottom || h == Handle::Left) return apply_resize(r, h, d);
  // The floor of 1 keeps the divisions below away from zero.
  const float w = std::max(r.max.x - r.min.x, 1.0f);
  const float ht = std::max(r.max.y - r.min.y, 1.0f);
  // The movement relative to the size, pointing away from the fixed corner.
  const float rx = (moves_left(h) ? -d.x : d.x) / w;
  const float ry = (moves_top(h) ? -d.y : d.y) / ht;
  // The axis with the larger relative movement sets the scale for both. For 200 by 100 dragged at
  // the bottom right by (20, 30), the ratios are 0.1 and 0.3, so k is 1.3 and the result 260 by
  // 130, as long as kMinSide is no larger than 130.
  const float dominant = std::abs(rx) > std::abs(ry) ? rx : ry;
  // The last two terms raise k until both sides reach kMinSide, so the shorter side sets the
  // limit.
  const float k = std::max({1.0f + dominant, kMinSide / w, kMinSide / ht});
  const float nw = w * k, nh = ht * k;
  switch (h) {
    case Handle::TopLeft: return Rect::from_min_max({r.max.x - nw, r.max.y - nh}, r.max);
    case Handle::TopRight: return Rect::from_min_max({r.min.x, r.max.y - nh}, {r.min.x + nw, r.max.y});
    case Handle::BottomRight: return Rect::from_min_max(r.min, {r.min.x + nw, r.min.y + nh});
    default: return Rect::from_min_max({r.max.x - nw, r.min.y}, {r.max.x, r.min.y + nh});  // BottomLeft
  }
}

// crop is the visible part of the image in fractions from 0 to 1, and screen is where that part is
// shown. With screen 200 wide and crop from 0.25 to 0.75, sx is 400; a left drag of 40 moves the
// crop edge to 0.35, and the shown width becomes 200 * 0.4 / 0.5 = 160.
std::pair<Rect, Rect> apply_crop(Rect screen, Rect crop, Handle h, Vec2 d) {
  const std::pair<Rect, Rect> unchanged{screen, crop};
  auto positive = [](Rect r) { return r.max.x - r.min.x > 0 && r.max.y - r.min.y > 0; };
  if (!finite(d) || !finite(screen) || !finite(crop) || !positive(screen) || !positive(crop)) return unchanged;
  const float cw = crop.max.x - crop.min.x, ch = crop.max.y - crop.min.y;
  const float sx = (screen.max.x - screen.min.x) / cw, sy = (screen.max.y - screen.min.y) / ch;
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return unchanged;
  // The minimum is kMinSide as seen on screen, but at most 95% of the present crop, so a crop that
  // is already small can still shrink.
  const float mw = std::min(kMinSide / sx, 0.95f * cw), mh = std::min(kMinSide / sy, 0.95f * ch);

  Rect c = crop;
  // The inner max and min keep the lower bound of each clamp from passing the upper one, which
  // std::clamp requires.
  if (moves_left(h)) c.min.x = std::clamp(c.min.x + d.x / sx, 0.0f, std::max(c.max.x - mw, 0.0f));
  if (moves_right(h)) c.max.x = std::clamp(c.max.x + d.x / sx, std::min(c.min.x + mw, 1.0f), 1.0f);
  if (moves_top(h)) c.min.y = std::clamp(c.min.y + d.y / sy, 0.0f, std::max(c.max.y - mh, 0.0f));
  if (moves_bottom(h)) c.max.y = std::clamp(c.max.y + d.y / sy, std::min(c.min.y + mh, 1.0f), 1.0f);

  Rect s = screen;
  const double new_w = double(screen.max.x - screen.min.x) * double(c.max.x - c.min.x) / double(cw);
  const double new_h = double(screen.max.y - screen.min.y) * double(c.max.y - c.min.y) / double(ch);
  // Only an edge whose crop value changed is moved, so the other edges keep their exact
  // coordinates and the image scale stays the same.
  if (c.min.x != crop.min.x) s.min.x = static_cast<float>(screen.max.x - new_w);
  else if (c.max.x != crop.max.x) s.max.x = static_cast<float>(screen.min.x + new_w);
  if (c.min.y != crop.min.y) s.min.y = static_cast<float>(screen.max.y - new_h);
  else if (c.max.y != crop.max.y) s.max.y = static_cast<float>(screen.min.y + new_h);
  if (!finite(s) || !positive(s)) return unchanged;
  return {s, c};
}

void draw_rule_of_thirds(const weft_ui::tk::Painter& painter, Rect r) {
  const float w = r.max.x - r.min.x, h = r.max.y - r.min.y;
  // Written as a negated test so that a NaN size is turned away too.
  if (!(w > 0) || !(h > 0)) return;
  const weft_ui::tk::Stroke stroke{1.0f, weft_ui::tk::Color32::premultiplied(104, 57, 15, 115)};
  for (float f : {1.0f / 3.0f, 2.0f / 3.0f}) {
    painter.line_segment({r.min.x + w * f, r.min.y}, {r.min.x + w * f, r.max.y}, stroke);
    painter.line_segment({r.min.x, r.min.y + h * f}, {r.max.x, r.min.y + h * f}, stroke);
  }
}

}  // namespace quarn_desktop::image_engine
