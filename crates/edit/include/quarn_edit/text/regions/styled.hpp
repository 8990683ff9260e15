#pragma once
// Writing an edited paragraph back into its page when stretches of the new
// text carry looks of their own (size, colour, spacing, scaling, a page
// font, a standard face, underline). Every character is shown in a font of
// its own choosing, contextual scripts are shaped with the source font, and
// the rows carry markers that let the reader find the paragraph and its
// row breaks again. Rows whose text did not change keep their operators.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::regions::styled {

// Largest new text a styled rewrite takes, in bytes.
inline constexpr std::size_t kMaxStyledText = 4000000;
// Most range styles one edit may carry.
inline constexpr std::size_t kMaxRanges = 1024;
// Largest font size a range style may ask for, in points.
inline constexpr double kMaxRangeSize = 14400;

inline constexpr char kBadRanges[] =
    "text style ranges must be disjoint UTF-8 boundaries with finite formatting (at most 1024 ranges)";

// The range styles in order of their start (stable), once each is a
// non-empty stretch on character boundaries of `text` with usable numbers,
// there are at most kMaxRanges of them and none overlaps the one before.
std::expected<std::vector<blocks::RangeStyle>, EditError> validated_ranges(
    std::string_view text, const std::vector<blocks::RangeStyle>& ranges);

// Rewrites paragraph `block` (as grouped from `lines`, every text line of
// the page) with `text` (absent: the paragraph's own rows) in `style`. The
// result names the font the text was set in instead of its own, when
// characters needed one; absent when nothing was to change. The document
// is the caller's working copy: a refusal may leave fonts added to it, and
// the caller discards it then.
std::expected<std::optional<std::string>, EditError> rewrite_styled_block(
    quarn_cos::document::Document& document, std::size_t page, const blocks::TextBlock& block,
    const std::vector<TextLine>& lines, std::optional<std::string_view> text,
    const blocks::BlockStyle& style);

}  // namespace quarn_edit::text::regions::styled
