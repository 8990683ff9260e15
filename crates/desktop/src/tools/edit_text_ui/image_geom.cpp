/*
 * Converts between page placements on screen and in user space, and paints a picture at its
 * changed place. A drag starts with resize_frame, which turns four screen corners into a matrix;
 * resize_affine_frame then derives the resized matrix from that start matrix and the pointer's
 * total travel, so rounding does not build up from frame to frame. The drawing functions reuse the
 * page's own texture, sampling it where the picture was and painting it where it goes. Nothing
 * here keeps state between calls.
 */
#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_edit/images.hpp"
#include "weft_ui/tk/mesh.hpp"

namespace quarn_desktop::tools::edit_text_ui::image {

namespace tk = weft_ui::tk;

namespace {

bool finite(const Placement& m) {
  return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// A failed conversion becomes (0, 0), which callers cannot tell from a real point there; user_box
// reports failure instead.
std::pair<double, double> screen_to_user(const PageXform& xf, const std::vector<PageInfo>& pages,
                                         std::size_t page, Vec2 point) {
  return canvas::crop::to_user(xf, pages, page, point).value_or(std::pair{0.0, 0.0});
}

std::optional<UserBox> user_box(const PageXform& xf, const std::vector<PageInfo>& pages, std::size_t page,
                                Rect rect) {
  if (page >= pages.size()) return std::nullopt;
  const auto a = canvas::crop::to_user(xf, pages, page, rect.min);
  const auto b = canvas::crop::to_user(xf, pages, page, rect.max);
  if (!a || !b) return std::nullopt;
  // Sorted per axis, because a screen rectangle's min corner need not map to the smaller user
  // coordinates.
  return UserBox{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                 std::max(a->second, b->second)};
}

// Corner 0 is the origin, 0 to 1 the first axis and 0 to 3 the second. Corner 2 is not read, so
// the quad must be a parallelogram.
Placement resize_frame(const Quad& quad, const PageXform& xf, const std::vector<PageInfo>& pages,
                       std::size_t page) {
  const auto p0 = screen_to_user(xf, pages, page, quad[0]);
  const auto p1 = screen_to_user(xf, pages, page, quad[1]);
  const auto p3 = screen_to_user(xf, pages, page, quad[3]);
  return {p1.first - p0.first,
          p1.second - p0.second,
          p3.first - p0.first,
          p3.second - p0.second,
          p0.first,
          p0.second};
}

std::optional<Placement> resize_affine_frame(const Placement& m, ImageHandle handle, double dx, double dy,
                                             bool keep_aspect) {
  if (!finite(m) || !std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  // Returning the input exactly lets the caller's equality test see that nothing changed.
  if (dx == 0 && dy == 0) return m;
  const quarn_edit::images::Matrix matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
  const auto inverse = matrix.invert();
  if (!inverse) return std::nullopt;
  // The travel is a difference of points, so the inverse's translation is left out. The result is
  // in fractions of the picture's sides.
  const double px = dx * inverse->a + dy * inverse->c;
  const double py = dx * inverse->b + dy * inverse->d;
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;

  // No side shorter than 5 user-space units.
  const double mx = 5.0 / std::hypot(m[0], m[1]);
  // With a 100 unit side the smallest scale is 0.05. Being positive, these floors also stop a side
  // from flipping over.
  const double my = 5.0 / std::hypot(m[2], m[3]);
  static constexpr int kKx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  static constexpr int kKy[8] = {1, 1, 1, 0, -1, -1, -1, 0};
  const auto h = static_cast<std::size_t>(handle);
  const int kx = kKx[h], ky = kKy[h];
  double sx = 1 + kx * px;
  double sy = 1 + ky * py;
  auto at_least = [](double v, double floor) { return std::isnan(floor) ? v : std::max(v, floor); };
  // Even handles are corners. The scale further from 1 wins: 1.2 and 0.7 give 0.7 for both sides.
  if (h % 2 == 0 && keep_aspect) {
    double s = std::abs(sy - 1) > std::abs(sx - 1) ? sy : sx;
    s = at_least(at_least(s, mx), my);
    sx = sy = s;
  } else {
    if (kx != 0) sx = at_least(sx, mx);
    if (ky != 0) sy = at_least(sy, my);
    if (kx == 0) sx = 1;
    if (ky == 0) sy = 1;
  }
  // The opposite side stays: the left side moves for handles 0, 6 and 7,
  // the bottom side for 4, 5 and 6.
  const double ox = (h == 0 || h == 6 || h == 7) ? 1 - sx : 0;
  // Scaling height by 1.5 from the bottom gives -0.5, so the origin drops half the old height and
  // the top stays put.
  const double oy = (h == 4 || h == 5 || h == 6) ? 1 - sy : 0;
  const Placement out{
      sx * m[0], sx * m[1], sy * m[2], sy * m[3], m[4] + oy * m[2] + ox * m[0], m[5] + oy * m[3] + ox * m[1]};
  if (!finite(out)) return std::nullopt;
  return out;
}

bool quad_contains(const Quad& quad, Vec2 point) { return canvas::quad_contains(quad, point); }

Rect clamp_crop(Rect frame, Rect crop) {
  const float w = frame.width(), h = frame.height();
  // Two finite edges can still be too far apart for a float, hence the separate width and height
  // tests.
  if (!frame.is_finite() || !(frame.min.x < frame.max.x) || !(frame.min.y < frame.max.y) ||
      !std::isfinite(w) || !std::isfinite(h) || !crop.is_finite())
    return crop;
  // In a frame from 0 to 100, min stays within 0 to 94 and max within 6 to 100. A frame narrower
  // than 6 uses its own width, which keeps the clamp bounds in order.
  const float mw = std::min(w, 6.0f), mh = std::min(h, 6.0f);
  Rect out;
  out.min.x = std::clamp(crop.min.x, frame.min.x, frame.max.x - mw);
  out.min.y = std::clamp(crop.min.y, frame.min.y, frame.max.y - mh);
  out.max.x = std::clamp(crop.max.x, frame.min.x + mw, frame.max.x);
  out.max.y = std::clamp(crop.max.y, frame.min.y + mh, frame.max.y);
  return out;
}

// For a transformed box only the corners count, so rect may be empty.
void picture_frame(const tk::Painter& painter, const ImageObb& obb, Rect rect, Color32 fill,
                   tk::Stroke stroke) {
  if (obb.transformed) {
    painter.convex_polygon(obb.corners, fill);
    if (stroke.width > 0 && stroke.color.a > 0)
      for (std::size_t i = 0; i < 4; ++i)
        painter.line_segment(obb.corners[i], obb.corners[(i + 1) % 4], stroke);
    return;
  }
  if (!rect.is_positive()) return;
  painter.rect_filled(rect, 0.0f, fill);
  painter.rect_stroke(rect.expand(stroke.width * 0.5f), 0.0f, stroke);
}

// Corner i of source lands on corner i of target, so both quads must list their corners in the
// same order.
void mapped_picture(const tk::Painter& painter, const PageXform& xf, tk::TextureId texture,
                    const Quad& source, const Quad& target) {
  const Rect s = xf.screen;
  const float w = std::max(s.width(), 0.001f), h = std::max(s.height(), 0.001f);
  std::array<tk::MeshVertex, 4> vertices;
  for (std::size_t i = 0; i < 4; ++i) {
    // On a page spanning 200 to 600 across, a corner at 300 becomes 0.25.
    const Vec2 n{(source[i].x - s.min.x) / w, (source[i].y - s.min.y) / h};
    vertices[i] = {target[i], canvas::xform::unturn(xf.rotation, n), Color32::white()};
  }
  static constexpr std::uint32_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  tk::paint_mesh(painter, texture, vertices, kIndices);
}

void stretched_picture(const tk::Painter& painter, const PageXform& xf, tk::TextureId texture,
                       std::span<const Rect> erase, Rect source, Rect target) {
  const tk::Painter clipped = painter.with_clip(painter.clip_rect().intersect(xf.screen));
  // Erasing must come first, or the white would cover the new picture where the two overlap.
  for (const Rect& r : erase) clipped.rect_filled(r, 0.0f, Color32::white());
  auto corners = [](Rect r) { return Quad{r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}}; };
  mapped_picture(clipped, xf, texture, corners(source), corners(target));
}

}  // namespace quarn_desktop::tools::edit_text_ui::image
