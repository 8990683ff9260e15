#pragma once
// The operators that draw a rewritten paragraph: the measure of a piece of
// text in the font that will show it, the writer of the rows (positioning,
// alignment, justification, row-break markers, font switches), the cover
// that makes an invisible paragraph's new text visible, and the whole
// replacement unit of a paragraph.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/font_choice.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::fallback {
struct Type3Fallback;
}

namespace quarn_edit::text::rewrite {

// The advance of a piece of text in the font that shows it: the source font
// when the text stays in it, else the Type 3 fallback when one was built,
// else the standard font of the family, weight and slant. Wrapping,
// alignment and underlines all measure with it, so they agree.
struct Advance {
  const quarn_fonts::pdf::Metrics* source = nullptr;
  const fallback::Type3Fallback* fallback = nullptr;
  double size = 0;
  // The source font's space advance per unit of size.
  double space = 0.33;
  double char_spacing = 0;
  // Added per space (source font only).
  double word_spacing = 0;
  double horizontal_scale = 1;
  double scale = 1;
  std::uint8_t family = 0;  // 0 Helvetica, 1 Times, 2 Courier
  bool bold = false;
  bool italic = false;

  double of(std::string_view text) const;
};

// Carried from row to row: the font last selected (so Tf is written only at
// a change), the previous row's offset (Td moves relative to it) and the
// word spacing in force (Tw only at a change).
struct RowCursor {
  std::string font;
  double offset = 0;
  double word_spacing = 0;
};

// Where one row's underline runs, in text space.
struct UnderlineSegment {
  double x0 = 0;
  double x1 = 0;
  double y = 0;
  bool operator==(const UnderlineSegment&) const = default;
};

// What every row of one paragraph needs.
struct LineWriter {
  // Alignment of each hard-broken paragraph of the text; kNoAlign (255)
  // takes the default.
  std::vector<std::uint8_t> alignments;
  // Present when the text stays in its source font: rows are then shown
  // through that font's own showing rules.
  const quarn_fonts::pdf::Metrics* source = nullptr;
  // Available row width, in the measure of `advance`.
  double width = 0;
  double horizontal_scale = 1;
  // Page units per text-space unit.
  double scale = 1;
  double size = 0;
  // The source font's space advance per unit of size.
  double space = 0.33;
  double char_spacing = 0;
  // Distance between rows in text space.
  double leading = 0;
  const Advance* advance = nullptr;
  const Encoder* encoder = nullptr;
  // What alignment offsets are measured against, and the divisor that
  // turns an alignment distance into text space.
  double align_width = 0;
  double align_scale = 1;
  // Right alignment measures against this instead when `use_right_edge`.
  double right_edge = 0;
  bool use_right_edge = false;
  bool right_to_left = false;
  // The showing font writes a space as the single byte 32, so Tw applies.
  bool word_spacing_works = true;
  // 0 left, 1 centre, 2 right, 3 justify; anything else gives no offset.
  std::uint8_t default_alignment = 0;

  // Writes the rows in order into `out`, stopping at the first error; gives
  // one underline segment per row.
  std::expected<std::vector<UnderlineSegment>, EditError> write_all(
      const std::vector<blocks::WrappedRow>& rows, RowCursor& cursor,
      std::vector<quarn_content::Op>& out) const;
};

// The paragraph facts the driver hands to block_ops; the references are
// borrowed for the call.
struct BlockOpsInput {
  // Displacement in the paragraph's own user space; written as a cm.
  std::optional<std::pair<double, double>> move;
  interp::TextState text_state;
  const blocks::TextBlock& block;
  // Every text line of the page.
  const std::vector<TextLine>& lines;
  const blocks::BlockStyle& style;
  // The line whose transformation the new text is drawn under.
  const TextLine& anchor;
  // The state in force where the unit goes; the paint operators turn it
  // into the paragraph's.
  interp::TextState paint_source;
  // The first row's text matrix, in the anchor line's space.
  quarn_content::Matrix text_matrix;
  bool underline = false;
  double font_size = 0;
};

// The whole replacement unit of a paragraph: q, the cover of an invisible
// paragraph, the move, the paint, one text object with every row, the
// underlines, Q.
std::expected<std::vector<quarn_content::Op>, EditError> block_ops(
    const BlockOpsInput& input, const LineWriter& writer, const std::vector<blocks::WrappedRow>& rows,
    std::string resource);

// For an invisible paragraph: an opaque cover of the style's cover colour
// over every line, then Tr 0 so that the new text shows over it. Empty for
// a visible paragraph.
std::expected<std::vector<quarn_content::Op>, EditError> reveal_ops(const blocks::TextBlock& block,
                                                                    const std::vector<TextLine>& lines,
                                                                    const blocks::BlockStyle& style,
                                                                    const quarn_content::Matrix& ctm);

}  // namespace quarn_edit::text::rewrite
