#pragma once
// Grouping a page's text lines into paragraph blocks: lines on one visual
// row are joined, consecutive rows stacked while alignment, spacing and
// style say they belong together, then the editor texts are built.

#include <string_view>
#include <vector>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::regions::grouping {

// `mixed_styles`: rows and paragraphs may mix fonts, sizes and colours, and
// invisible text is grouped apart (editing); otherwise style must be uniform.
std::vector<blocks::TextBlock> group_layout(const std::vector<TextLine>& lines, bool mixed_styles);

bool same_style(const TextLine& a, const TextLine& b);
bool same_plane(const TextLine& a, const TextLine& b);
// A list marker opens the text (callers trim leading white space first).
bool opens_with_marker(std::string_view text);
bool is_centred(const blocks::TextBlock& block, const std::vector<TextLine>& lines, double centre_x,
                double tolerance);

}  // namespace quarn_edit::text::regions::grouping
