#pragma once
// Content-stream text for placed words: the invisible layer that makes a
// scanned page searchable. Bytes only; no document is touched.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarn_ocr/ocr.hpp"

namespace quarn_ocr {

// At most four decimals, trailing zeros and point removed; tiny values are 0.
std::string num(double v);

// One marked-content sequence /OCR in rendering mode 3, each word drawn with
// /TQHelv and fitted to its box.
std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words);
// The same words drawn visibly (rendering mode 0), for a document of text.
std::vector<std::uint8_t> visible_text_layer(std::span<const PlacedWord> words);

}  // namespace quarn_ocr
