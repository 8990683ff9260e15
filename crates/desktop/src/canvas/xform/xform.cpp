/*
 * Maps between a page's user space, its unturned view and the screen, and paints textures through
 * the same mapping. Positions travel as fractions of the page with y down: box_normalised makes
 * them from user coordinates, turn applies the page's own rotation, and screen_of adds the view's
 * rotation and the screen rectangle. The paint methods build quads with these steps, so images
 * follow both turns. suppressed_pieces cuts a rectangle around a hole so that the hole's area is
 * not painted.
 */
#include "quarn_desktop/canvas/xform.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::xform {

namespace {

using weft_ui::tk::Color32;
using weft_ui::tk::MeshVertex;

// Two triangles that share the diagonal from corner 0 to corner 2, which requires quads to list
// their corners in order around the edge.
constexpr std::uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

Vec2 divide(Vec2 a, Vec2 b) { return {a.x / b.x, a.y / b.y}; }
Vec2 times(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
Vec2 floored(Vec2 v, float m) { return {std::max(v.x, m), std::max(v.y, m)}; }

// A user-space point of the page's box as a fraction of the box, y down.
Vec2 box_normalised(const PageInfo& page, double x, double y, double floor) {
  const auto& b = page.bbox;
  // The floor keeps a box without width or height from dividing by zero; the callers choose how
  // large it is.
  const double w = std::max(static_cast<double>(b[2]) - b[0], floor);
  const double h = std::max(static_cast<double>(b[3]) - b[1], floor);
  return {static_cast<float>((x - b[0]) / w), static_cast<float>((b[3] - y) / h)};
}

void paint_quad(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, const Quad& quad) {
  weft_ui::tk::paint_mesh(painter, texture, quad, kQuadIndices);
}

}  // namespace

// Turns a fraction of the page clockwise: at 90 the top-left corner (0, 0) goes to (1, 0), the top
// right. Values other than 90, 180 and 270 leave it as it is.
Vec2 turn(std::uint16_t r, Vec2 q) {
  switch (r) {
    case 90: return {1 - q.y, q.x};
    case 180: return {1 - q.x, 1 - q.y};
    case 270: return {q.y, 1 - q.x};
    default: return q;
  }
}

// Exact inverse of turn: 90 here uses the formula that turn uses for 270, so (1, 0) goes back to
// (0, 0).
Vec2 unturn(std::uint16_t r, Vec2 q) {
  switch (r) {
    case 90: return {q.y, 1 - q.x};
    case 180: return {1 - q.x, 1 - q.y};
    case 270: return {1 - q.y, q.x};
    default: return q;
  }
}

PageXform PageXform::of(Rect screen, const PageInfo& page, std::uint16_t rotation) {
  // The view size is at least 1 each way, so a page without a size still gives a usable scale.
  return {screen, {std::max(page.size[0], 1.0f), std::max(page.size[1], 1.0f)}, rotation};
}

// The fraction is turned before scaling because the screen rectangle already has the turned page's
// proportions.
Vec2 PageXform::screen_of(Vec2 q) const { return screen.min + times(screen.size(), turn(rotation, q)); }

Vec2 PageXform::screen_to_view(Vec2 p) const {
  // The inverse of view_to_screen. The floor keeps a collapsed screen rectangle from dividing by
  // zero.
  const Vec2 n = divide(p - screen.min, floored(screen.size(), 0.001f));
  return times(unturn(rotation, n), {view_size[0], view_size[1]});
}

Vec2 PageXform::view_to_screen(Vec2 v) const {
  return screen_of(divide(v, floored({view_size[0], view_size[1]}, 0.001f)));
}

Rect PageXform::user_rect(const DocInfo& info, std::size_t page, UserRect rect) const {
  // An unknown page gives the empty rectangle, which callers have to expect.
  if (page >= info.pages.size()) return Rect::nothing();
  const PageInfo& p = info.pages[page];
  // Two opposite corners are enough, since the turns are multiples of 90 degrees; the minima and
  // maxima below put them back in order.
  const Vec2 a = screen_of(turn(p.rotation, box_normalised(p, rect[0], rect[1], 1.0)));
  const Vec2 b = screen_of(turn(p.rotation, box_normalised(p, rect[2], rect[3], 1.0)));
  // std::min and std::max keep the first value when the second is NaN.
  return Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

Vec2 PageXform::user_to_screen(const PageInfo& page, double x, double y) const {
  const Vec2 l = turn(page.rotation, box_normalised(page, x, y, 0.001));
  // The fraction of the page is rescaled to a fraction of the view. Both sizes are usually equal
  // and the scale is 1; a page 0.5 wide has a view width of 1 from PageXform::of, so its scale is
  // 0.5.
  const Vec2 scale = divide({page.size[0], page.size[1]}, floored({view_size[0], view_size[1]}, 0.001f));
  return screen_of(times(l, scale));
}

Quad PageXform::image_quad(Rect rect, Rect part) const {
  const Color32 white = Color32::rgb(255, 255, 255);
  // Only the positions are turned while the texture coordinates stay with their corners, and that
  // turns the picture. The order is top left, top right, bottom right, bottom left, as
  // kQuadIndices needs.
  return {MeshVertex{screen_of({rect.min.x, rect.min.y}), {part.min.x, part.min.y}, white},
          MeshVertex{screen_of({rect.max.x, rect.min.y}), {part.max.x, part.min.y}, white},
          MeshVertex{screen_of({rect.max.x, rect.max.y}), {part.max.x, part.max.y}, white},
          MeshVertex{screen_of({rect.min.x, rect.max.y}), {part.min.x, part.max.y}, white}};
}

void PageXform::paint_image(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, Rect rect) const {
  paint_quad(painter, texture, image_quad(rect, Rect::from_min_max({0, 0}, {1, 1})));
}

void PageXform::paint_image_region(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, Rect rect,
                                   Rect part) const {
  paint_quad(painter, texture, image_quad(rect, part));
}

Quad PageXform::user_image_quad(const PageInfo& page, UserRect64 rect, int rotation, Color32 tint) const {
  const auto [x0, y0, x1, y1] = rect;
  const double w = x1 - x0, h = y1 - y0;
  // cos and sin give the direction of the image's bottom edge, and ox, oy the corner of the
  // rectangle where its bottom left lands. The origin moves with the rotation so that the image
  // still fills the same rectangle.
  double cos = 1, sin = 0, ox = x0, oy = y0;
  switch (rotation) {
    case 90: cos = 0, sin = 1, ox = x1, oy = y0; break;
    case 180: cos = -1, sin = 0, ox = x1, oy = y1; break;
    case 270: cos = 0, sin = -1, ox = x0, oy = y1; break;
    default: break;
  }
  const bool upright = rotation % 180 == 0;
  // A quarter turn swaps the sides. For a 200 by 100 rectangle at 90, W is 100 and H is 200: the
  // bottom left lands at (200, 0) and the bottom right at (200, 100), relative to the rectangle's
  // lower-left corner.
  const double W = upright ? w : h, H = upright ? h : w;
  auto at = [&](double s, double t) {
    return user_to_screen(page, ox + cos * s * W - sin * t * H, oy + sin * s * W + cos * t * H);
  };
  // t runs upwards in user space while texture y runs down, so t = 1 is paired with texture y 0.
  return {MeshVertex{at(0, 1), {0, 0}, tint}, MeshVertex{at(1, 1), {1, 0}, tint},
          MeshVertex{at(1, 0), {1, 1}, tint}, MeshVertex{at(0, 0), {0, 1}, tint}};
}

void PageXform::paint_user_image(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture,
                                 const PageInfo& page, UserRect64 rect, int rotation, Color32 tint) const {
  paint_quad(painter, texture, user_image_quad(page, rect, rotation, tint));
}

std::vector<Piece> suppressed_pieces(Rect rect, std::optional<Rect> hole, bool whole_page) {
  auto part_of = [&](Rect piece) {
    // With whole_page the texture covers the full page, so a piece's place on the page is also its
    // place in the texture. Otherwise the place is taken relative to rect: in one from 0.2 to 0.6,
    // a piece ending at 0.3 ends at 0.25.
    if (whole_page) return piece;
    const Vec2 size = floored(rect.size(), 1e-6f);
    return Rect::from_min_max(divide(piece.min - rect.min, size), divide(piece.max - rect.min, size));
  };
  auto whole = [&] {
    return std::vector<Piece>{{rect, whole_page ? rect : Rect::from_min_max({0, 0}, {1, 1})}};
  };
  if (!hole) return whole();
  const Rect i = rect.intersect(*hole);
  // A hole that misses the rectangle, or has NaN sides, leaves it whole.
  if (!(i.min.x < i.max.x) || !(i.min.y < i.max.y)) return whole();
  std::vector<Piece> pieces;
  auto add = [&](Rect piece) { pieces.push_back({piece, part_of(piece)}); };
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  // The bands above and below take the full width and the side pieces only the hole's height, so
  // nothing is painted twice, which would show with translucent images. A hole from 0.25 to 0.75
  // in the unit square gives four pieces; one that covers the rectangle gives none.
  if (i.min.y > y0 && x0 < x1) add(Rect::from_min_max({x0, y0}, {x1, i.min.y}));
  if (y1 > i.max.y && x0 < x1) add(Rect::from_min_max({x0, i.max.y}, {x1, y1}));
  if (i.min.x > x0) add(Rect::from_min_max({x0, i.min.y}, {i.min.x, i.max.y}));
  if (x1 > i.max.x) add(Rect::from_min_max({i.max.x, i.min.y}, {x1, i.max.y}));
  return pieces;
}

void paint_image_suppressed(const PageXform& xform, const weft_ui::tk::Painter& painter,
                            weft_ui::tk::TextureId texture, Rect rect, std::optional<Rect> hole, bool whole_page) {
  for (const Piece& piece : suppressed_pieces(rect, hole, whole_page))
    xform.paint_image_region(painter, texture, piece.rect, piece.part);
}

}  // namespace quarn_desktop::canvas::xform
