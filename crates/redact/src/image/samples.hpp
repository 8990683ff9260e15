#pragma once
// What image clearing and the re-storing of shared JBIG2 images share: the
// sample layout of an image and its checked sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_redact::image::detail {

// No image of more pixels than this is decoded to be cleared or re-stored.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// Rows from the top down, each starting on a byte boundary, samples packed
// from the most significant bit.
struct Layout {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t components = 0;
  std::uint64_t bits = 0;
  std::uint64_t pixel_bits = 0;  // components × bits
  std::uint64_t row_bytes = 0;
  std::uint64_t total = 0;  // row_bytes × height
};

// Width and Height as written in the dictionary (an integer, or a real with
// no fractional part; references are not followed), both above 0 and at
// most kMaxPixels pixels together.
std::optional<std::pair<std::uint64_t, std::uint64_t>> size_of(const quarn_cos::object::Dict& dict);

// The layout, or none when a size would overflow or reach 2^61.
std::optional<Layout> layout(std::uint64_t width, std::uint64_t height, std::uint64_t components,
                             std::uint64_t bits);

// 3 × (total + height) + 4096, none on overflow.
std::optional<std::uint64_t> decode_limit(const Layout& layout);

}  // namespace quarn_redact::image::detail
