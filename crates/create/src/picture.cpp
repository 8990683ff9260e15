/*
 * Recognises a picture's format, reports its size, and decodes it to four bytes per pixel. probe
 * and rgba share the same format and size lookup; rgba uses the size to refuse oversized output
 * early, then sends the bytes to the decoder for the format. Results with four channels are passed
 * on directly, and the others are widened in a final loop.
 */
#include "quarn_create/picture.hpp"

#include <cstring>

#include "decoders.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_create/pcx.hpp"

namespace quarn_create::picture {

namespace {

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) { return std::uint32_t(d[at] | d[at + 1] << 8); }

std::optional<std::pair<std::uint32_t, std::uint32_t>> size_of(Format format, std::span<const std::uint8_t> d) {
  using P = std::pair<std::uint32_t, std::uint32_t>;
  switch (format) {
    case Format::Pcx: {
      if (d.size() < 128) return std::nullopt;
      std::uint32_t x0 = le16(d, 4), y0 = le16(d, 6), x1 = le16(d, 8), y1 = le16(d, 10);
      if (x1 < x0 || y1 < y0) return std::nullopt;
      // Corners are inclusive, as in pcx, so equal corners mean one pixel.
      return P(x1 - x0 + 1, y1 - y0 + 1);
    }
    case Format::Jpeg2000: {
      // Reuses the embedding reader, so its size limits apply here too; the name is empty because
      // the error text is dropped.
      auto e = jpx("", d);
      if (!e) return std::nullopt;
      return P(e->width, e->height);
    }
    default:
      if (auto header = quarn_filters::codec::header(d)) return P(header->width, header->height);
      return std::nullopt;
  }
}

// Expects four channels. With another count the result would have a size but no pixels, which is
// why rgba converts those itself.
Rgba from_pixels(decoders::Pixels px) {
  Rgba out{px.width, px.height, {}};
  if (px.channels == 4) {
    out.pixels = std::move(px.data);
    return out;
  }
  return out;
}

}  // namespace

std::optional<Probe> probe(std::span<const std::uint8_t> bytes) {
  auto format = image_format(bytes);
  if (!format) return std::nullopt;
  auto size = size_of(*format, bytes);
  // A zero side counts as unreadable, so a returned Probe has both sides at least 1.
  if (!size || size->first == 0 || size->second == 0) return std::nullopt;
  return Probe{*format, size->first, size->second};
}

// memory_limit is in bytes: a 1000 × 1000 picture needs 4000000 for the output. If the size cannot
// be read, the early check is skipped and the decoder has to report the failure.
std::expected<Rgba, std::string> rgba(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit) {
  auto format = image_format(bytes);
  if (!format) return std::unexpected(std::string("unknown picture format"));
  // The output alone must fit: refuse before any decoder allocates.
  if (auto size = size_of(*format, bytes); size && std::uint64_t(size->first) * size->second * 4 > memory_limit)
    return std::unexpected(std::string(decoders::kNoMemory));
  std::expected<decoders::Pixels, std::string> px;
  switch (*format) {
    case Format::Gif: px = decoders::gif_rgba(bytes, memory_limit); break;
    case Format::Bmp: px = decoders::bmp_rgba(bmp_with_pixel_offset(bytes), memory_limit); break;
    case Format::Tiff: px = decoders::tiff_rgba(bytes, memory_limit); break;
    case Format::Jpeg2000: px = decoders::jpx_rgba(bytes, memory_limit); break;
    case Format::Jpeg: px = decoders::jpeg_decode(bytes, memory_limit); break;
    case Format::Png: {
      auto png = decoders::png_decode(bytes, memory_limit);
      if (!png) return std::unexpected(png.error());
      // The loop below treats samples as grey or colour values, so palette indices must not reach
      // it.
      if (png->palette_output) return std::unexpected(std::string("unexpected palette output"));
      px = std::move(png->pixels);
      break;
    }
    case Format::Pcx: {
      // The run-length scanlines come first and may be wider than the pixels.
      if (bytes.size() >= 128 &&
          std::uint64_t(le16(bytes, 66)) * bytes[65] * (std::uint64_t(size_of(*format, bytes).value_or(std::pair(0u, 0u)).second)) >
              memory_limit)
        return std::unexpected(std::string(decoders::kNoMemory));
      auto e = pcx("", bytes);
      if (!e) return std::unexpected(e.error().text());
      // pcx output is packed RGB, hence three channels.
      px = decoders::Pixels{e->width, e->height, 3, std::move(e->data)};
      break;
    }
  }
  if (!px) return std::unexpected(px.error());
  if (px->channels == 4) return from_pixels(std::move(*px));
  Rgba out{px->width, px->height, {}};
  std::uint64_t n = std::uint64_t(px->width) * px->height;
  // The length test keeps the loop from reading past a buffer shorter than its stated size.
  if (px->data.size() < n * px->channels || !decoders::reserve(out.pixels, n * 4, memory_limit))
    return std::unexpected(std::string(decoders::kNoMemory));
  const std::uint8_t* s = px->data.data();
  std::uint8_t* d = out.pixels.data();
  for (std::uint64_t i = 0; i < n; ++i, d += 4) {
    switch (px->channels) {
      // Grey is copied to the three colour bytes; alpha comes from the second channel if there is
      // one, otherwise it is 255. Two-channel input 80, 128 becomes 80, 80, 80, 128.
      case 1: d[0] = d[1] = d[2] = s[i], d[3] = 255; break;
      case 2: d[0] = d[1] = d[2] = s[i * 2], d[3] = s[i * 2 + 1]; break;
      default: d[0] = s[i * 3], d[1] = s[i * 3 + 1], d[2] = s[i * 3 + 2], d[3] = 255; break;
    }
  }
  return out;
}

}  // namespace quarn_create::picture
