#include "quarn_filters/codec/sniff.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/exif.hpp"
#include "quarn_filters/codec/tiff.hpp"

namespace quarn_filters::codec {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts(Bytes b, std::initializer_list<std::uint8_t> sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

std::uint32_t be16(Bytes b, std::size_t at) {
  return std::uint32_t(b[at]) << 8 | b[at + 1];
}
std::uint32_t be32(Bytes b, std::size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}
std::uint32_t le16(Bytes b, std::size_t at) {
  return b[at] | std::uint32_t(b[at + 1]) << 8;
}
std::uint32_t le32(Bytes b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// The info-header sizes the BMP decoder reads (core, Windows 3 to 5).
bool bmp_info_size(std::uint32_t size) {
  for (std::uint32_t v : {12u, 40u, 52u, 56u, 108u, 124u})
    if (size == v) return true;
  return false;
}

// The marker walk up to the first frame header. Fill bytes and stand-alone
// markers are stepped over, a segment is skipped by its stated length (one
// below 3 counting as 2, so every step moves forward), and a walk of 9999
// steps without a frame gives up.
std::optional<Header> jpeg(Bytes b) {
  constexpr int kSteps = 9999;
  Header h;
  h.format = Format::Jpeg;
  std::size_t at = 2;
  for (int step = 0; step < kSteps && at + 4 <= b.size(); ++step) {
    const std::uint8_t lead = b[at], marker = b[at + 1];
    if (lead != 0xFF || marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      at += 2;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The fields stand where a frame header puts them, whatever length it
      // states; only the bytes must be there.
      if (at + 10 > b.size()) return std::nullopt;
      h.height = be16(b, at + 5);
      h.width = be16(b, at + 7);
      h.components = b[at + 9];
      return h;
    }
    const std::size_t length = std::max<std::size_t>(be16(b, at + 2), 2);
    // What of the segment the bytes hold; one running past the end leaves
    // the walk nowhere to go on, below.
    const Bytes segment = b.subspan(at + 4, std::min(length - 2, b.size() - (at + 4)));
    if (marker == 0xE1 && !h.orientation && starts(segment, {'E', 'x', 'i', 'f', 0, 0}))
      h.orientation = exif::orientation(segment);
    if (marker == 0xEE && starts(segment, {'A', 'd', 'o', 'b', 'e'})) h.adobe = true;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<Header> png(Bytes b) {
  if (b.size() < 24 || std::string_view(reinterpret_cast<const char*>(b.data() + 12), 4) != "IHDR")
    return std::nullopt;
  Header h;
  h.format = Format::Png;
  h.width = be32(b, 16);
  h.height = be32(b, 20);
  switch (b.size() > 25 ? b[25] : 0xFF) {
    case 0:
    case 3:
      h.components = 1;
      break;
    case 2:
      h.components = 3;
      break;
    case 4:
      h.components = 2;
      break;
    case 6:
      h.components = 4;
      break;
    default:
      break;
  }
  return h;
}

}  // namespace

std::optional<Format> sniff(std::span<const std::uint8_t> b) {
  if (starts(b, {0xFF, 0xD8})) return Format::Jpeg;
  if (starts(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
  if (starts(b, {'G', 'I', 'F', '8', '7', 'a'}) || starts(b, {'G', 'I', 'F', '8', '9', 'a'}))
    return Format::Gif;
  if (b.size() >= 18 && b[0] == 'B' && b[1] == 'M' && bmp_info_size(le32(b, 14))) return Format::Bmp;
  if (starts(b, {'I', 'I', 0x2A, 0}) || starts(b, {'M', 'M', 0, 0x2A}) || starts(b, {'I', 'I', 0x2B, 0}) ||
      starts(b, {'M', 'M', 0, 0x2B}))
    return Format::Tiff;
  if (starts(b, {0, 0, 0, 0x0C, 'j', 'P', 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A})) return Format::Jp2;
  if (starts(b, {0xFF, 0x4F, 0xFF, 0x51})) return Format::J2k;
  // PCX: manufacturer 10, a known version, run-length encoding, 1 or 8 bits.
  if (b.size() >= 4 && b[0] == 0x0A && (b[1] == 0 || (b[1] >= 2 && b[1] <= 5)) && b[2] == 1 &&
      (b[3] == 1 || b[3] == 8))
    return Format::Pcx;
  return std::nullopt;
}

std::optional<Header> header(std::span<const std::uint8_t> b) {
  const auto format = sniff(b);
  if (!format) return std::nullopt;
  std::optional<Header> h;
  switch (*format) {
    case Format::Jpeg:
      h = jpeg(b);
      break;
    case Format::Png:
      h = png(b);
      break;
    case Format::Gif:
      if (b.size() >= 10) h = Header{Format::Gif, le16(b, 6), le16(b, 8)};
      break;
    case Format::Bmp:
      if (const auto repaired = bmp::repaired_pixel_offset(b);
          auto size = bmp::size(repaired ? std::span<const std::uint8_t>(*repaired) : b))
        h = Header{Format::Bmp, size->first, size->second};
      break;
    case Format::Tiff:
      if (auto reader = tiff::Reader::open(b)) {
        const auto page = reader->page();
        h = Header{Format::Tiff, page.width, page.height, page.samples_per_pixel};
        h->orientation = page.orientation;
      }
      break;
    default:
      break;
  }
  if (h && (h->width == 0 || h->height == 0)) return std::nullopt;
  return h;
}

}  // namespace quarn_filters::codec
