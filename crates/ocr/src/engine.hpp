#pragma once
// The engine's own line recogniser: text regions from a detection model's
// probability map, regions grouped into lines, and each region read with a
// line model whose classes are the blank and the engine alphabet.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/runtime.hpp"

namespace quarn_ocr::engine {

// The page as recognition reads it: the image's own pixels, not a copy (at
// 300 dpi a copy is some 25 MB, held while detection is at its peak). It
// lives no longer than the image it was made from.
struct Picture {
  std::span<const std::uint8_t> pixels;  // `step` bytes a pixel (RGBA, or grey), rows from the top
  std::uint32_t width = 0, height = 0;
  std::size_t step = 4;
  static Picture of(const OcrImage& image);
  // One channel (0 red, 1 green, 2 blue) of the pixel at `index` (row-major);
  // a grey pixel's three are its one byte.
  std::uint8_t channel(std::size_t index, int c) const {
    return pixels[index * step + (step == 1 ? 0 : static_cast<std::size_t>(c))];
  }
};

// The image's pixels without their alpha, 3 bytes a pixel, for the word
// readers that take them so.
std::vector<std::uint8_t> rgb_of(const OcrImage& image);

// Text regions in pixels of the picture.
std::expected<std::vector<PixelBox>, std::string> detect(const runtime::Model& detector, const Picture& picture);
// Regions grouped into lines: lines top to bottom, regions left to right.
std::vector<std::vector<PixelBox>> group_lines(std::vector<PixelBox> boxes);
// The words of each line, read region by region.
std::expected<std::vector<std::vector<Word>>, std::string> read_lines(const runtime::Model& reader,
                                                                      const Picture& picture,
                                                                      const std::vector<std::vector<PixelBox>>& lines);

// Input widths of the line model: a region is read in pieces of about
// kPieceWidth, never wider than kMaxLineWidth.
inline constexpr std::int64_t kPieceWidth = 480;
inline constexpr std::int64_t kMaxLineWidth = 4096;
inline constexpr double kDetectMaxSide = 1920;
// Detection reads the reduced page in bands of this many rows of its own,
// each with this many rows of context on either side (both on the model's
// 32-row grid).
inline constexpr std::int64_t kDetectBandRows = 128;
inline constexpr std::int64_t kDetectBandMargin = 64;

}  // namespace quarn_ocr::engine
