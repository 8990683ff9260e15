#pragma once
// Which text needs more than a per-character lookup to draw. Every row is
// shaped and bidi-ordered by the text layer (fonts.hpp) anyway; this answers
// for callers that want to know whether a text mixes in such scripts.

#include <string_view>

namespace weft_ui::tk {

// True when the text holds characters that need shaping or reordering:
// right-to-left and complex scripts, combining marks.
bool needs_shaping(std::string_view utf8);

}  // namespace weft_ui::tk
