/*
 * Puts the GIF, BMP, PNG, JPEG and JPEG 2000 codecs behind one calling convention: bytes and a
 * memory limit go in, and pixels or a message come out. GIF and BMP calls are passed straight on,
 * while the PNG and JPEG functions turn codec errors into text or an empty optional. Two paths do
 * pixel work of their own: JPEG decoding folds four-channel ink data into RGB, and JPEG 2000
 * decoding rebuilds RGBA from component planes that may differ in size, depth and sign. No state
 * is kept between calls.
 */
#include "decoders.hpp"

#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/gif.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "jpx_decoder.hpp"

namespace quarn_create::decoders {

// ---- GIF and BMP ----

std::expected<Pixels, std::string> gif_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  return quarn_filters::codec::gif::decode_rgba(data, limit);
}

std::expected<Pixels, std::string> bmp_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  return quarn_filters::codec::bmp::decode_rgba(data, limit);
}

// ---- PNG and JPEG ----

std::expected<PngImage, std::string> png_decode(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto image = quarn_filters::codec::png::decode(data, limit);
  if (!image) return std::unexpected(image.error().message());
  return std::move(*image);
}

std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> data) {
  auto header = quarn_filters::codec::jpeg::header(data);
  if (!header) return std::nullopt;
  return JpegHeader{header->width, header->height, static_cast<int>(header->components)};
}

std::expected<Pixels, std::string> jpeg_decode(std::span<const std::uint8_t> data, std::uint64_t limit) {
  namespace jpeg = quarn_filters::codec::jpeg;
  // The header comes back along with the pixels because the ink conversion below depends on its
  // Adobe flag.
  auto decoded = jpeg::decode(data, {jpeg::Output::Converted, limit});
  if (!decoded) return std::unexpected(decoded.error().message());
  Pixels& px = decoded->pixels;
  if (px.channels == 4) {
    // CMYK to RGB in place; files with an Adobe segment store inverted inks.
    const bool inverted = decoded->header.adobe;
    std::uint64_t n = std::uint64_t(px.width) * px.height;
    for (std::uint64_t i = 0; i < n; ++i) {
      // Walking forwards makes the in-place conversion work: pixel i is read from offset 4i and
      // written at 3i, so a write never reaches a pixel that is still to be read.
      const std::uint8_t* s = px.data.data() + i * 4;
      std::uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
      // From here on 255 means no ink, so each colour is a plain product with k. Stored inks 255,
      // 0, 0, 0 without an Adobe segment become 0, 255, 255, 255 and give the RGB value 0, 255,
      // 255.
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      std::uint8_t* d = px.data.data() + i * 3;
      d[0] = static_cast<std::uint8_t>(c * k / 255);
      d[1] = static_cast<std::uint8_t>(m * k / 255);
      d[2] = static_cast<std::uint8_t>(y * k / 255);
    }
    // Drops the tail left over from the fourth channel, so that the buffer length matches the new
    // channel count.
    px.data.resize(n * 3);
    px.channels = 3;
  }
  // px is a reference into the decoded result, so the explicit move is what avoids copying the
  // pixels.
  return std::move(px);
}

std::optional<std::vector<std::uint8_t>> jpeg_encode(const Pixels& px, int quality, Density density) {
  // Two- and four-channel pixels are refused here; a caller has to remove alpha or convert inks
  // first.
  if (px.channels != 1 && px.channels != 3) return std::nullopt;
  auto out = quarn_filters::codec::jpeg::encode(px.width, px.height, px.channels, px.data, {quality, density, true});
  if (!out) return std::nullopt;
  return std::move(*out);
}

// ---- JPEG 2000 ----

std::expected<Pixels, std::string> jpx_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  jpx_decoder::Decoder decoder;
  if (!decoder.open(data)) return std::unexpected(std::string("a damaged JPEG 2000 image"));
  const std::uint64_t w = decoder.width(), h = decoder.height();
  // The decoder's own samples and the RGBA copy are both held at the end.
  if (w * h > limit / 4) return std::unexpected(std::string(kNoMemory));
  // The decoder gets what remains after the RGBA copy is set aside. The area check above keeps
  // this subtraction from going below zero.
  switch (decoder.decode(limit - w * h * 4)) {
    case jpx_decoder::Decoder::Result::Decoded: break;
    case jpx_decoder::Decoder::Result::TooLarge: return std::unexpected(std::string(kNoMemory));
    case jpx_decoder::Decoder::Result::Damaged: return std::unexpected(std::string("a damaged JPEG 2000 image"));
  }
  const opj_image_t* image = decoder.image();
  Pixels out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.channels = 4;
  if (!reserve(out.data, w * h * 4, limit)) return std::unexpected(std::string(kNoMemory));
  // Reads one component at an image position and scales it to 8 bits. A component without data or
  // with a zero step reads as 0.
  auto comp_value = [&](std::uint32_t c, std::uint64_t x, std::uint64_t y) -> std::uint8_t {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.dx == 0 || comp.dy == 0) return 0;
    // A subsampled component has fewer columns than the image: with dx 2, image column 5 reads
    // component column 2. The clamp keeps the last columns inside the plane when the division does
    // not come out even.
    std::uint64_t cx = std::min<std::uint64_t>(x / comp.dx, comp.w ? comp.w - 1 : 0);
    std::uint64_t cy = std::min<std::uint64_t>(y / comp.dy, comp.h ? comp.h - 1 : 0);
    std::int64_t v = comp.data[cy * comp.w + cx];
    // Signed samples are shifted up to start at zero; at 8 bits, -128 becomes 0 and 127 becomes
    // 255.
    if (comp.sgnd) v += std::int64_t(1) << (comp.prec - 1);
    int prec = static_cast<int>(std::clamp<OPJ_UINT32>(comp.prec, 1, 31));
    std::int64_t max = (std::int64_t(1) << prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, max);
    // Scales by the component's own maximum, so 12-bit 4095 gives 255 and 2048 gives 127.
    return static_cast<std::uint8_t>(v * 255 / max);
  };
  std::uint32_t n = image->numcomps;
  // Component count alone decides the meaning: one is grey, two are grey with alpha, three are
  // RGB, and the fourth of four or more is taken as alpha.
  bool colour = n >= 3;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t* p = out.data.data() + (y * w + x) * 4;
      if (colour) {
        p[0] = comp_value(0, x, y), p[1] = comp_value(1, x, y), p[2] = comp_value(2, x, y);
        p[3] = n >= 4 ? comp_value(3, x, y) : 255;
      } else {
        p[0] = p[1] = p[2] = comp_value(0, x, y);
        p[3] = n == 2 ? comp_value(1, x, y) : 255;
      }
    }
  return out;
}

}  // namespace quarn_create::decoders
