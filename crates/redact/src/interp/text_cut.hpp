#pragma once
// Cutting glyphs out of a text-showing operator so that every glyph left
// keeps its place: the cut glyphs' advances become TJ adjustments.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::interp::text {

// The glyph's rendering matrix: text space of one glyph (origin at the
// glyph's own position) to page space.
quarn_content::Matrix rendering(const quarn_content::TextRun& run, const quarn_content::Glyph& glyph);

// Whether a mark covers the glyph drawn with `rendering` (its box: the
// advance across, the font's descent to ascent up). A mark covers it when
// their overlap exceeds a fifth of the box's extent (at most 1 unit) in both
// directions, so a neighbour that a tight mark merely grazes, or touches
// along an edge, stays; a box thinner than 0.01 either way is covered when
// its origin lies in the mark, edges included. `slack` widens the
// tolerances: verification passes a tiny one, since the adjustments written
// for cut glyphs are rounded and may shift their neighbours by as much.
bool covered(const quarn_content::Matrix& rendering, double width, double ascent, double descent,
             std::span<const Area> marks, double slack);

// The operator's replacement as content text, showing the glyphs not
// doomed where they stood (at size 0 no adjustment moves text, so what
// follows a cut glyph moves back by the spacing it carried): a TJ, empty
// when nothing is left (after T*, and after Tw and Tc for "); none when the
// cut glyphs' advance can't be written as adjustments (it overflows).
std::optional<std::string> without(const quarn_content::TextRun& run, const std::vector<bool>& doomed);

// What the operator does before it shows anything, as content text: T* for
// ', and Tw, Tc and T* for "; nothing for Tj and TJ.
std::string line_start(const quarn_content::TextRun& run);

}  // namespace quarn_redact::interp::text
