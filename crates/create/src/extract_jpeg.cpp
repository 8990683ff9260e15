// Extraction reads JPEG streams through the JPEG adapter: headers alone
// first, then the whole image.

#include "extract_jpeg.hpp"

#include "quarn_filters/codec/jpeg.hpp"

namespace quarn_create::extract::jpeg {

namespace codec = quarn_filters::codec::jpeg;

namespace {

Transform transform_of(codec::ColourSpace space) {
  switch (space) {
    case codec::ColourSpace::Gray: return Transform::Gray;
    case codec::ColourSpace::YCbCr: return Transform::YCbCr;
    case codec::ColourSpace::Rgb: return Transform::Rgb;
    case codec::ColourSpace::Cmyk: return Transform::Cmyk;
    case codec::ColourSpace::Ycck: return Transform::Ycck;
    case codec::ColourSpace::Other: break;
  }
  return Transform::Other;
}

}  // namespace

// An empty span and a refusal by the codec both come back as none. No pixels are decoded here, so
// a caller can compare the stated size before paying for decode.
std::optional<Header> header(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  auto head = codec::header(data);
  if (!head) return std::nullopt;
  return Header{head->width, head->height, head->components, transform_of(head->space)};
}

std::optional<JpegImage> decode(std::span<const std::uint8_t> data, bool native) {
  if (data.empty()) return std::nullopt;
  auto decoded = codec::decode(data, {native ? codec::Output::Native : codec::Output::Converted, std::nullopt});
  if (!decoded) return std::nullopt;
  // The codec's channel count becomes components, which to_gray and to_rgb use to choose the
  // sample layout.
  JpegImage image;
  image.width = decoded->pixels.width;
  image.height = decoded->pixels.height;
  image.components = decoded->pixels.channels;
  image.samples = std::move(decoded->pixels.data);
  return image;
}

// The samples must hold width × height × components bytes, interleaved. A count of 1 or 3 is
// matched by name; any other is read as four bytes per pixel.
Buffer to_gray(const JpegImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  Buffer out(n);
  const std::uint8_t* p = image.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    switch (image.components) {
      case 1: out[i] = p[i]; break;
      case 3: {
        const std::uint8_t* q = p + i * 3;
        // The weights sum to 1000 and the added 500 rounds to nearest. White gives 255500 / 1000 =
        // 255, and pure red gives 76745 / 1000 = 76.
        out[i] = static_cast<std::uint8_t>((299u * q[0] + 587u * q[1] + 114u * q[2] + 500u) / 1000u);
        break;
      }
      default: {
        const std::uint8_t* q = p + i * 4;
        // Ink values count up from 0 for no ink, so each channel is the light left by its own ink
        // times that left by black. Cyan 0 with black 128 gives 255 * 127 / 255 = 127.
        const unsigned r = (255u - q[0]) * (255u - q[3]) / 255u;
        const unsigned g = (255u - q[1]) * (255u - q[3]) / 255u;
        const unsigned b = (255u - q[2]) * (255u - q[3]) / 255u;
        out[i] = static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
      }
    }
  }
  return out;
}

Buffer to_rgb(const JpegImage& image) {
  const std::size_t n = std::size_t{image.width} * image.height;
  Buffer out(n * 3);
  const std::uint8_t* p = image.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* o = out.data() + i * 3;
    switch (image.components) {
      case 1: o[0] = o[1] = o[2] = p[i]; break;
      case 3: o[0] = p[i * 3]; o[1] = p[i * 3 + 1]; o[2] = p[i * 3 + 2]; break;
      default: {
        const std::uint8_t* q = p + i * 4;
        // The same ink formula as in to_gray, with k pairing cyan with red, magenta with green and
        // yellow with blue.
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((255u - q[k]) * (255u - q[3]) / 255u);
      }
    }
  }
  return out;
}

}  // namespace quarn_create::extract::jpeg
