#pragma once
// The TIFF adapter (libtiff): a reader over a file in memory, page by page,
// and an encoder for RGBA rasters. libtiff's messages are caught per file
// and reported in CodecError values; nothing is printed.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::codec::tiff {

// Tag values as the format numbers them.
namespace photometric {
inline constexpr std::uint16_t kMinIsWhite = 0, kMinIsBlack = 1, kRgb = 2, kPalette = 3, kSeparated = 5,
                               kYCbCr = 6, kCieLab = 8, kIccLab = 9, kItuLab = 10;
}
inline constexpr std::uint16_t kSampleUint = 1;
inline constexpr std::uint16_t kPlanarContig = 1;
inline constexpr std::uint16_t kUnitInch = 2, kUnitCentimetre = 3;

// The current page's layout, with the format's defaults filled in.
struct Page {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t bits_per_sample = 1;
  std::uint16_t photometric = photometric::kMinIsBlack;  // guessed from the samples when absent
  std::uint16_t sample_format = kSampleUint;
  std::uint16_t planar = kPlanarContig;
  std::uint16_t extra_samples = 0;
  std::uint16_t resolution_unit = kUnitInch;
  // XResolution and YResolution as stored: a RATIONAL with a non-zero
  // denominator or a DOUBLE; none for any other type or a missing tag.
  std::optional<double> x_resolution;
  std::optional<double> y_resolution;
  bool tiled = false;
  std::uint16_t orientation = 1;  // 1 to 8 as the file says, else 1
};

class Reader {
 public:
  // Damaged: "the TIFF file could not be read[: <libtiff's reason>]".
  static std::expected<Reader, CodecError> open(std::span<const std::uint8_t> data);
  ~Reader();
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;

  Page page() const;
  // The current page's samples as stored, rows packed to whole bytes, planes
  // interleaved; 16-bit samples in native byte order. Pages past 2 GiB are
  // refused (Damaged), allocations past `limit` give NoMemory.
  std::expected<Bytes, CodecError> samples(std::uint64_t limit);
  // The current page converted by libtiff to 8-bit RGBA, whatever its
  // layout: top row first, or in the order the rows are stored when
  // `stored_order` (for callers that turn the picture by its orientation).
  std::expected<Pixels, CodecError> rgba(std::uint64_t limit, bool stored_order = false);
  // Moves to the next page; false at the end or when it cannot be read.
  bool next_page();
  // The first reason libtiff gave, if any (empty when it gave none).
  const std::string& first_error() const;
  // The first reason as a sentence, or the generic one.
  std::string message() const;

 private:
  struct State;
  explicit Reader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// An 8-bit RGBA raster (unassociated alpha) as a Deflate-compressed TIFF
// with the given resolution in dots per inch.
std::expected<Bytes, CodecError> encode_rgba(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba, double dpi);

// An 8-bit RGB raster as an LZW-compressed TIFF without a predictor, in
// strips of about a million bytes, with the given resolution in dots per
// inch (held to hundredths).
std::expected<Bytes, CodecError> encode_rgb(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> rgb, double dpi);

}  // namespace quarn_filters::codec::tiff
