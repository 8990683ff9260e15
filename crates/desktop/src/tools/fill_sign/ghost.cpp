/*
 * Paints a signature picture on the page from a texture kept in the context's memory. paint_ghost
 * gets the picture from ghost_of, which decodes and uploads it only when the bytes differ from
 * those kept, then asks the picture for its place on the page and maps that to the screen. Only
 * one picture is kept, so alternating between two decodes again at each switch.
 */
#include "tools/fill_sign/ghost.hpp"

#include <memory>

#include "quarn_engine/signature_image.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::tools::fill_sign {

namespace tk = weft_ui::tk;
using quarn_engine::signature_image::SignatureImage;

namespace {

// The picture last shown and its texture; a picture that doesn't decode is
// remembered too, so it is not decoded again every frame.
struct Ghost {
  // Set even for a picture that fails to decode; `image` and `texture` are filled only on success.
  std::shared_ptr<const std::vector<std::uint8_t>> source;
  std::shared_ptr<const SignatureImage> image;
  tk::TextureId texture = 0;
};

tk::Id ghost_id() { return tk::Id::from("fill-sign-signature-ghost"); }

const Ghost& ghost_of(tk::Context& ctx, const std::vector<std::uint8_t>& bytes) {
  Ghost& kept = ctx.memory().get_or_insert<Ghost>(ghost_id());
  if (kept.source && *kept.source == bytes) return kept;
  // Freed before the entry is overwritten, as its id would be lost with it.
  if (kept.texture != 0) ctx.free_texture(kept.texture);
  // Stored before decoding, so each early return below leaves the failure remembered.
  kept = Ghost{std::make_shared<const std::vector<std::uint8_t>>(bytes), nullptr, 0};
  auto decoded = SignatureImage::from_bytes(bytes);
  if (!decoded || !decoded->pixels || decoded->width == 0 || decoded->height == 0) return kept;
  const auto& px = *decoded->pixels;
  // A buffer too short for its stated size would give a texture with missing pixels; 10 by 10
  // needs 400 bytes.
  if (px.size() < static_cast<std::size_t>(decoded->width) * decoded->height * 4) return kept;
  const tk::ColorImage image = image_texture(*decoded);
  kept.texture = ctx.load_texture("fill-sign-signature-ghost", image);
  kept.image = std::make_shared<const SignatureImage>(std::move(*decoded));
  return kept;
}

}  // namespace

tk::ColorImage image_texture(const SignatureImage& image) {
  tk::ColorImage out;
  out.width = image.width;
  out.height = image.height;
  if (!image.pixels) return out;
  const auto& p = *image.pixels;
  out.pixels.reserve(std::size_t(image.width) * image.height);
  // Colour is multiplied by alpha and rounded down: 200 at alpha 128 becomes 100. An incomplete
  // last pixel is left out.
  for (std::size_t i = 0; i + 3 < p.size(); i += 4)
    out.pixels.push_back(tk::Color32::premultiplied(std::uint8_t(p[i] * p[i + 3] / 255),
                                                    std::uint8_t(p[i + 1] * p[i + 3] / 255),
                                                    std::uint8_t(p[i + 2] * p[i + 3] / 255), p[i + 3]));
  return out;
}

bool paint_ghost(tk::Context& ctx, const tk::Painter& painter, const canvas::xform::PageXform& xf,
                 const canvas::xform::DocInfo& info, std::size_t page, const std::vector<std::uint8_t>& bytes,
                 std::pair<double, double> user, bool initials) {
  if (page >= info.pages.size()) return false;
  const Ghost& ghost = ghost_of(ctx, bytes);
  if (!ghost.image || ghost.texture == 0) return false;
  const auto at = ghost.image->rect(info.pages[page], {user.first, user.second}, initials);
  if (!at) return false;
  const tk::Rect r = xf.user_rect(info, page,
                                  {static_cast<float>(at->x0), static_cast<float>(at->y0), static_cast<float>(at->x1),
                                   static_cast<float>(at->y1)});
  if (!r.is_positive() || !r.is_finite()) return false;
  painter.image(ghost.texture, r, tk::Color32::white());
  return true;
}

}  // namespace quarn_desktop::tools::fill_sign
