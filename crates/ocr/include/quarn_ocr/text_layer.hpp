#pragma once
// Content-stream text for placed words: the invisible layer that makes a
// scanned page searchable, and the same words as visible text for a
// document of text. Bytes only; no document is touched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_ocr/ocr.hpp"

namespace quarn_fonts::plan {
class TextPlan;
}

namespace quarn_ocr {

// At most four decimals, trailing zeros and point removed; tiny values are 0.
std::string num(double v);

// Consecutive glyphs of one planned word that share a font.
struct PlannedRun {
  std::string font;                 // the font's resource name
  std::vector<std::uint8_t> codes;  // its glyph codes in order
  double offset = 0;                // advance of the word's glyphs before it, at size 1
};

// The runs that draw row `row` of the plan and the word's whole advance at
// size 1; none when the row is missing or empty, names a font the plan lacks
// or one not yet registered under a name, or adds up to no width.
std::optional<std::pair<std::vector<PlannedRun>, double>> planned_runs(const quarn_fonts::plan::TextPlan& plan,
                                                                       std::size_t row);

// One marked-content sequence /OCR in rendering mode 3, each word fitted to
// its box: word i drawn with the plan's row i when it has one, otherwise
// with /TQHelv.
std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words, const quarn_fonts::plan::TextPlan& plan);
// The same words drawn visibly (rendering mode 0) at the size of their box,
// scaled across to its width; word i uses the plan's row first + i.
std::vector<std::uint8_t> visible_text_layer_at(std::span<const PlacedWord> words,
                                                const quarn_fonts::plan::TextPlan& plan, std::size_t first);

}  // namespace quarn_ocr
