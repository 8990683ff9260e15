/*
 * Maps points between a page's user space, where y grows upward from the box's bottom, and the
 * page as shown, where y grows downward from the top after rotation. Both directions pass through
 * unit coordinates, so the box and the shown size may differ in scale. A matrix given in shown
 * coordinates becomes a user-space one by sending three box corners to the view, through the
 * matrix and back.
 */
#include "quarn_automation/view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn_automation::dispatch {

namespace {

using Point = std::pair<double, double>;

// PageInfo's own mapping, in double precision: the matrix is carried through
// three points and then divided by the box's size, so single-precision
// rounding there would be magnified.
Point to_view(const quarn_render::inspect::model::PageInfo& page, double x, double y) {
  const auto& b = page.bbox;
  const double w = std::max<double>(b[2] - b[0], 0.001), h = std::max<double>(b[3] - b[1], 0.001);
  // On a 400 by 300 box at the origin, (100, 200) gives u = 0.25 and v = 1/3; turned 90 and shown
  // at 300 by 400, it lands on (200, 100).
  const double u = (x - b[0]) / w, v = (b[3] - y) / h;
  Point turned{u, v};
  switch (page.rotation) {
    case 90:
      turned = {1 - v, u};
      break;
    case 180:
      turned = {1 - u, 1 - v};
      break;
    case 270:
      turned = {v, 1 - u};
      break;
    default:
      break;
  }
  return {turned.first * page.size[0], turned.second * page.size[1]};
}

// Inverse of to_view, so each case solves that one's turn: 90 gave (1 - v, u), hence u = c and v =
// 1 - a.
Point to_user(const quarn_render::inspect::model::PageInfo& page, double vx, double vy) {
  const auto& b = page.bbox;
  const double a = vx / std::max<double>(page.size[0], 0.001), c = vy / std::max<double>(page.size[1], 0.001);
  Point uv{a, c};
  switch (page.rotation) {
    case 90:
      uv = {c, 1 - a};
      break;
    case 180:
      uv = {1 - a, 1 - c};
      break;
    case 270:
      uv = {1 - c, a};
      break;
    default:
      break;
  }
  const double w = std::max<double>(b[2] - b[0], 0.001), h = std::max<double>(b[3] - b[1], 0.001);
  return {b[0] + uv.first * w, b[3] - uv.second * h};
}

}  // namespace

std::array<double, 2> view_point(const quarn_render::inspect::model::PageInfo& page, double x, double y) {
  const auto [vx, vy] = to_view(page, x, y);
  auto two = [](double v) { return std::round(v * 100) / 100; };
  return {two(vx), two(vy)};
}

std::expected<std::array<double, 6>, std::string> view_transform_to_user(
    const quarn_render::inspect::model::PageInfo& page, const std::array<double, 6>& view) {
  const double a = view[0], b = view[1], c = view[2], d = view[3], e = view[4], f = view[5];
  const double det = a * d - b * c;
  // Finite entries can still overflow in the products, so the determinant is tested for finiteness
  // too.
  if (!std::all_of(view.begin(), view.end(), [](double v) { return std::isfinite(v); }) ||
      !std::isfinite(det) || std::fabs(det) < 1e-9)
    return std::unexpected(
        std::string("transform needs a finite matrix that keeps an area (a·d − b·c must not be 0)"));
  const auto& box = page.bbox;
  const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  if (x1 - x0 < 0.001 || y1 - y0 < 0.001)
    return std::unexpected(std::string("the page has no area to transform in"));
  auto moved = [&](double x, double y) {
    auto [vx, vy] = to_view(page, x, y);
    return to_user(page, a * vx + c * vy + e, b * vx + d * vy + f);
  };
  // An affine map is fixed by three points: the differences from p0 give the x and y columns.
  const Point p0 = moved(x0, y0), p1 = moved(x1, y0), p2 = moved(x0, y1);
  const double ma = (p1.first - p0.first) / (x1 - x0), mb = (p1.second - p0.second) / (x1 - x0);
  const double mc = (p2.first - p0.first) / (y1 - y0), md = (p2.second - p0.second) / (y1 - y0);
  // The last two entries are the shift that puts (x0, y0) exactly on p0.
  const std::array<double, 6> user{
      ma, mb, mc, md, p0.first - x0 * ma - y0 * mc, p0.second - x0 * mb - y0 * md};
  if (!std::all_of(user.begin(), user.end(), [](double v) { return std::isfinite(v); }))
    return std::unexpected(std::string("the transform moves the image too far"));
  return user;
}

}  // namespace quarn_automation::dispatch
