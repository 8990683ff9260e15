#include "quarn_edit/images.hpp"

#include <algorithm>

namespace quarn_edit::images {

bool PageImage::contains(double x, double y) const {
  auto [x0, x1] = std::minmax(area[0], area[2]);
  auto [y0, y1] = std::minmax(area[1], area[3]);
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

std::expected<std::vector<PageImage>, EditError> page_images(const quarn_cos::document::Document&, std::size_t) {
  return std::unexpected(EditError("finding the images on a page is not available in this build"));
}

}  // namespace quarn_edit::images
