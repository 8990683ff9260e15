#pragma once
// Glyphs for recognised words that the standard fonts cannot show: which
// face draws a word, and which of its characters end up as "?".

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_fonts/plan.hpp"
#include "quarn_ocr/ocr.hpp"

namespace quarn_engine::ocr {

struct PlannedWord {
  std::vector<quarn_fonts::plan::Slot> slots;  // empty: drawn with Helvetica
  std::size_t missing = 0;                     // characters shown as "?"
};

// Plans the word's characters into `plan`: a word that WinAnsi covers needs
// none; otherwise one face is chosen for the whole word and each character
// takes the glyph planned for it before, a new glyph while the plan has
// room, or the face's question mark.
PlannedWord plan_word(quarn_fonts::plan::TextPlan& plan, std::span<const quarn_fonts::weft::WeftFont* const> faces,
                      quarn_fonts::plan::Coverage& coverage, std::string_view text);

// How many characters of the words no document face can show, planned
// together as one page.
std::size_t missing_glyphs(std::span<const quarn_ocr::PlacedWord> words);

}  // namespace quarn_engine::ocr
