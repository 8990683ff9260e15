#pragma once
// Drawing the page behind an image signature while it is placed: the page of
// an ImageSignaturePreview without the signature, as straight RGBA pixels
// ready for an image file.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarn_engine/signature_image.hpp"

namespace quarn_engine::signature_image {

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // RGBA rows top to bottom, colour not premultiplied by alpha.
  std::vector<std::uint8_t> pixels;
};

// The preview's page without the signature at `scale` (1 = 72 pixels per
// inch), rendered on the caller's thread. A scale that is not finite and
// above 0 is refused, and a rendering failure is its own text.
std::expected<Raster, std::string> render_background(const ImageSignaturePreview& preview, float scale);

}  // namespace quarn_engine::signature_image
