#pragma once
// The rectangle of a new comment: it must hold everything its appearance
// draws (half the line width on each side, line endings, cloudy borders,
// callout lines, the curves of smoothed strokes), and geometry that cannot
// make a sensible comment is refused with a short reason.

#include <expected>
#include <optional>
#include <vector>

#include "quarn_annot/create.hpp"
#include "quarn_annot/error.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::create {

// The normalised rectangle for the shape drawn with line width `width`, or
// "invalid " and the shape's reason.
std::expected<quarn_geom::Rect, AnnotError> rect_for(const types::Shape& shape, double width);

// The box of all stroke points, widened to the control points of the
// smoothed curves; none without any point.
std::optional<quarn_geom::Rect> ink_bounds(const std::vector<types::Stroke>& strokes);

// The box of all points of all strokes; a NaN coordinate leaves its side
// as it was. None without any point.
std::optional<quarn_geom::Rect> bounds(const std::vector<types::Stroke>& strokes);

}  // namespace quarn_annot::create
