#pragma once
// Curves and dashed lines for the painter, which draws only straight
// segments: a cubic Bézier turned into a polyline, and a polyline cut into
// the pieces a dash pattern leaves.

#include <span>
#include <vector>

#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::curves {

using weft_ui::tk::Vec2;

// The cubic from `a` through the controls `b` and `c` to `d` as a polyline
// that stays within `tolerance` of it, from `a` to `d` (at most 256
// segments). A curve with a point that is not finite, or a tolerance that
// is not positive, gives the straight line from `a` to `d`.
std::vector<Vec2> flatten_cubic(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float tolerance);

// The pieces of the polyline that a pattern of `dash` drawn and `gap`
// left out covers, the pattern starting with a dash at the line's first
// point and running on over its corners. A pattern whose lengths are not
// positive draws the whole line as one piece.
std::vector<std::vector<Vec2>> dashes(std::span<const Vec2> line, float dash, float gap);

}  // namespace quarn_desktop::canvas::curves
