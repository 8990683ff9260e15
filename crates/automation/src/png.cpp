/*
 * Encodes a raster of four bytes per pixel, with premultiplied alpha, as a PNG in memory. encode
 * lays out the rows with plain alpha, compresses them with zlib and wraps the result in chunks;
 * chunk frames each one and put32 writes its numbers. Failures come back as text.
 */
#include "png.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <string_view>

namespace quarn_automation::png {

namespace {

// PNG stores its numbers with the highest byte first: 258 becomes 00 00 01 02.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the data alone, while the checksum covers type and data. The start is kept as
// an index because the inserts may move the buffer.
void chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode(const quarn_render::pixels::Pixels& pixels) {
  const std::uint32_t w = pixels.width(), h = pixels.height();
  auto src = pixels.bytes();
  // The size must match exactly, since the loops below index the source without further checks.
  if (w == 0 || h == 0 || src.size() != static_cast<std::size_t>(w) * h * 4)
    return std::unexpected(
        fmt::format("the PNG encoder failed: an image of {}x{} pixels cannot be encoded", w, h));
  std::vector<std::uint8_t> raw;
  raw.reserve((static_cast<std::size_t>(w) * 4 + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each row begins with its filter type, 0 for none; this is the extra byte per row in the
    // reserve above.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = src.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      std::uint8_t a = p[3];
      // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128
      // = 128. Alpha 0 is handled apart to avoid dividing by zero. A colour must not exceed its
      // alpha, or the result would not fit a byte.
      for (int c = 0; c < 3; ++c)
        raw.push_back(a == 0 ? 0 : a == 255 ? p[c] : static_cast<std::uint8_t>((p[c] * 255 + a / 2) / a));
      raw.push_back(a);
    }
  }
  // Room for the worst case; compress2 then sets size to the length really used.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  int status = compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  if (status != Z_OK)
    return std::unexpected(fmt::format("the PNG encoder failed: {}",
                                       status == Z_MEM_ERROR ? "not enough memory" : zError(status)));
  packed.resize(size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter methods
  // and no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace quarn_automation::png
