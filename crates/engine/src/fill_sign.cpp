#include "quarn_engine/fill_sign.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "quarn_fonts/script.hpp"

namespace quarn_engine::fill_sign {

namespace {

using quarn_geom::Point;
using quarn_geom::Rect;

int normal_rotation(int rotation) {
  return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

// The reading direction (left to right on screen) and the upward direction
// (bottom to top on screen) in user space.
struct Directions {
  Point r, u;
};

Directions directions(int rotation) {
  switch (normal_rotation(rotation)) {
    case 90:
      return {{0, 1}, {-1, 0}};
    case 180:
      return {{-1, 0}, {0, -1}};
    case 270:
      return {{0, -1}, {1, 0}};
    default:
      return {{1, 0}, {0, 1}};
  }
}

Point along(Point p, Point d, double by) { return {p.x + d.x * by, p.y + d.y * by}; }

Rect bounds(std::initializer_list<Point> points) {
  Rect r(INFINITY, INFINITY, -INFINITY, -INFINITY);
  for (const auto& p : points) {
    r.x0 = std::min(r.x0, p.x);
    r.y0 = std::min(r.y0, p.y);
    r.x1 = std::max(r.x1, p.x);
    r.y1 = std::max(r.y1, p.y);
  }
  return r;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

std::optional<Rect> text_box_at(int rotation, Point point, double width, double height) {
  if (!finite(point) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  auto [r, u] = directions(rotation);
  auto right = along(point, r, width);
  return bounds({point, right, along(point, u, -height), along(right, u, -height)});
}

std::optional<quarn_annot::types::Shape> typed_signature_shape(Point point, std::string_view text, double height,
                                                               int rotation) {
  auto outline = quarn_fonts::script::script_outline(text);
  if (outline.contours.empty() || !(outline.advance > 0)) return std::nullopt;
  if (!(height > 0) || !std::isfinite(height)) return std::nullopt;
  // Left and bottom take in the origin and the descent, right and top the
  // advance and the ascent, so the script's line keeps its place.
  const auto [left, bottom, right, top] = outline.bounds();
  if (!(right - left > 0) || !finite(point)) return std::nullopt;
  const double span = std::max(top - bottom, 0.1);
  const double width = height / span * (right - left);
  if (!std::isfinite(width)) return std::nullopt;

  const int turn = normal_rotation(rotation);
  auto [r, u] = directions(turn);
  auto low = along(point, u, -height / 2);
  auto high = along(point, u, height / 2);
  quarn_annot::types::Shape::TypedSignature ink;
  ink.rect = bounds({low, high, along(low, r, width), along(high, r, width)});
  const double w = ink.rect.x1 - ink.rect.x0, h = ink.rect.y1 - ink.rect.y0;
  // Each contour point is placed as a fraction of the upright box, turned
  // with the page, then mapped into the signature's rectangle on the page.
  auto place = [&](Point f) { return Point{ink.rect.x0 + f.x * w, ink.rect.y0 + f.y * h}; };
  for (const auto& contour : outline.contours) {
    std::vector<Point> stroke;
    stroke.reserve(contour.size());
    for (const auto& [x, y] : contour) {
      const double nx = (x - left) / (right - left);
      const double ny = (y - bottom) / span;
      switch (turn) {
        case 90:
          stroke.push_back(place({1 - ny, nx}));
          break;
        case 180:
          stroke.push_back(place({1 - nx, 1 - ny}));
          break;
        case 270:
          stroke.push_back(place({ny, 1 - nx}));
          break;
        default:
          stroke.push_back(place({nx, ny}));
          break;
      }
    }
    ink.outline.push_back(std::move(stroke));
  }
  return quarn_annot::types::Shape{std::move(ink)};
}

}  // namespace quarn_engine::fill_sign
