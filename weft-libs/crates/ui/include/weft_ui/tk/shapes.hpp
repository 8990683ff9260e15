#pragma once
// Outlines the painter itself does not draw: circles and ellipses, lines
// through many points, and rectangles stroked inside their edge. Colours
// are premultiplied like every toolkit colour and reach the draw list as
// straight alpha.

#include <span>

#include "weft_ui/tk/painter.hpp"

namespace weft_ui::tk::shapes {

void circle_stroke(const Painter& painter, Vec2 center, float radius, Stroke stroke);
// The ellipse with these half-axes, outlined.
void ellipse_stroke(const Painter& painter, Vec2 center, Vec2 radii, Stroke stroke);
// The stroke lies wholly inside `r`, its outer edge on r's edge.
void rect_stroke_inside(const Painter& painter, Rect r, float rounding, Stroke stroke);
// An open (or, when `closed`, closed) line through the points; points that
// are not finite are left out.
void polyline(const Painter& painter, std::span<const Vec2> points, bool closed, Stroke stroke);

}  // namespace weft_ui::tk::shapes
