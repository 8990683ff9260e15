/*
 * Computes where an image sits on screen: its outline with handles, its visible rectangle, and the
 * cursor for each handle. from_image picks the part to outline and hands it to from_matrix as a
 * placement, so corners, midpoints and rotate handle are derived in one place. editor_crop_rect
 * supplies the fallback box when the clip box gives nothing usable. cached_edit_images keeps each
 * page's image list for as long as the document's revision stays the same.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas {

namespace {

using xform::Rect;
using xform::Vec2;

float length(Vec2 v) { return std::hypot(v.x, v.y); }

std::array<double, 2> unit(double x, double y) {
  // The lower bound avoids dividing by zero: a zero vector stays (0, 0) instead of turning into
  // NaN.
  const double n = std::max(std::hypot(x, y), 1e-6);
  return {x / n, y / n};
}

bool empty(const Rect& r) { return !(r.max.x > r.min.x) || !(r.max.y > r.min.y); }

xform::UserRect narrow(const quarn_geom::Rect& r) {
  return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1)};
}

xform::UserRect narrow(const xform::UserRect64& r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
}

}  // namespace

ImageObb ImageObb::from_matrix(const Placement& m, const xform::PageXform& xform, const xform::DocInfo& info,
                               std::size_t page) {
  ImageObb obb;
  obb.x_axis = unit(m[0], m[1]);
  obb.y_axis = unit(m[2], m[3]);
  // For a page outside the document only the axes are filled in; corners, midpoints and handle
  // keep their defaults.
  if (page >= info.pages.size()) return obb;
  const auto& p = info.pages[page];
  // The placement maps the unit square, so corners 0 to 3 are the image's own bottom left, bottom
  // right, top right and top left. handle_cursor depends on this order.
  constexpr std::array<std::array<double, 2>, 4> square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [u, v] = square[i];
    obb.corners[i] = xform.user_to_screen(p, m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]);
  }
  // Midpoint i lies between corners i and i + 1: 0 is the bottom edge, 1 the right, 2 the top and
  // 3 the left.
  for (std::size_t i = 0; i < 4; ++i) obb.mids[i] = (obb.corners[i] + obb.corners[(i + 1) % 4]) * 0.5f;
  obb.center = (obb.corners[0] + obb.corners[1] + obb.corners[2] + obb.corners[3]) * 0.25f;
  const Vec2 out = obb.mids[2] - obb.center;
  // The handle sits 24 screen units beyond the top midpoint, straight out from the centre: with
  // that midpoint 60 from the centre, it is 84 away. A collapsed image leaves it on the midpoint.
  obb.rotate_handle = obb.mids[2] + out * (24.0f / std::max(length(out), 1e-4f));
  const auto& c = obb.corners;
  // Screen y points down, so an upright image has corner 3 straight above corner 0 and corner 1
  // level to its right. Leaning, turned or mirrored images break one of these tests.
  obb.transformed = std::abs(c[3].x - c[0].x) > 1e-4f || std::abs(c[1].y - c[0].y) > 1e-4f || c[0].x > c[1].x ||
                    c[0].y < c[3].y;
  return obb;
}

std::optional<xform::UserRect64> editor_crop_rect(const PageImage& image) {
  for (const auto& clip : image.clips) {
    if (!clip.editor_crop || !clip.path) continue;
    // Starting from inverted infinities lets the first point set all four sides. A path without
    // points stays inverted, fails the check below, and the next clip is tried.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    auto take = [&](const quarn_geom::Point& p) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (const auto& element : *clip.path) {
      if (const auto* m = std::get_if<quarn_edit::images::path::MoveTo>(&element)) take(m->to);
      if (const auto* l = std::get_if<quarn_edit::images::path::LineTo>(&element)) take(l->to);
      if (const auto* k = std::get_if<quarn_edit::images::path::CurveTo>(&element)) {
        // Control points are taken in as well, so the box surrounds the curve but can be larger
        // than it.
        take(k->c1), take(k->c2), take(k->to);
      }
    }
    // A box of zero width or height is still returned, so callers test for area themselves.
    if (x0 <= x1 && y0 <= y1) return xform::UserRect64{x0, y0, x1, y1};
  }
  return std::nullopt;
}

ImageObb ImageObb::from_image(const PageImage& image, const xform::PageXform& xform, const xform::DocInfo& info,
                              std::size_t page) {
  const auto& m = image.matrix;
  const Placement placement{m.a, m.b, m.c, m.d, m.e, m.f};
  // The visible part is an axis-aligned box, which can replace the placement only when the image
  // is neither turned, skewed nor mirrored. Otherwise the whole placement is outlined.
  const bool upright = !(m.a < 0) && !(m.d < 0) && std::abs(m.b) <= 1e-4 && std::abs(m.c) <= 1e-4;
  if (!upright) return from_matrix(placement, xform, info, page);
  xform::UserRect64 visible{image.bbox.x0, image.bbox.y0, image.bbox.x1, image.bbox.y1};
  std::optional<quarn_geom::Rect> clipped;
  if (image.clip_box) clipped = quarn_edit::images::intersection(image.bbox, *image.clip_box);
  if (clipped) {
    // The clipped box comes first, then the editor's crop; with neither, the image's own box
    // stays.
    visible = {clipped->x0, clipped->y0, clipped->x1, clipped->y1};
  } else if (auto crop = editor_crop_rect(image)) {
    visible = *crop;
  }
  const auto [x0, y0, x1, y1] = visible;
  // A box becomes a placement of its width, height and lower-left corner: 10, 20 to 110, 70 gives
  // {100, 0, 0, 50, 10, 20}. Without area the image's own placement is used.
  if (x1 > x0 && y1 > y0) return from_matrix({x1 - x0, 0, 0, y1 - y0, x0, y0}, xform, info, page);
  return from_matrix(placement, xform, info, page);
}

weft_ui::tk::CursorIcon ImageObb::handle_cursor(int handle) const {
  using weft_ui::tk::CursorIcon;
  // Handle code to its point: corners 0, 2, 4, 6 and edge midpoints 1, 3, 5, 7.
  static constexpr int kCorner[8] = {3, -1, 2, -1, 1, -1, 0, -1};
  // Codes run clockwise from the top-left corner. The parity of the handle picks the table, so the
  // -1 entries are not read.
  static constexpr int kMid[8] = {-1, 2, -1, 1, -1, 0, -1, 3};
  if (handle < 0 || handle > 7) return CursorIcon::Default;
  const bool corner = handle % 2 == 0;
  const Vec2 d = (corner ? corners[kCorner[handle]] : mids[kMid[handle]]) - center;
  // The direction is taken from the centre on screen, so the cursor follows a turned image. With y
  // down, equal signs mean upper left or lower right.
  if (corner) return d.x * d.y > 0 ? CursorIcon::ResizeNwSe : CursorIcon::ResizeNeSw;
  return std::abs(d.x) <= std::abs(d.y) ? CursorIcon::ResizeVertical : CursorIcon::ResizeHorizontal;
}

Rect image_screen_rect(const PageImage& image, const xform::PageXform& xform, const xform::DocInfo& info,
                       std::size_t page) {
  const Rect r = xform.user_rect(info, page, narrow(image.bbox));
  if (image.clip_box) {
    // Each candidate is used only if it has area on screen; a clip that misses the image falls
    // through to the crop and then to the whole box.
    const Rect both = r.intersect(xform.user_rect(info, page, narrow(*image.clip_box)));
    if (!empty(both)) return both;
  }
  if (auto crop = editor_crop_rect(image)) {
    const Rect e = xform.user_rect(info, page, narrow(*crop));
    if (!empty(e)) return e;
  }
  return r;
}

const EditImageCache::Listing& cached_edit_images(EditImageCache& cache,
                                                  const quarn_engine::document::Document& document,
                                                  std::size_t page) {
  auto it = cache.entries.find(page);
  // Any edit changes the revision, so each page's list is read again when it is next asked for.
  if (it != cache.entries.end() && it->second.first == document.changes()) return it->second.second;
  auto& entry = cache.entries.insert_or_assign(page, std::pair{document.changes(), document.page_images(page)}).first->second;
  // The reference points into the cache, and a later call for this page at a new revision
  // overwrites what it refers to.
  return entry.second;
}

}  // namespace quarn_desktop::canvas
