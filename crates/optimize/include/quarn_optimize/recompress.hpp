#pragma once
// Re-encoding helpers of the image pass: resampling, the questions that
// decide how a two-valued image is stored as black and white, packing of
// 1-bit rows, building replacement streams, and the shared-JBIG2 batch.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_optimize/samples.hpp"

namespace quarn_optimize::images {

using quarn_cos::object::ObjRef;

// One bilevel image waiting for `share`.
struct Held {
  Buffer bits;  // packed rows, ⌈width / 8⌉ bytes each, most significant bit first
  ObjRef image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Three-valued answers of the image questions.
enum class Answer : std::uint8_t { No, Yes, Unknown };

// Catmull-Rom resampling of grey (1) or RGB (anything else) samples.
std::optional<Buffer> resample(std::span<const std::uint8_t> samples, std::size_t components,
                               std::uint32_t width, std::uint32_t height, std::uint32_t new_width,
                               std::uint32_t new_height);

// Lightness of a palette entry in thousandths (0 … 255,000).
std::optional<std::uint32_t> lightness(const Document& document, const Object& indexed, std::int64_t index);
// Whether the sample value 1 of a two-valued image is the darker value;
// none when undecided.
std::optional<bool> dark_is_one(const Document& document, const Dict& image);
bool one_component(const Document& document, const Object& color_space);

namespace one_bit {
enum class Bit : std::uint8_t { Leave, Set, Fail };
using Classifier = std::function<Bit(std::span<const std::uint8_t>)>;
Bit index(std::span<const std::uint8_t> px);
Bit grey(std::span<const std::uint8_t> px);
Bit rgb(std::span<const std::uint8_t> px);
// True when the image's soft mask is a stream with /Matte.
bool matte(const Document& document, const Dict& image);
}  // namespace one_bit

std::optional<Buffer> packed_rows(std::span<const std::uint8_t> data, std::size_t stride, std::uint32_t width,
                                  std::uint32_t height, std::size_t components, std::size_t bits,
                                  const one_bit::Classifier& classify);

// Stores a batch of JBIG2 images with one shared symbol dictionary where
// that makes the file smaller; always empties the list.
void share(Document& document, std::vector<Held>& held, OptimizeReport& report);

// A colour or grey replacement stream of the samples at the given size.
std::optional<Stream> image_stream(const Dict& dict, std::span<const std::uint8_t> samples,
                                   std::size_t components, std::uint32_t width, std::uint32_t height,
                                   const ColorCompression& compression, std::uint8_t quality, bool was_dct);
// May the image join a shared-JBIG2 batch.
bool shares(const Dict& dict);
// Can the image's samples be taken as they are.
Answer decodable(const Document& document, const Stream& image);

// The bytes a stream takes in a file, or none on overflow.
std::optional<std::uint64_t> stored_size(const Stream& stream);

}  // namespace quarn_optimize::images
