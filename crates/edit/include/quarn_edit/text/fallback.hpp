#pragma once
// Recognising the program's own Type 3 fallback fonts and comparing base
// font names while ignoring subset tags.

#include <string_view>

#include "quarn_cos/object.hpp"
#include "quarn_edit/text/interp.hpp"

namespace quarn_edit::text::fallback {

// A Type 3 font named TQLatin, TQHebrew or TQJapanese.
bool is_type3_fallback(const quarn_cos::object::Dict& font);

// Both names, with a subset tag ("ABCDEF+") removed, are equal and not empty.
bool same_base_font(std::string_view a, std::string_view b);

// Whether the text state at the next show paints like the state recorded
// for a line: compatible render modes (equal, or either invisible or
// clipping) and, when both stroke, the same stroke. The fill colour is the
// caller's to compare.
bool same_paint(const interp::TextState& line, const interp::Ts& current);

}  // namespace quarn_edit::text::fallback
