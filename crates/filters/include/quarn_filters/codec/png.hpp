#pragma once
// The PNG adapter (libpng): decoding and encoding in memory. libpng's
// errors come back as CodecError values; nothing escapes as an exception.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::flate {
class Crew;
}

namespace quarn_filters::codec::png {

struct Image {
  Pixels pixels;  // 1 to 4 channels, 8 bits (palettes and low depths expanded)
  std::optional<std::pair<std::uint32_t, std::uint32_t>> phys_per_metre;
  std::optional<Bytes> icc;
  bool palette_output = false;  // the expansion left a palette: no samples were read
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The EXIF orientation (1 to 8) of an eXIf chunk before the image data;
  // none without a readable one.
  std::optional<int> orientation;
};

// The image header, read without decoding any samples: any size the format
// allows is answered, the caller's limits decide. Damaged as decode.
std::expected<Header, CodecError> header(std::span<const std::uint8_t> data);

// TooLarge when the decoded samples pass 2 GiB.
inline constexpr char kTooLarge[] = "image too large";

// `limit`: bytes the samples may take (NoMemory past it). Damaged carries
// libpng's reason, or "the PNG file is truncated".
std::expected<Image, CodecError> decode(std::span<const std::uint8_t> data, std::uint64_t limit);

enum class Filters : std::uint8_t {
  None,      // every row unfiltered
  Adaptive,  // per row the best of Sub, Up, Average and Paeth (never None)
  // Per row the least sum of the filtered bytes read as signed numbers,
  // tried with Up, Sub, Average and Paeth in that order: the later one on a
  // tie, and a sum of 0 ends the trial (never None). Such a file is written
  // here, not by libpng, whatever its size and the threads: its rows are
  // compressed as they are filtered, in one zlib stream on the calling
  // thread, framed in IDAT chunks as long as the format allows.
  UpFirst,
};

struct EncodeOptions {
  int level = 6;  // zlib compression level
  Filters filters = Filters::None;
  // An image whose alpha is 255 everywhere is written without its alpha.
  bool opaque_as_rgb = true;
  // Threads a large image is compressed on, the calling one counted (at
  // most 8); 0: as many as the machine has. The file is the
  // same for any count above 1. With 1, or for a small image, the rows go
  // through libpng as one zlib stream on the calling thread.
  unsigned threads = 0;
  // With threads 1: the file several threads write, its blocks compressed
  // one after another on the calling thread (for callers that keep every
  // processor busy with images of their own and want the same file).
  bool blocks_alone = false;
  // With threads above 1, the compressing threads beyond the calling one
  // are this crew's (the same file).
  const flate::Crew* crew = nullptr;
};

// Filtered rows (a filter byte and the row's bytes each) from this many
// bytes up are compressed in blocks on several threads: a few blocks' worth,
// so that splitting pays for the threads it starts.
inline constexpr std::uint64_t kBlockEncodeFrom = 2 * 1024 * 1024;

// `samples` holds `channels` bytes a pixel (1 grey, 2 grey+alpha, 3 RGB,
// 4 RGBA; alpha not premultiplied), exactly width * height pixels. An 8-bit
// file; whichever way it is compressed, the rows and their filters are the
// same. Failed: "the PNG encoder failed: <reason>".
std::expected<Bytes, CodecError> encode(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                        std::span<const std::uint8_t> samples, const EncodeOptions& options = {});

}  // namespace quarn_filters::codec::png
