#pragma once
// The JPEG adapter (libjpeg): headers, decoding and encoding in memory.
// Every call into the library runs behind this module's one error manager,
// so a damaged file comes back as a CodecError and never ends the program.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::codec::jpeg {

// The colour space the file's components are stored in.
enum class ColourSpace : std::uint8_t { Gray, YCbCr, Rgb, Cmyk, Ycck, Other };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  ColourSpace space = ColourSpace::Other;
  bool adobe = false;  // an Adobe segment was seen (CMYK inks are then stored inverted)
  // The EXIF orientation (1 to 8) of the first APP1 Exif segment that
  // names one; none without a readable one.
  std::optional<int> orientation;
  // The pixels coded together as one unit (8 × 8 for each step of the
  // largest sampling factor): no pixel's coded data depends on a pixel
  // outside its own unit.
  std::uint32_t unit_width = 8;
  std::uint32_t unit_height = 8;
};

std::expected<Header, CodecError> header(std::span<const std::uint8_t> data);

enum class Output : std::uint8_t {
  Converted,  // grey for grey, CMYK for CMYK and YCCK, RGB for the rest
  Native,     // the stored components, without colour conversion
};

struct DecodeOptions {
  Output output = Output::Converted;
  // Bytes the decoder and the samples may take; none: unbounded.
  std::optional<std::uint64_t> limit;
  // Every pixel computed from its own unit's data alone: colour samples are
  // repeated rather than blended with the next unit's, and no unit is
  // smoothed from its neighbours.
  bool units_apart = false;
};

struct Decoded {
  Header header;
  Pixels pixels;  // channels: the output components (1, 3 or 4)
};

// Damaged: "the JPEG file could not be read: <libjpeg's reason>"; NoMemory
// when the samples or the library's own memory would pass `limit`.
std::expected<Decoded, CodecError> decode(std::span<const std::uint8_t> data, const DecodeOptions& options = {});

struct Density {
  int unit = 0;  // 0 none (an aspect ratio), 1 per inch, 2 per centimetre
  std::uint16_t x = 1;
  std::uint16_t y = 1;
};

struct EncodeOptions {
  int quality = 75;
  Density density;
  // Halve the chroma resolution (the library's default); off keeps every
  // colour sample.
  bool subsample_chroma = true;
};

// `samples` holds `channels` bytes a pixel: 1 grey, 3 RGB, or 4 RGBA whose
// alpha is dropped. A JFIF file; Failed: "the JPEG encoder failed: <reason>".
std::expected<Bytes, CodecError> encode(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                        std::span<const std::uint8_t> samples, const EncodeOptions& options);

}  // namespace quarn_filters::codec::jpeg
