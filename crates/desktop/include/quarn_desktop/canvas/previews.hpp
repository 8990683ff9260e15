#pragma once
// Live previews laid over a page while something on it is being changed,
// before the change is applied and the page rendered afresh. Of these, the
// hole cut into the page where a selected picture is being transformed is
// built; the previews of the text editor, the content mover and the stamp
// and comment drags belong to tools this build does not have.

#include <cstddef>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/canvas/xform.hpp"

namespace quarn_desktop::canvas::previews {

// The view-normalised rectangle (0..1, y down, before the view rotation)
// the page's textures leave out on page `page`: the picture the image
// selection names while it is being edited there, its four on-screen
// corners' bounding box, widened outward to whole device pixels, mapped
// back into the page and clamped to it. None when no picture
// of this page is being edited, the index is past `images`, or the
// clamped rectangle is empty.
std::optional<xform::Rect> image_hole(const std::optional<ImageSelection>& selected, std::size_t page,
                                      std::span<const PageImage> images, const xform::PageXform& xform,
                                      const xform::DocInfo& info, float pixels_per_point);

}  // namespace quarn_desktop::canvas::previews
