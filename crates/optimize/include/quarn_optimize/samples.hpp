#pragma once
// Image streams as plain 8-bit samples and back: the decoding used by the
// image passes and by the scan clean-up, and the JPEG codec they share.
// Samples are one byte per component, components interleaved (grey, or
// R G B), rows top to bottom with no padding.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_optimize::images {

using quarn_cos::Buffer;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

// No image above this many pixels is decoded by the optimiser.
inline constexpr std::uint64_t kMaxPixels = 80'000'000;

// How an image's filter chain is classed.
enum class ChainClass : std::uint8_t {
  Plain,  // no filter, or only Flate, RunLength, ASCII85, ASCIIHex, LZW
  Dct,    // exactly one DCTDecode filter
  Other,  // anything that cannot be decoded here
};

// The colour transform of three-component JPEG data.
enum class Transform : std::uint8_t { NotTransformed, YCbCr, Undecidable };

// Component count of a colour space: 1 (grey), 3 (RGB) or none.
std::optional<std::size_t> components(const Document& document, const Object& color_space);
ChainClass is_dct(const Dict& dict);
bool is_identity_decode(const Document& document, const Object& decode, std::size_t n);
Transform ycc_encoded(const Document& document, const Stream& image);

// Baseline JPEG of the samples (quality 0 counts as 1, above 100 as 100).
std::optional<Buffer> jpeg(std::span<const std::uint8_t> samples, std::size_t components, std::uint32_t width,
                           std::uint32_t height, std::uint8_t quality);
std::optional<Buffer> jpeg_samples(std::span<const std::uint8_t> data, std::uint32_t width,
                                   std::uint32_t height, std::size_t components, bool ycbcr);

// Exactly components × width × height sample bytes of an 8-bit image,
// decoded under the image budget.
std::optional<Buffer> pixels(const Document& document, const Stream& image, std::size_t components,
                             ImageBudget& budget);

}  // namespace quarn_optimize::images

namespace quarn_optimize::samples {

using quarn_cos::Buffer;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

struct Samples {
  Buffer data;
  std::size_t components = 1;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool dct = false;
  bool one_bit = false;
  bool inverted = false;

  bool operator==(const Samples&) const = default;
};

// Why an image cannot be decoded; the text completes a sentence about the
// image.
struct NotDecoded {
  enum class Kind : std::uint8_t {
    StencilMask,
    ColourSpace,
    BitsPerSample,
    DecodeArray,
    Compression,
    AmbiguousTransform,
    TooLarge,
    Undecodable,
  };
  Kind kind;
  std::int64_t bits = 0;  // BitsPerSample only

  std::string message() const;
  bool operator==(const NotDecoded&) const = default;
};

std::variant<Samples, NotDecoded> decode_samples(const Document& document, const Stream& image,
                                                 ImageBudget& budget);
// A new image stream holding the samples, keeping the rest of `dict`.
std::optional<Stream> encode_samples(const Dict& dict, const Samples& samples, std::uint8_t quality);

bool is_inverted_decode(const Document& document, const Object& decode);
// width × height bytes of 0 or 255 from a 1-bit grey image.
std::optional<Buffer> unpack_bits(const Document& document, const Stream& image, std::uint32_t width,
                                  std::uint32_t height, bool inverted, ImageBudget& budget);

}  // namespace quarn_optimize::samples

template <>
struct fmt::formatter<quarn_optimize::samples::NotDecoded> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_optimize::samples::NotDecoded& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
