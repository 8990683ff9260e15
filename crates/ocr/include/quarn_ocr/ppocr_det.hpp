#pragma once
// Text detection with a DB-family detection model run in tiles: the page
// picture in overlapping squares of at most 960 pixels, each square's text
// probability map cut into boxes, the same text seen by two squares kept
// once, and every box read with a word reader.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/ppocr.hpp"
#include "quarn_ocr/runtime.hpp"

namespace quarn_ocr::ppocr_det {

struct Tile {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Squares every 800 pixels from the top left, sides cut to a multiple of
// 32 of at most 960; a rest narrower or lower than 32 is not examined.
std::vector<Tile> tiles(std::uint32_t width, std::uint32_t height);

// Boxes of the text regions of one tile's probability map (map_height x
// map_width values, row by row), in pixels of the tile, in scan order.
std::vector<PixelBox> regions(std::span<const float> map, std::size_t map_height, std::size_t map_width,
                              const Tile& tile);

// The boxes largest first, each kept unless an already kept box covers the
// same text.
std::vector<PixelBox> merge_duplicates(std::vector<PixelBox> boxes);

// The text read in one box as words, each given the share of the box its
// characters take.
Line words_of(std::string_view text, const PixelBox& box, float confidence);

class PpDet {
 public:
  static std::expected<PpDet, std::string> load(const std::string& path);

  // The boxes of text found in the picture (RGB, 3 bytes a pixel).
  std::expected<std::vector<PixelBox>, OcrError> detect(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                        std::uint32_t height) const;
  // The picture's lines: one per box the reader reads, largest box first.
  std::expected<std::vector<Line>, OcrError> recognize(const OcrImage& image, const ppocr::PpOcr& reader) const;

 private:
  std::shared_ptr<const runtime::Model> model_;
};

}  // namespace quarn_ocr::ppocr_det
