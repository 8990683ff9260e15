/*
 * Works out which part of a page an image being edited covers, as fractions from 0 to 1 of the
 * unrotated page. Nothing is returned unless the selection is being edited on this page and its
 * index is still in the list.
 */
#include "quarn_desktop/canvas/previews.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::previews {

std::optional<xform::Rect> image_hole(const std::optional<ImageSelection>& selected, std::size_t page,
                                      std::span<const PageImage> images, const xform::PageXform& xform,
                                      const xform::DocInfo& info, float pixels_per_point) {
  if (!selected || !selected->editing || selected->page != page || selected->image >= images.size())
    return std::nullopt;
  const ImageObb box = ImageObb::from_image(images[selected->image], xform, info, page);
  // The picture's on-screen box, widened to whole device pixels: a pixel
  // the picture only partly covers still shows some of it.
  float sx0 = box.corners[0].x, sy0 = box.corners[0].y, sx1 = sx0, sy1 = sy0;
  for (const xform::Vec2& c : box.corners) {
    sx0 = std::min(sx0, c.x);
    sy0 = std::min(sy0, c.y);
    sx1 = std::max(sx1, c.x);
    sy1 = std::max(sy1, c.y);
  }
  const float ppp = pixels_per_point > 0 ? pixels_per_point : 1.0f;
  // At 2 pixels per point, a span from 10.3 to 14.2 becomes 10.0 to 14.5: 20.6 floors to 20 and
  // 28.4 rises to 29.
  sx0 = std::floor(sx0 * ppp) / ppp;
  sy0 = std::floor(sy0 * ppp) / ppp;
  sx1 = std::ceil(sx1 * ppp) / ppp;
  sy1 = std::ceil(sy1 * ppp) / ppp;
  const xform::Rect& r = xform.screen;
  const float w = std::max(r.width(), 0.001f), h = std::max(r.height(), 0.001f);
  float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (const xform::Vec2 c : {xform::Vec2{sx0, sy0}, xform::Vec2{sx1, sy1}}) {
    // Undoing the rotation can swap which corner is the smaller, so both are folded into a minimum
    // and maximum again.
    const xform::Vec2 q = xform::unturn(xform.rotation, {(c.x - r.min.x) / w, (c.y - r.min.y) / h});
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  x0 = std::clamp(x0, 0.0f, 1.0f);
  y0 = std::clamp(y0, 0.0f, 1.0f);
  x1 = std::clamp(x1, 0.0f, 1.0f);
  y1 = std::clamp(y1, 0.0f, 1.0f);
  // An image wholly off the page collapses to an empty span here: 1.2 to 1.5 ends up as 1 to 1.
  if (!(x0 < x1 && y0 < y1)) return std::nullopt;
  return xform::Rect::from_min_max({x0, y0}, {x1, y1});
}

}  // namespace quarn_desktop::canvas::previews
