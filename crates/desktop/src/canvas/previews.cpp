#include "quarn_desktop/canvas/previews.hpp"

#include <algorithm>

namespace quarn_desktop::canvas::previews {

std::optional<xform::Rect> image_hole(const std::optional<ImageSelection>& selected, std::size_t page,
                                      std::span<const PageImage> images, const xform::PageXform& xform,
                                      const xform::DocInfo& info) {
  if (!selected || !selected->editing || selected->page != page || selected->image >= images.size())
    return std::nullopt;
  const ImageObb box = ImageObb::from_image(images[selected->image], xform, info, page);
  const xform::Rect& r = xform.screen;
  const float w = std::max(r.width(), 0.001f), h = std::max(r.height(), 0.001f);
  float x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (const xform::Vec2& c : box.corners) {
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
  if (!(x0 < x1 && y0 < y1)) return std::nullopt;
  return xform::Rect::from_min_max({x0, y0}, {x1, y1});
}

}  // namespace quarn_desktop::canvas::previews
