#pragma once
// Page text gives readers letters, not typographic ligatures: a glyph whose
// text is one ligature character (ff, fi, fl, ffi, ffl, the two st forms and
// the Armenian ones) becomes one glyph per letter, each with its share of
// the glyph's quad along the writing direction. Find then matches "first"
// set with an fi glyph, and copied text carries the letters. The glyph
// text the font gives stays as it is; only the page text is split.

#include <string_view>

#include "quarn_render/text.hpp"

namespace quarn_render::text {

// The letters of a ligature character; empty for any other character.
std::u32string_view ligature_letters(char32_t c);

void expand_ligatures(PageText& text);
// For a reader of the text alone: each ligature glyph's text becomes its
// letters in place, which reads as the split glyphs do (one line, nothing
// between the letters), without cutting the quad.
void spell_ligatures(PageText& text);

}  // namespace quarn_render::text
