#pragma once
// The images drawn on a page. Finding them is not part of this build: every
// page answers why, and callers treat that as a page whose images can't be
// listed rather than one without images.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::images {

struct PageImage {
  std::array<double, 6> placement{1, 0, 0, 1, 0, 0};  // the matrix the image is drawn with
  std::array<double, 4> area{};                       // x0, y0, x1, y1 in user space
  // The image object, or the form XObject the image is drawn inside;
  // none for an inline image.
  std::optional<quarn_cos::object::ObjRef> image;
  bool in_form = false;  // drawn inside a form XObject

  // Whether the point lies in the image's area, edges included.
  bool contains(double x, double y) const;
};

// The page's images in drawing order.
std::expected<std::vector<PageImage>, EditError> page_images(const quarn_cos::document::Document& document,
                                                             std::size_t page);

}  // namespace quarn_edit::images
