/*
 * Reads an orientation number from 1 to 8 out of an EXIF block and turns decoded pixels so that
 * the picture stands upright. orientation() walks the first TIFF directory, checks each entry
 * against the end of the data, and gives nothing when the tag is absent or malformed. upright()
 * takes such a number and copies each pixel to its new place in a fresh buffer, leaving the input
 * as it was.
 */
#include "quarn_filters/codec/exif.hpp"

#include <cstring>

namespace quarn_filters::codec::exif {

std::optional<int> orientation(std::span<const std::uint8_t> t) {
  if (t.size() >= 6 && std::memcmp(t.data(), "Exif\0\0", 6) == 0) t = t.subspan(6);
  if (t.size() < 8) return std::nullopt;
  const bool le = t[0] == 'I' && t[1] == 'I';
  if (!le && !(t[0] == 'M' && t[1] == 'M')) return std::nullopt;
  auto u16 = [&](std::uint64_t at) -> std::uint32_t {
    return le ? std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8 : std::uint32_t(t[at]) << 8 | t[at + 1];
  };
  auto u32 = [&](std::uint64_t at) -> std::uint32_t {
    return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const std::uint64_t ifd = u32(4);
  // Offsets are held in 64 bits, so one near 2^32 cannot wrap round and pass this test.
  if (ifd + 2 > t.size()) return std::nullopt;
  const std::uint32_t entries = u16(ifd);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::uint64_t at = ifd + 2 + std::uint64_t(e) * 12;
    if (at + 12 > t.size()) return std::nullopt;
    if (u16(at) != 0x0112) continue;
    // SHORT, as the tag is defined; a LONG is read too, since writers vary.
    const std::uint32_t type = u16(at + 2);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order: a
    // big-endian 6 is stored as 00 06 00 00, which u32 would misread.
    const std::uint32_t value = type == 4 ? u32(at + 8) : u16(at + 8);
    if (value >= 1 && value <= 8) return static_cast<int>(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Pixels> upright(const Pixels& in, int orientation, std::uint64_t limit) {
  // Orientations 5 to 8 exchange the axes, so a 3x2 input gives a 2x3 output.
  const bool swap = orientation >= 5 && orientation <= 8;
  Pixels out;
  out.channels = in.channels;
  out.width = swap ? in.height : in.width;
  out.height = swap ? in.width : in.height;
  if (!reserve(out.data, in.data.size(), limit)) return std::nullopt;
  const std::uint64_t w = in.width, h = in.height, c = in.channels;
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint64_t nx = x, ny = y;
      switch (orientation) {
        case 2:
          nx = w - 1 - x;
          break;
        case 3:
          nx = w - 1 - x, ny = h - 1 - y;
          break;
        case 4:
          ny = h - 1 - y;
          break;
        case 5:
          nx = y, ny = x;
          break;
        case 6:
          // With w = 3 and h = 2, the stored pixel (0, 0) goes to (1, 0), the top right corner: a
          // quarter turn clockwise.
          nx = h - 1 - y, ny = x;
          break;
        case 7:
          nx = h - 1 - y, ny = w - 1 - x;
          break;
        case 8:
          nx = y, ny = w - 1 - x;
          break;
        default:
          break;
      }
      std::memcpy(out.data.data() + (ny * out.width + nx) * c, in.data.data() + (y * w + x) * c, c);
    }
  }
  return out;
}

}  // namespace quarn_filters::codec::exif
