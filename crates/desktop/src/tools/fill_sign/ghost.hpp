#pragma once
// The saved signature picture shown under the pointer while the Signature
// or Initials tool hovers a page: the picture itself, untinted, where a
// click would place it.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "weft_ui/tk/image.hpp"

namespace quarn_engine::signature_image {
struct SignatureImage;
}

namespace weft_ui::tk {
class Context;
class Painter;
}  // namespace weft_ui::tk

namespace quarn_desktop::tools::fill_sign {

// A signature picture's pixels (straight RGBA) as a texture image,
// premultiplied.
weft_ui::tk::ColorImage image_texture(const quarn_engine::signature_image::SignatureImage& image);

// Paints the picture in `bytes` placed at `user` (user space) on the page;
// false when it can't be shown (a picture that doesn't decode, a point or
// page that gives no place). One texture is kept, made again only when the
// picture changes.
bool paint_ghost(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter,
                 const canvas::xform::PageXform& xf, const canvas::xform::DocInfo& info, std::size_t page,
                 const std::vector<std::uint8_t>& bytes, std::pair<double, double> user, bool initials);

}  // namespace quarn_desktop::tools::fill_sign
