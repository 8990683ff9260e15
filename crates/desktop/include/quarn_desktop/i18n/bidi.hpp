#pragma once
// Reading direction of the user interface, and wrapping of long UI texts
// into lines that keep each paragraph's own direction. UI text may mix
// left-to-right and right-to-left scripts (file names, titles, comments);
// every line carries its paragraph's direction so the caller can align it.
// Shaping and reordering inside a drawn line stay with the toolkit.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::i18n::bidi {

// One display line: a slice of the text in logical order, without its
// leading and trailing white space, and its paragraph's direction.
struct Line {
  std::string text;
  bool rtl = false;
  friend bool operator==(const Line&, const Line&) = default;
};

// The end edge for a right-to-left UI language, else the start edge.
weft_ui::tk::Align ui_direction();

// The text as one laid-out line in the font and colour, aligned to
// ui_direction().
std::shared_ptr<const weft_ui::tk::Galley> layout_ui(weft_ui::tk::Context& ctx, std::string_view text,
                                                     const weft_ui::tk::FontId& font,
                                                     weft_ui::tk::Color32 color);

// Splits the text into paragraphs, takes each paragraph's base direction
// from its first strong character, and fills lines greedily: a word joins
// the line while `fits` accepts the line up to the word's end, and a word
// too wide for a line of its own is broken between characters. A line never
// comes out empty unless its paragraph has no words.
std::vector<Line> wrap(std::string_view text, const std::function<bool(std::string_view)>& fits);

}  // namespace quarn_desktop::i18n::bidi
