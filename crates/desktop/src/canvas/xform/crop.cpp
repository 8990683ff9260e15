/*
 * Hit testing for a cropped image, and the way back from a screen point to the page's user space.
 * crop_contains_point tries the image's outlines first, then the crop rectangle with its handles.
 * crop::to_user undoes the steps of PageXform::user_to_screen in reverse order, so a change to one
 * has to be matched in the other.
 */
#include "quarn_desktop/canvas/crop.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas {

namespace {

using xform::Rect;
using xform::Vec2;

// The comparisons are negated so that a NaN side counts as empty.
bool empty(const Rect& r) { return !(r.max.x > r.min.x) || !(r.max.y > r.min.y); }

xform::UserRect narrow(double x0, double y0, double x1, double y1) {
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

}  // namespace

bool quad_contains(const std::array<Vec2, 4>& q, Vec2 p) {
  // Every edge's cross product with the point has one sign, products
  // within 1e-4 of zero (the point on that edge's line) left out.
  if (!p.is_finite()) return false;
  bool positive = false, negative = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 a = q[i], b = q[(i + 1) % 4];
    if (!a.is_finite()) return false;
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // A point on an edge is judged by the other edges. For a square from 0 to 10, (5, 0) is
    // inside, while (20, 0) gets one positive and one negative product and is outside.
    if (std::abs(cross) <= 1e-4f) continue;
    (cross > 0 ? positive : negative) = true;
  }
  // Either winding is accepted. A quad collapsed to a point sets neither flag and contains
  // nothing.
  return positive != negative;
}

bool crop_contains_point(const PageImage& image, const xform::UserRect64& crop, const xform::PageXform& xform,
                         const xform::DocInfo& info, std::size_t page, Vec2 point) {
  if (page >= info.pages.size()) return false;
  const auto& m = image.matrix;
  // The visible outline is tried first, then the full placement, so a hit on a part hidden by the
  // crop counts as well.
  if (quad_contains(ImageObb::from_image(image, xform, info, page).corners, point) ||
      quad_contains(ImageObb::from_matrix({m.a, m.b, m.c, m.d, m.e, m.f}, xform, info, page).corners, point))
    return true;
  const auto& b = image.bbox;
  Rect r = xform.user_rect(info, page, narrow(b.x0, b.y0, b.x1, b.y1));
  // An image box without area falls back to the editor's crop path; if that has none either, the
  // test further down returns false.
  if (empty(r)) {
    if (auto e = editor_crop_rect(image)) r = xform.user_rect(info, page, narrow((*e)[0], (*e)[1], (*e)[2], (*e)[3]));
  }
  const Rect k = xform.user_rect(info, page, narrow(crop[0], crop[1], crop[2], crop[3]));
  if (!r.is_finite() || empty(r) || !std::isfinite(r.width()) || !std::isfinite(r.height())) return false;
  const Rect i = r.intersect(k);
  if (!i.is_finite() || empty(i)) return false;
  if (i.contains(point)) return true;
  const Vec2 c = i.center();
  // The four corners and four edge midpoints each reach a little past the rectangle. A point 8
  // right and 5 below a corner is about 9.4 away and hits; 8 and 8 is about 11.3 and misses.
  const Vec2 handles[8] = {i.min, {i.max.x, i.min.y}, i.max, {i.min.x, i.max.y},
                           {c.x, i.min.y}, {i.max.x, c.y}, {c.x, i.max.y}, {i.min.x, c.y}};
  return std::any_of(std::begin(handles), std::end(handles),
                     [&](Vec2 h) { return std::hypot(point.x - h.x, point.y - h.y) < 10.0f; });
}

namespace crop {

std::optional<std::pair<double, double>> to_user(const xform::PageXform& xform,
                                                 const std::vector<xform::PageInfo>& pages, std::size_t page,
                                                 Vec2 point) {
  if (page >= pages.size()) return std::nullopt;
  const auto& p = pages[page];
  const Vec2 size = xform.screen.size();
  // The point becomes a fraction of the page's screen rectangle. It is not clamped, so a point
  // beside the page gives user coordinates outside its box.
  const Vec2 n{(point.x - xform.screen.min.x) / std::max(size.x, 0.001f),
               (point.y - xform.screen.min.y) / std::max(size.y, 0.001f)};
  // The view's turn is undone first and the page's own rotation last, the reverse of the order
  // used for drawing.
  const Vec2 q = xform::unturn(xform.rotation, n);
  const Vec2 l{q.x * xform.view_size[0] / std::max(p.size[0], 0.001f),
               q.y * xform.view_size[1] / std::max(p.size[1], 0.001f)};
  const Vec2 u = xform::unturn(p.rotation, l);
  const double x0 = p.bbox[0], y0 = p.bbox[1], x1 = p.bbox[2], y1 = p.bbox[3];
  // User space has y pointing up, so y is measured down from the top edge: on an unturned 600 by
  // 800 box at the origin, the fraction (0.25, 0.25) gives (150, 600).
  return std::pair{x0 + (x1 - x0) * u.x, y1 - (y1 - y0) * u.y};
}

}  // namespace crop

}  // namespace quarn_desktop::canvas
