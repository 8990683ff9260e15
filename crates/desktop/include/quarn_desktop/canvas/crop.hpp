#pragma once
// Pointer geometry of the image crop tool.

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"

namespace quarn_desktop::canvas {

// Inside a convex quadrilateral of screen points, edges included, either
// winding; a quad with all its corners on one point or one line holds
// nothing, and non-finite input is never inside.
bool quad_contains(const std::array<xform::Vec2, 4>& quad, xform::Vec2 point);

// Whether a screen point starts or continues a crop of this image: inside
// the image's box, inside the crop rectangle on the image, or within 10
// points of one of that rectangle's eight handles. `crop` is the crop
// tool's current rectangle in user space.
bool crop_contains_point(const PageImage& image, const xform::UserRect64& crop, const xform::PageXform& xform,
                         const xform::DocInfo& info, std::size_t page, xform::Vec2 point);

namespace crop {

// A screen point back to user space of `page` (the inverse of
// PageXform::user_to_screen); none when the list has no such page.
std::optional<std::pair<double, double>> to_user(const xform::PageXform& xform,
                                                 const std::vector<xform::PageInfo>& pages, std::size_t page,
                                                 xform::Vec2 point);

}  // namespace crop

}  // namespace quarn_desktop::canvas
