#pragma once
// The JPEG decoder that extraction uses: headers alone first, then the
// whole image, either converted by the decoder or as the stored components.

#include <cstdint>
#include <optional>
#include <span>

#include "quarn_create/extract.hpp"

namespace quarn_create::extract::jpeg {

enum class Transform { Gray, YCbCr, Rgb, Cmyk, Ycck, Other };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  Transform transform = Transform::Other;
};

std::optional<Header> header(std::span<const std::uint8_t> data);

// `native`: the stored components without colour conversion; otherwise
// grey for one component, RGB for three and CMYK for four.
std::optional<JpegImage> decode(std::span<const std::uint8_t> data, bool native);

// Conversions of decoded samples (1, 3 or 4 components) to grey and RGB.
Buffer to_gray(const JpegImage& image);
Buffer to_rgb(const JpegImage& image);

}  // namespace quarn_create::extract::jpeg
