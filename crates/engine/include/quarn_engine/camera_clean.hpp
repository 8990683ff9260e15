#pragma once
// The cleaning filter for pictures of paper: edge shadows evened out, the
// background flattened to white with a levels stretch, isolated specks
// removed. Plain 8-bit rasters (grey, or R G B interleaved), rows top to
// bottom without padding; 255 is white paper. No state, any thread.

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
// within 0..255 (not a number gives 0). Every raster step here ends in it.
std::uint8_t to_sample(float v);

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
