/*
 * Decodes PNG bytes into a toolkit image. decode_png runs the codec under a size limit, has
 * as_rgba widen the samples to four channels, and then packs them into pixels; each failure comes
 * back as a message.
 */
#include <algorithm>

#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_filters/codec/png.hpp"

namespace quarn_desktop::theme::pictures {

namespace png = quarn_filters::codec::png;

namespace {
// Far above any picture the program carries (the largest is a window-sized
// screenshot), so that only a broken file meets it.
constexpr std::uint64_t kDecodeLimit = 268'435'456;
}  // namespace

// One channel is grey, two are grey with alpha, three are RGB and four are RGBA; missing alpha
// becomes 255. The samples must fill the size exactly: 2 by 1 pixels with 3 channels need 6 bytes
// and give 8.
std::optional<std::vector<std::uint8_t>> as_rgba(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                                 std::span<const std::uint8_t> samples) {
  // Widening before the multiplication keeps the product of two 32-bit sizes from wrapping.
  const std::uint64_t n = std::uint64_t{width} * height;
  if (channels < 1 || channels > 4 || samples.size() != n * channels) return std::nullopt;
  std::vector<std::uint8_t> out(n * 4);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* s = samples.data() + i * channels;
    std::uint8_t* d = out.data() + i * 4;
    switch (channels) {
      case 1: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
      case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
      case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
      default: std::copy(s, s + 4, d); break;
    }
  }
  return out;
}

std::expected<weft_ui::tk::ColorImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  auto decoded = png::decode(bytes, kDecodeLimit);
  if (!decoded) return std::unexpected(std::string(decoded.error().message()));
  // as_rgba reads samples as grey or colour values and has no palette to look them up in.
  if (decoded->palette_output) return std::unexpected(std::string("unexpected palette output"));
  const auto& p = decoded->pixels;
  auto rgba = as_rgba(p.width, p.height, p.channels, p.data);
  if (!rgba) return std::unexpected(std::string("the PNG file's samples do not fill its size"));
  weft_ui::tk::ColorImage image;
  image.width = decoded->pixels.width;
  image.height = decoded->pixels.height;
  image.pixels.resize(rgba->size() / 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = {(*rgba)[4 * i], (*rgba)[4 * i + 1], (*rgba)[4 * i + 2], (*rgba)[4 * i + 3]};
  return image;
}

}  // namespace quarn_desktop::theme::pictures
