// PNG files for extracted images: 8-bit RGB or RGBA, each row filtered with
// the least-sum trial that starts at Up (never None), compressed as it is
// filtered at zlib's fastest level.

#include <algorithm>
#include <cstring>

#include "quarn_create/extract.hpp"
#include "quarn_filters/codec/png.hpp"

namespace quarn_create::extract {

std::expected<Buffer, std::string> png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                                       std::optional<std::span<const std::uint8_t>> alpha) {
  const std::size_t channels = alpha ? 4 : 3;
  Buffer pixels;
  if (alpha) {
    const std::size_t n = std::min(alpha->size(), rgb.size() / 3);
    pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(&pixels[i * 4], &rgb[i * 3], 3);
      pixels[i * 4 + 3] = (*alpha)[i];
    }
  }
  const std::span<const std::uint8_t> samples = alpha ? std::span<const std::uint8_t>(pixels) : rgb;
  if (width == 0 || height == 0) return std::unexpected(std::string("PNG images need a width and a height of at least 1"));
  const std::uint64_t row_len = std::uint64_t{width} * channels;
  if (row_len > UINT32_MAX / 2 || row_len * height != samples.size())
    return std::unexpected(std::string("the pixel data doesn't fill the PNG image's width and height"));
  namespace codec = quarn_filters::codec::png;
  // An alpha plane is kept even when it is opaque: it is the image's mask.
  auto file = codec::encode(width, height, static_cast<std::uint32_t>(channels), samples,
                            {1, codec::Filters::UpFirst, false});
  if (!file) return std::unexpected(file.error().message());
  return std::move(*file);
}

}  // namespace quarn_create::extract
