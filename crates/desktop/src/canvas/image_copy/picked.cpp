// Finding a picked page image again: the copy keys check that the image
// still stands where it stood when it was picked.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas::image_pick {

// Takes the first box that applies: the part of the image inside the editor's crop, then the
// visible box, then the full bounding box.
std::array<double, 4> picked_rect(const quarn_edit::images::PageImage& image) {
  if (image.has_editor_crop())
    if (auto crop = editor_crop_rect(image)) {
      const auto& b = image.bbox;
      const std::array<double, 4> both{std::max(b[0], (*crop)[0]), std::max(b[1], (*crop)[1]),
                                       std::min(b[2], (*crop)[2]), std::min(b[3], (*crop)[3])};
      const bool finite = std::isfinite(both[0]) && std::isfinite(both[1]) && std::isfinite(both[2]) &&
                          std::isfinite(both[3]);
      // Bounds of 0 to 10 with a crop from 4 to 20 leave 4 to 10. An empty overlap or one that is
      // not finite falls through to the boxes below.
      if (finite && both[0] < both[2] && both[1] < both[3]) return both;
    }
  if (image.visible) return {(*image.visible)[0], (*image.visible)[1], (*image.visible)[2], (*image.visible)[3]};
  return {image.bbox[0], image.bbox[1], image.bbox[2], image.bbox[3]};
}

// The image is found by its index in the page's list; a list that cannot be read or an index past
// its end gives nullopt.
std::optional<std::array<double, 4>> image_rect(std::size_t page, std::size_t image,
                                                const quarn_engine::document::Document& document) {
  auto images = document.page_images(page);
  if (!images || image >= images->size()) return std::nullopt;
  return picked_rect((*images)[image]);
}

}  // namespace quarn_desktop::canvas::image_pick
