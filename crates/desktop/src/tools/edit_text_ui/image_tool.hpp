#pragma once
// What the image tool's pointer input and its crop mode share.

#include <span>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::tools::edit_text_ui::image::detail {

inline constexpr Color32 kCropColour{230, 126, 34, 255};
inline constexpr Color32 kShadow = Color32::premultiplied(0, 0, 0, 80);

// The image's visible box when it has one, else its bounding box.
inline UserBox shown_box(const PageImage& image) {
  const auto& r = image.visible ? *image.visible : image.bbox;
  return {r.x0, r.y0, r.x1, r.y1};
}
inline UserBox full_box(const PageImage& image) {
  return {image.bbox.x0, image.bbox.y0, image.bbox.x1, image.bbox.y1};
}

inline void queue(canvas::DocView& view, std::size_t page, std::size_t image,
                  quarn_engine::doc_state::ImageEdit change) {
  view.requests.queue_edit(quarn_engine::edit::PageImage{std::move(change), page, image});
}

// A round handle: its shadow, its fill and its outline.
void handle_dot(const weft_ui::tk::Painter& painter, Vec2 at, float r, Color32 fill, Color32 outline,
                float width);

// Whether a key went down this frame and may act: the page takes input and
// no text field has the keyboard.
bool key_now(const weft_ui::tk::Context& ctx, const ImageInput& in, weft_ui::tk::Key key);

// The crop mode of the selected image; true while it uses the pointer.
bool crop_input(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const ImageInput& in,
                const PageImage& image, std::size_t index, canvas::DocView& view);

}  // namespace quarn_desktop::tools::edit_text_ui::image::detail
