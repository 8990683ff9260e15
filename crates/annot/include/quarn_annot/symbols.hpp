#pragma once
// Path and stream pieces several appearance drawers share: ellipses,
// circles, a line's caption and the standard stamp.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_annot/appearance.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_annot::appearance::symbols {

// The ellipse inscribed in the rectangle: a move to the middle of its right
// side and four Bézier curves; no painting operator.
std::string ellipse(double x0, double y0, double x1, double y1);
// A circle centred at (cx, 10), from its rightmost point, closed with "h".
std::string circle_path(double cx, double radius);
// The caption a Line annotation shows, or none.
std::optional<std::string> line_caption(const quarn_cos::object::Dict& annotation);
// The finished appearance of a standard stamp over the box.
quarn_cos::object::Stream stamp(std::string_view label, std::optional<std::string_view> by_line, bool icon_kind,
                                const std::array<double, 4>& box, const Rgb& colour, double opacity,
                                AppearanceDrawing drawing);

}  // namespace quarn_annot::appearance::symbols
