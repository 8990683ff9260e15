// BMP in-house: core and info headers, palettes, bit fields and run-length
// data, as RGBA; and the repair of a pixel offset that points into the
// headers.
#include "quarn_filters/codec/bmp.hpp"

#include <algorithm>
#include <array>

namespace quarn_filters::codec::bmp {

namespace {

// Fields that run past the end read as 0, so callers must check the size wherever a missing field
// has to be told from a zero one.
std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return at + 2 <= d.size() ? std::uint32_t(d[at] | d[at + 1] << 8) : 0;
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return at + 4 <= d.size() ? std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 |
                                  std::uint32_t(d[at + 2]) << 16 | std::uint32_t(d[at + 3]) << 24
                            : 0;
}

// One colour channel of a bit-field pixel: its mask, the position of its lowest bit and its width
// in bits.
struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Mask(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  std::uint8_t value(std::uint32_t px) const {
    if (!mask) return 0;
    std::uint32_t v = (px & mask) >> shift;
    std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Scales to 0-255 with rounding: for 0x7C00, a channel value of 16 out of 31 gives (4080 + 15)
    // / 31 = 132. The product is 64-bit because a wide mask times 255 would overflow 32 bits.
    return static_cast<std::uint8_t>((std::uint64_t(v) * 255 + max / 2) / max);
  }
};

}  // namespace

std::expected<Pixels, std::string> decode_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto damaged = [] { return std::unexpected(std::string("the BMP file is damaged")); };
  // 26 bytes are the 14-byte file header plus the smallest, 12-byte core header.
  if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return damaged();
  std::uint32_t header = le32(data, 14);
  bool core = header == 12;
  if (!core && header < 40) return damaged();
  // With an info header of at least 40 bytes, this check also puts the fixed fields read below, up
  // to byte 50, inside the data.
  if (14ull + header > data.size()) return damaged();
  std::int64_t width, height;
  std::uint32_t bpp, compression = 0, colours = 0;
  if (core) {
    width = le16(data, 18);
    height = static_cast<std::int16_t>(le16(data, 20));
    bpp = le16(data, 24);
  } else {
    width = static_cast<std::int32_t>(le32(data, 18));
    height = static_cast<std::int32_t>(le32(data, 22));
    bpp = le16(data, 28);
    compression = le32(data, 30);
    colours = le32(data, 46);
  }
  bool top_down = height < 0;
  // The 64-bit type lets -2147483648 be negated without overflow; the range check below then
  // refuses it.
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return damaged();
  std::uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  std::size_t after = 14 + header;
  if (compression == 3 || compression == 6) {
    // Headers of 52 bytes or more hold the masks themselves, at byte 54. A shorter one is followed
    // by them, so the palette and pixels start 12 or 16 bytes later.
    std::size_t at = header >= 52 ? 54 : after;
    rmask = le32(data, at), gmask = le32(data, at + 4), bmask = le32(data, at + 8);
    if (compression == 6 || header >= 56) amask = le32(data, at + 12);
    if (header < 52) after += compression == 6 ? 16 : 12;
  } else if (bpp == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  } else if (bpp == 24 || bpp == 32) {
    // Pixels are assembled with their first byte lowest, so the stored order blue, green, red
    // matches these masks. With no alpha mask, pixels come out opaque.
    rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF;
  }
  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    // The stored colour count is capped at what the depth can index. Core palettes have 3-byte
    // entries and the others 4, stored blue first; a palette cut off by the end of the data is
    // simply shorter.
    std::uint32_t count = colours ? std::min<std::uint32_t>(colours, 1u << bpp) : (1u << bpp);
    std::size_t entry = core ? 3 : 4;
    for (std::uint32_t i = 0; i < count && after + entry <= data.size(); ++i, after += entry)
      palette.push_back({data[after + 2], data[after + 1], data[after]});
  }
  std::size_t offset = le32(data, 10);
  if (offset < after) offset = after;  // an offset pointing into the headers or palette
  if (offset > data.size()) return damaged();
  auto body = data.subspan(offset);

  // Uncompressed rows must all be present: a short file fails before the
  // pixels are allocated.
  std::uint64_t stride = ((std::uint64_t(bpp) * std::uint64_t(width) + 31) / 32) * 4;
  bool run_length = compression == 1 || compression == 2;
  if (!run_length && stride * std::uint64_t(height) > body.size())
    return std::unexpected(std::string("the BMP file is truncated"));
  // What cannot be decoded is refused before the pixels are allocated: a
  // depth of 0 has rows of no bytes, so a header alone could claim them.
  if (run_length) {
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4)) return damaged();
  } else if (compression != 0 && compression != 3 && compression != 6) {
    return std::unexpected(std::string("this BMP compression isn't supported"));
  } else if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return std::unexpected(std::string("this BMP bit depth isn't supported"));
  }
  Pixels out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.channels = 4;
  if (!reserve(out.data, std::uint64_t(width) * std::uint64_t(height) * 4, limit))
    return std::unexpected(std::string(kNoMemory));
  auto put_index = [&](std::uint64_t x, std::uint64_t row, std::uint32_t index) {
    // Rows are stored bottom first unless the height is negative: with height 3, stored row 0 is
    // output row 2.
    std::uint64_t y = top_down ? row : std::uint64_t(height) - 1 - row;
    std::uint8_t* p = out.data.data() + (y * std::uint64_t(width) + x) * 4;
    // An index beyond the palette sets just the alpha.
    if (index < palette.size()) p[0] = palette[index][0], p[1] = palette[index][1], p[2] = palette[index][2];
    p[3] = 255;
  };

  if (run_length) {
    // Run-length data fills whatever it reaches; untouched pixels stay
    // transparent.
    std::uint64_t x = 0, row = 0;
    std::size_t i = 0;
    bool four = compression == 2;
    // x moves on even outside the image, so a run that is too long is clipped at the right edge
    // and does not wrap into the next row.
    auto put = [&](std::uint32_t index) {
      if (x < std::uint64_t(width) && row < std::uint64_t(height)) put_index(x, row, index);
      ++x;
    };
    // Each step reads a pair. A non-zero first byte repeats the second; after a zero, 0 ends the
    // row, 1 ends the image, 2 moves the position, and a larger value counts the literal pixels
    // that follow.
    while (i + 1 < body.size() && row < std::uint64_t(height)) {
      std::uint8_t n = body[i], v = body[i + 1];
      i += 2;
      if (n > 0) {
        // 4-bit runs alternate two colours, high nibble first: a count of 5 with 0x12 gives 1, 2,
        // 1, 2, 1.
        for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
      } else if (v == 0) {
        x = 0, ++row;
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (i + 1 >= body.size()) break;
        x += body[i], row += body[i + 1];
        i += 2;
      } else {
        std::size_t bytes = four ? (v + 1) / 2 : v;
        // Data that stops early ends the loop without an error, and the pixels decoded so far are
        // returned.
        if (i + bytes > body.size()) break;
        for (int k = 0; k < v; ++k) put(four ? ((k & 1) ? (body[i + k / 2] & 15) : (body[i + k / 2] >> 4)) : body[i + k]);
        // Literal data is padded to an even length: five 4-bit pixels take 3 bytes, and 4 are
        // skipped.
        i += (bytes + 1) & ~std::size_t(1);
      }
    }
    return out;
  }
  Mask mr(rmask), mg(gmask), mb(bmask), ma(amask);
  for (std::uint64_t row = 0; row < std::uint64_t(height); ++row) {
    std::uint64_t start = row * stride;
    if (start + stride > body.size()) return std::unexpected(std::string("the BMP file is truncated"));
    const std::uint8_t* src = body.data() + start;
    for (std::uint64_t x = 0; x < std::uint64_t(width); ++x) {
      if (bpp <= 8) {
        std::uint32_t bit = static_cast<std::uint32_t>(x * bpp);
        // Depths 1, 4 and 8 divide a byte, so an index never straddles two. At depth 4, x = 1
        // starts at bit 4, shifts by 0 and takes the low nibble.
        std::uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        put_index(x, row, index);
        continue;
      }
      std::uint32_t px = bpp == 16 ? std::uint32_t(src[x * 2] | src[x * 2 + 1] << 8)
                         : bpp == 24 ? std::uint32_t(src[x * 3] | src[x * 3 + 1] << 8 | src[x * 3 + 2] << 16)
                                     : le32(std::span(src, stride), x * 4);
      std::uint64_t y = top_down ? row : std::uint64_t(height) - 1 - row;
      std::uint8_t* p = out.data.data() + (y * std::uint64_t(width) + x) * 4;
      p[0] = mr.value(px), p[1] = mg.value(px), p[2] = mb.value(px);
      p[3] = amask ? ma.value(px) : 255;
    }
  }
  return out;
}

// Reads the dimensions under the same header checks as decode_rgba, without looking at the palette
// or pixels; the two must stay in step.
std::optional<std::pair<std::uint32_t, std::uint32_t>> size(std::span<const std::uint8_t> data) {
  if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const std::uint32_t header = le32(data, 14);
  const bool core = header == 12;
  if ((!core && header < 40) || 14ull + header > data.size()) return std::nullopt;
  std::int64_t width = core ? std::int64_t(le16(data, 18)) : std::int64_t(static_cast<std::int32_t>(le32(data, 18)));
  std::int64_t height = core ? std::int64_t(static_cast<std::int16_t>(le16(data, 20)))
                             : std::int64_t(static_cast<std::int32_t>(le32(data, 22)));
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// Works out where the pixels should start from the headers, masks and palette, and returns a copy
// with that offset. None means there is nothing to repair or the layout can't be worked out.
std::optional<std::vector<std::uint8_t>> repaired_pixel_offset(std::span<const std::uint8_t> data) {
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const std::uint32_t header = le32(data, 14);
  static constexpr std::uint32_t kHeaders[] = {12, 16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kHeaders), std::end(kHeaders), header) == std::end(kHeaders)) return std::nullopt;
  const std::uint64_t headers = 14ull + header;
  const std::uint32_t stored = le32(data, 10);
  if (stored > headers) return std::nullopt;  // plausible: past the headers already
  std::uint64_t entries = 0, entry = 0, masks = 0;
  // A stored colour count of 0 means the full palette for depths up to 8 and no palette above: 8
  // bits with a 40-byte header gives 54 + 256 * 4 = 1078.
  auto palette = [](std::uint32_t bits) -> std::uint64_t { return bits >= 1 && bits <= 8 ? 1ull << bits : 0; };
  if (header == 12) {
    if (data.size() < 26) return std::nullopt;
    entries = palette(le16(data, 24));
    entry = 3;
  } else {
    if (header < 40 || data.size() < 50) return std::nullopt;
    const std::uint32_t compression = le32(data, 30);
    const std::uint32_t used = le32(data, 46);
    entries = used ? used : palette(le16(data, 28));
    entry = 4;
    // Only the 40-byte header has its masks after it; the longer ones listed already include them.
    if (header == 40 && compression == 3) masks = 12;
    if (header == 40 && compression == 6) masks = 16;
  }
  const std::uint64_t offset = headers + masks + entries * entry;
  // The field holds 32 bits, and an offset beyond the data would be no better than the stored one.
  if (offset > 0xFFFFFFFFull || offset == stored || offset > data.size()) return std::nullopt;
  std::vector<std::uint8_t> out(data.begin(), data.end());
  const auto v = static_cast<std::uint32_t>(offset);
  out[10] = v & 0xFF, out[11] = (v >> 8) & 0xFF, out[12] = (v >> 16) & 0xFF, out[13] = v >> 24;
  return out;
}

// Always returns a copy, with the offset replaced if a repair was found and unchanged otherwise.
std::vector<std::uint8_t> with_pixel_offset(std::span<const std::uint8_t> data) {
  if (auto repaired = repaired_pixel_offset(data)) return std::move(*repaired);
  return {data.begin(), data.end()};
}

}  // namespace quarn_filters::codec::bmp
