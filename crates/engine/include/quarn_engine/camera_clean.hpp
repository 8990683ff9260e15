#pragma once
// The cleaning filter for pictures of paper: edge shadows evened out, the
// background flattened to white with a levels stretch, isolated specks
// removed. Plain 8-bit rasters (grey, or R G B interleaved), rows top to
// bottom without padding; 255 is white paper. No state, any thread.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_engine/scan_clean_settings.hpp"

namespace quarn_engine::camera_clean {

using Samples = std::vector<std::uint8_t>;

// How a straightened photograph is to look.
enum class Look : std::uint8_t { Original = 0, Colour = 1, Greyscale = 2, BlackAndWhite = 3 };

// A computed value as a sample: rounded half away from zero, then kept
// within 0..255 (not a number gives 0). Every raster step here ends in it,
// so it is written to vectorise inside their loops, without a call to
// roundf and without a branch: a positive float orders as its bit
// pattern, and a negative one (or one not a number with the sign set)
// reads as a negative integer. Below one half, or not a number, gives 0;
// above, the value is at most 255 and splits exactly into whole part and
// fraction.
inline std::uint8_t to_sample(float v) {
  constexpr std::int32_t kHalf = 0x3f000000, k255 = 0x437f0000, kInfinity = 0x7f800000;
  const auto bits = std::bit_cast<std::int32_t>(v);
  const std::int32_t kept =
      static_cast<std::int32_t>(bits >= kHalf) & static_cast<std::int32_t>(bits <= kInfinity);
  const float value = std::bit_cast<float>(std::min(bits, k255) & -kept);
  const auto whole = static_cast<std::int32_t>(value);
  const float fraction = value - static_cast<float>(whole);
  return static_cast<std::uint8_t>(whole +
                                   static_cast<std::int32_t>(std::bit_cast<std::int32_t>(fraction) >= kHalf));
}

// "original", "colour", "greyscale" or "bw"; any other text names no look.
std::optional<Look> look_from_name(std::string_view name);
std::string_view look_name(Look look);

// The enabled stages over a copy of the raster; none when channels is not
// 1 or 3, a side is 0 or the length is not width × height × channels.
std::optional<Samples> clean_samples(std::span<const std::uint8_t> samples, std::size_t channels,
                                     std::uint32_t width, std::uint32_t height,
                                     const scan_clean::ScanCleanSettings& settings);

// An RGB raster given its look: RGB for original and colour, grey for
// greyscale and black and white; none for a raster that does not fit.
std::optional<Samples> apply(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                             Look look, std::uint8_t level);

// Ink pixels with at most one ink neighbour turn white, in place.
void despeckle(std::span<std::uint8_t> samples, std::size_t channels, std::uint32_t width, std::uint32_t height);

}  // namespace quarn_engine::camera_clean
