#pragma once
// The last step of page text extraction: glyphs are split into flows by
// writing direction, each flow is laid out, and the flows are interleaved
// into one reading order.

#include <vector>

#include "quarn_render/text.hpp"
#include "text/device.hpp"

namespace quarn_render::text {

PageText assemble_page_text(std::vector<CollectedGlyph> glyphs, float width, float height);

// Gives runs that repeat a replacement span's originals the span's text.
void finish_replacements(std::vector<CollectedGlyph>& glyphs, const std::vector<Replaced>& replaced);

}  // namespace quarn_render::text
