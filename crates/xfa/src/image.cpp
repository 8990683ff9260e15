/*
 * Recognises the pictures a form can hold, reads their size and decodes all but JPEG into grey or
 * RGB samples with optional alpha. Decoding goes from signature and header to the size check and
 * then to the codec, so a picture with an oversized header is refused before its pixels are
 * unpacked. PNG has its own path because it arrives with one to four channels, while GIF, BMP and
 * TIFF arrive as RGBA and share one conversion. Errors are sentences that say the image is left
 * out.
 */
#include "quarn_xfa/image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/exif.hpp"
#include "quarn_filters/codec/gif.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_xfa/pdf/common.hpp"

namespace quarn_xfa::image {

namespace codec = quarn_filters::codec;

namespace {

constexpr std::uint64_t kDecoderBytes = 80'000'000;
constexpr std::uint64_t kPngBytes = 67'108'864;

std::string size_failure() {
  return fmt::format("an image has more than {} million pixels and is left out", kMaxPixels / 1'000'000);
}

std::string failure(std::string_view reason) {
  return fmt::format("an image could not be decoded and is left out: {}", reason);
}

// The sides are tested first, so the product is formed just for sides within kMaxSide. Values
// equal to a limit still pass.
bool too_big(std::uint64_t w, std::uint64_t h) { return w > kMaxSide || h > kMaxSide || w * h > kMaxPixels; }

}  // namespace

// Looks at leading bytes alone and does not prove that the rest is valid. Input under 2 bytes or
// without a match gives an empty optional.
std::optional<Kind> kind(std::span<const std::uint8_t> b) {
  // The form's own signatures, narrower than the general sniffer: no
  // BigTIFF, and the OS/2 BMP headers (16 and 64 bytes) count as BMP.
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (b.size() < 2) return std::nullopt;
  if (starts({0xFF, 0xD8})) return Kind::Jpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Kind::Png;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return Kind::Gif;
  // The letters BM are a weak signature, so the header size that follows must be a known one too.
  // It is a little-endian number in bytes 14 to 17, hence the minimum of 18; the hex bytes 28 00
  // 00 00 read as 40.
  if (b.size() >= 18 && b[0] == 'B' && b[1] == 'M') {
    const std::uint32_t header = std::uint32_t(b[14]) | std::uint32_t(b[15]) << 8 | std::uint32_t(b[16]) << 16 |
                                 std::uint32_t(b[17]) << 24;
    for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
      if (header == known) return Kind::Bmp;
  }
  if (starts({'I', 'I', 0x2A, 0}) || starts({'M', 'M', 0, 0x2A})) return Kind::Tiff;
  return std::nullopt;
}

std::vector<std::uint8_t> bmp_with_pixel_offset(std::span<const std::uint8_t> bytes) {
  return codec::bmp::with_pixel_offset(bytes);
}

// Reads the size from the header without decoding pixels. A TIFF stored as 600 by 400 with a
// quarter turn gives 400 by 600, the size it has once decoded.
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::span<const std::uint8_t> b) {
  if (!kind(b)) return std::nullopt;
  const auto h = codec::header(b);
  if (!h) return std::nullopt;
  // A TIFF is turned upright when it is decoded; a JPEG goes in as stored.
  if (h->format == codec::Format::Tiff && codec::quarter_turn(h->orientation)) return std::pair{h->height, h->width};
  return std::pair{h->width, h->height};
}

namespace {

// RGBA pixels as samples: grey when every pixel is, alpha only when some
// pixel is not opaque.
std::expected<Decoded, std::string> from_rgba(const codec::Pixels& px) {
  if (too_big(px.width, px.height)) return std::unexpected(size_failure());
  const std::uint64_t n = std::uint64_t(px.width) * px.height;
  // The loops below read four bytes per pixel without a bounds check, so the buffer must hold at
  // least n * 4.
  if (px.channels != 4 || px.data.size() < n * 4) return std::unexpected(failure("short image data"));
  bool grey = true, opaque = true;
  // Ends early once both a coloured and a non-opaque pixel have been seen, as nothing later can
  // change the answer.
  for (std::uint64_t i = 0; i < n && (grey || opaque); ++i) {
    const std::uint8_t* p = px.data.data() + i * 4;
    grey = grey && p[0] == p[1] && p[1] == p[2];
    opaque = opaque && p[3] == 255;
  }
  Decoded out;
  out.width = px.width;
  out.height = px.height;
  out.color_space = grey ? "DeviceGray" : "DeviceRGB";
  out.samples.reserve(grey ? n : n * 3);
  if (!opaque) out.alpha.emplace().reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* p = px.data.data() + i * 4;
    out.samples.push_back(p[0]);
    if (!grey) out.samples.insert(out.samples.end(), {p[1], p[2]});
    if (!opaque) out.alpha->push_back(p[3]);
  }
  return out;
}

std::expected<Decoded, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  auto header = codec::png::header(bytes);
  if (!header) return std::unexpected(failure(header.error().message()));
  if (too_big(header->width, header->height)) return std::unexpected(size_failure());
  auto image = codec::png::decode(bytes, kPngBytes);
  if (!image) {
    if (image.error().kind() == codec::CodecError::Kind::TooLarge) return std::unexpected(failure("image too large"));
    return std::unexpected(failure(image.error().message()));
  }
  if (image->palette_output) return std::unexpected(failure("unexpected palette output"));
  const codec::Pixels& px = image->pixels;
  const std::uint64_t n = std::uint64_t(px.width) * px.height;
  const std::uint32_t c = px.channels;
  if (c < 1 || c > 4 || px.data.size() < n * c) return std::unexpected(failure("short image data"));
  // One or two channels mean grey, three or four mean RGB, and the even counts end with alpha. The
  // alpha byte follows the colours, so p[colour] is index 1 with two channels and index 3 with
  // four.
  const std::uint32_t colour = c >= 3 ? 3 : 1;
  const bool has_alpha = c == 2 || c == 4;
  Decoded out;
  out.width = px.width;
  out.height = px.height;
  out.color_space = colour == 3 ? "DeviceRGB" : "DeviceGray";
  out.samples.reserve(n * colour);
  std::vector<std::uint8_t> alpha;
  bool opaque = true;
  if (has_alpha) alpha.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* p = px.data.data() + i * c;
    out.samples.insert(out.samples.end(), p, p + colour);
    if (has_alpha) {
      alpha.push_back(p[colour]);
      opaque = opaque && p[colour] == 255;
    }
  }
  // Alpha that is 255 throughout adds nothing and is dropped.
  if (has_alpha && !opaque) out.alpha = std::move(alpha);
  return out;
}

}  // namespace

std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes) {
  const auto size = header_size(bytes);
  if (!size) return std::unexpected(failure("unreadable header"));
  if (too_big(size->first, size->second)) return std::unexpected(size_failure());
  const auto k = kind(bytes);
  if (!k || *k == Kind::Jpeg) return std::unexpected(failure("not a PNG, GIF, BMP or TIFF"));
  if (*k == Kind::Png) return decode_png(bytes);

  std::expected<codec::Pixels, std::string> px;
  if (*k == Kind::Gif) {
    px = codec::gif::decode_rgba(bytes, kDecoderBytes);
  } else if (*k == Kind::Bmp) {
    // The span passed on points into repaired, which must therefore live until decode_rgba
    // returns. Without a repair the input is decoded as it is.
    const auto repaired = codec::bmp::repaired_pixel_offset(bytes);
    px = codec::bmp::decode_rgba(repaired ? std::span<const std::uint8_t>(*repaired) : bytes, kDecoderBytes);
  } else {
    auto reader = codec::tiff::Reader::open(bytes);
    if (!reader) return std::unexpected(failure(reader.error().message()));
    const int orientation = reader->page().orientation;
    auto stored = reader->rgba(kDecoderBytes, true);
    if (!stored) {
      if (stored.error().kind() == codec::CodecError::Kind::NoMemory) return std::unexpected(size_failure());
      return std::unexpected(failure(stored.error().message()));
    }
    // Turning the pixels here makes them agree with the swapped sides that header_size reports.
    auto upright = codec::exif::upright(*stored, orientation, kDecoderBytes);
    if (!upright) return std::unexpected(size_failure());
    px = std::move(*upright);
  }
  if (!px) {
    if (px.error() == codec::kNoMemory) return std::unexpected(size_failure());
    return std::unexpected(failure(px.error()));
  }
  return from_rgba(*px);
}

}  // namespace quarn_xfa::image
