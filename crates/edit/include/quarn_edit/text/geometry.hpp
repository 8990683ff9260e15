#pragma once
// The geometric questions a paragraph rewrite asks before it writes: which
// path it takes, how wide the paragraph may grow, how far apart its rows
// lie, how a page-space move and the first line's text matrix read under
// the anchor line's transformation, and whether removing the paragraph
// would break text used as a clipping path. Pure functions of the lines,
// the block, the style and the crop box (only the path choice reads fonts).

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_edit::text::rewrite {

struct Advance;

// A paragraph may grow up to this far inside the crop box's edges.
inline constexpr double kPageMargin = 36;
// No paragraph is laid out wider than this (the largest page side).
inline constexpr double kWidthLimit = 14400;

// The facts the width rule reads.
struct ParaGeometry {
  quarn_geom::Rect bounds;
  // What measures a turned paragraph: the union of its lines' reading-frame
  // bounds, else the block's bounds.
  quarn_geom::Rect reach;
  quarn_geom::Rect crop;
  // Page units per text-space unit of the first line.
  double scale = 1;
  // Font size in text space.
  double size = 0;
  // The style's horizontal move.
  double indent = 0;
  bool upright = true;
  bool single_line = false;
  // An upright right-to-left one-line paragraph without a requested width.
  bool keep_width = false;
  bool centred = false;

  std::expected<double, EditError> width(bool requested, double requested_width) const;
};

struct RewritePath {
  // Every line of the paragraph has a horizontal baseline.
  bool upright = true;
  // The mixed-style rewrite is to be used.
  bool styled = false;
  bool operator==(const RewritePath&) const = default;
};

// `fonts` is the page's font resource dictionary; `lines` are the block's
// lines and `first` its first line in reading order.
std::expected<RewritePath, EditError> choose_rewrite_path(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts,
    const blocks::TextBlock& block, const std::vector<const TextLine*>& lines, const TextLine& first,
    std::optional<std::string_view> new_text, const blocks::BlockStyle& style);

// The width a one-line turned paragraph may take along its baseline before
// it runs out of the crop box (less the margin), never below its widest
// line of `text` as `advance` measures it nor above the limit.
double turned_line_width(const TextLine& first, const quarn_geom::Rect& crop, double dx, double dy,
                         double width, std::string_view text, const Advance& advance);

struct LeadMeasures {
  double scale = 1;
  double size = 0;
  double source_size = 0;
  // The text state's leading.
  double leading = 0;
};

// The distance between rows in text space: the requested factor of the size,
// else the distance between the block's first two rows scaled to the new
// size, else the text state's leading, else 1.2 × size.
double line_lead(const std::vector<std::vector<std::size_t>>& rows, const std::vector<TextLine>& lines,
                 std::optional<double> line_spacing, const LeadMeasures& measures);

// A page-space move (dx, dy) read in the space of `ctm`; none for (0, 0).
std::expected<std::optional<std::pair<double, double>>, EditError> drawn_movement(
    const quarn_content::Matrix& ctm, double dx, double dy);

// The first line's text matrix as it reads under the anchor line's
// transformation.
std::expected<quarn_content::Matrix, EditError> emit_text_matrix(const TextLine& first,
                                                                 const TextLine& anchor);

// Refuses when a line whose text clips would lose one of its show operators
// (indices into the page's joined content).
std::expected<void, EditError> refuse_clipping_text(const std::vector<TextLine>& lines,
                                                    const std::unordered_set<std::size_t>& drop);
std::expected<void, EditError> refuse_clipping_text(const std::vector<TextLine>& lines,
                                                    const std::set<std::size_t>& drop);

}  // namespace quarn_edit::text::rewrite
