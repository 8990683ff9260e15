/*
 * Draws a preview's background at the given scale and returns it as a tightly packed RGBA raster
 * whose colour is no longer multiplied by alpha, or an error text when drawing fails or the byte
 * count disagrees with the dimensions.
 */
#include "quarn_engine/signature_background.hpp"

#include <cmath>
#include <exception>

#include "quarn_render/raster.hpp"

namespace quarn_engine::signature_image {

std::expected<Raster, std::string> render_background(const ImageSignaturePreview& preview, float scale) {
  auto drawn = preview.render_background(scale);
  if (!drawn) return std::unexpected(drawn.error());
  const auto& page = *drawn;
  Raster out{page.pixels.width(), page.pixels.height(), {}};
  const auto src = page.pixels.bytes();
  if (out.width == 0 || out.height == 0 || src.size() != static_cast<std::size_t>(out.width) * out.height * 4)
    return std::unexpected(std::string("the page could not be drawn at this size"));
  // The renderer premultiplies colour by alpha; image files do not.
  out.pixels.assign(src.begin(), src.end());
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    const std::uint8_t a = out.pixels[i + 3];
    if (a == 255) continue;
    // Adding a / 2 rounds to nearest: a stored 64 under alpha 128 becomes (16320 + 64) / 128 =
    // 128.
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>((out.pixels[i + c] * 255 + a / 2) / a);
  }
  return out;
}

}  // namespace quarn_engine::signature_image
