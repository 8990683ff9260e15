/*
 * Decodes PCX pictures into packed RGB samples. pcx checks the header and picks a layout,
 * pcx_palette supplies the colours and tells where the compressed body ends, and pcx_scanlines
 * expands that body. The palette step has to come first, since a palette at the end of the file
 * must not be read as run-length data. A final loop turns the plane bytes of each scanline into
 * pixels.
 */
#include "quarn_create/pcx.hpp"

#include "decoders.hpp"

namespace quarn_create {

using namespace quarn_cos::object;

namespace {

std::unexpected<CreateError> fail(std::string_view name, std::string message) {
  return std::unexpected(CreateError::file(std::string(name), std::move(message)));
}

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) { return std::uint32_t(d[at] | d[at + 1] << 8); }

}  // namespace

PcxPalette pcx_palette(std::span<const std::uint8_t> data, std::size_t length, PcxLayout layout,
                       std::uint32_t planes) {
  (void)planes;
  PcxPalette p;
  length = std::min(length, data.size());
  p.body_end = length;
  switch (layout) {
    case PcxLayout::Palette8:
      // 896 is the 128-byte header plus 768 palette bytes; one more byte leaves room for the 0x0C
      // marker. With 897 bytes the marker sits at offset 128 and the body is empty.
      if (length > 896 && data[length - 769] == 0x0C) {
        p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(length - 768), data.begin() + static_cast<std::ptrdiff_t>(length));
        p.body_end = length - 769;
      } else {
        // Without a trailing palette, index k is shown as grey level k.
        for (int k = 0; k < 256; ++k) p.rgb.insert(p.rgb.end(), {std::uint8_t(k), std::uint8_t(k), std::uint8_t(k)});
      }
      break;
    case PcxLayout::Mono: p.rgb = {0, 0, 0, 255, 255, 255}; break;
    case PcxLayout::Planes:
      // The header holds 48 palette bytes, enough for the 16 indices that four planes can form.
      if (length >= 64) p.rgb.assign(data.begin() + 16, data.begin() + 64);
      break;
    case PcxLayout::Direct: break;
  }
  return p;
}

// Expands the runs to exactly height × scanline bytes, or gives nothing if the body ends early.
// Body bytes left over after the last line are ignored.
std::optional<std::vector<std::uint8_t>> pcx_scanlines(std::span<const std::uint8_t> body, std::uint32_t height,
                                                       std::size_t scanline) {
  // A body byte yields at most 63 bytes: a short body fails before any
  // large allocation.
  if (std::uint64_t(height) * scanline > std::uint64_t(body.size()) * 63) return std::nullopt;
  std::vector<std::uint8_t> out;
  if (!decoders::reserve(out, std::uint64_t(height) * scanline, 2147483648ull)) return std::nullopt;
  std::size_t written = 0, i = 0;
  for (std::uint64_t r = 1; r <= height; ++r) {
    std::uint64_t line_end = r * scanline;
    while (written < line_end) {
      if (i >= body.size()) return std::nullopt;
      std::uint8_t b = body[i++];
      if (b < 0xC0) {
        out[written++] = b;
        continue;
      }
      // The low six bits are the run length: C3 07 writes 07 three times. A run may not cross the
      // end of its scanline. A count of 0 uses up two bytes and writes nothing.
      std::size_t count = b & 0x3F;
      if (i >= body.size() || count > line_end - written) return std::nullopt;
      std::uint8_t value = body[i++];
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(written), count, value);
      written += count;
    }
  }
  return out;
}

std::expected<Embedded, CreateError> pcx(std::string_view name, std::span<const std::uint8_t> data) {
  if (data.size() < 128) return fail(name, "a damaged PCX header");
  std::uint32_t bits = data[3];
  std::uint32_t xmin = le16(data, 4), ymin = le16(data, 6), xmax = le16(data, 8), ymax = le16(data, 10);
  std::uint32_t hres = le16(data, 12), vres = le16(data, 14);
  std::uint32_t planes = data[65];
  std::uint64_t bytes_per_line = le16(data, 66);
  if (xmax < xmin || ymax < ymin || planes == 0 || bytes_per_line == 0) return fail(name, "a damaged PCX header");
  PcxLayout layout;
  if (bits == 8 && planes == 3) layout = PcxLayout::Direct;
  else if (bits == 8 && planes == 1) layout = PcxLayout::Palette8;
  else if (bits == 1 && planes == 1) layout = PcxLayout::Mono;
  else if (bits == 1 && planes >= 2 && planes <= 4) layout = PcxLayout::Planes;
  else return fail(name, "this PCX plane layout is not supported");
  // The corner coordinates are inclusive, so 0 to 639 is 640 pixels.
  std::uint64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  // Each plane row must hold the full width, rounded up to whole bytes: 10 pixels at 1 bit need 2.
  // Longer rows are allowed, and their padding is never shown.
  if (bytes_per_line < (bits * width + 7) / 8) return fail(name, "a damaged PCX header");
  std::uint64_t scanline = bytes_per_line * planes;
  // 715827882 pixels at three bytes each stay just under 2 GiB, the limit given to reserve below.
  if (height * scanline > 2147483648ull || width * height > 715827882ull) return fail(name, "unusual PCX image size");
  PcxPalette palette = pcx_palette(data, data.size(), layout, planes);
  std::span<const std::uint8_t> body =
      palette.body_end > 128 ? data.subspan(128, palette.body_end - 128) : std::span<const std::uint8_t>();
  auto lines = pcx_scanlines(body, static_cast<std::uint32_t>(height), static_cast<std::size_t>(scanline));
  if (!lines) return fail(name, "a damaged PCX body");
  Embedded e;
  if (!decoders::reserve(e.data, width * height * 3, 2147483648ull)) return fail(name, decoders::kNoMemory);
  std::uint8_t* out = e.data.data();
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* line = lines->data() + y * scanline;
    auto at = [&](std::uint64_t k) -> std::uint8_t { return k < scanline ? line[k] : 0; };
    for (std::uint64_t x = 0; x < width; ++x, out += 3) {
      std::uint64_t index = 0;
      switch (layout) {
        case PcxLayout::Direct:
          // Direct stores a row of red, then green, then blue, each bytes_per_line long. The
          // continue belongs to the pixel loop, so it skips the palette lookup and still advances
          // out.
          out[0] = at(x), out[1] = at(x + bytes_per_line), out[2] = at(x + 2 * bytes_per_line);
          continue;
        case PcxLayout::Palette8: index = at(x); break;
        case PcxLayout::Mono:
        case PcxLayout::Planes:
          // Plane p supplies bit p of the index, with the leftmost pixel in the top bit. Pixel 9
          // is bit 6 of byte 1; if set in planes 0 and 2, the index is 1 + 4 = 5, whose colour
          // starts at palette byte 15.
          for (std::uint32_t p = 0; p < planes; ++p)
            index |= std::uint64_t((at(p * bytes_per_line + x / 8) >> (7 - x % 8)) & 1) << p;
          break;
      }
      for (int c = 0; c < 3; ++c) {
        std::uint64_t k = 3 * index + c;
        // An index beyond the palette becomes black instead of reading past its end.
        out[c] = k < palette.rgb.size() ? palette.rgb[k] : 0;
      }
    }
  }
  e.dict.set("ColorSpace", Object::name("DeviceRGB"));
  e.dict.set("BitsPerComponent", Object(8));
  e.width = static_cast<std::uint32_t>(width);
  e.height = static_cast<std::uint32_t>(height);
  // A resolution of 0 in the header falls back to 72.
  e.dpi_x = hres ? hres : 72;
  e.dpi_y = vres ? vres : 72;
  return e;
}

}  // namespace quarn_create
