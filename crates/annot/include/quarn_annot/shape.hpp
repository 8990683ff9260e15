#pragma once
// The comments a tool asks to create, as shapes placed on a page. Only the
// ink shape is carried so far; Fill & Sign adds a typed signature as one.

#include <variant>
#include <vector>

#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::types {

// Freehand strokes inside the annotation rectangle (x0, y0 lower left,
// x1, y1 upper right, points). Each stroke point is a fraction of the
// rectangle: x from its left edge, y from its bottom edge, so the strokes
// follow the rectangle wherever it is moved or scaled.
struct Ink {
  quarn_geom::Rect rect;
  std::vector<std::vector<quarn_geom::Point>> strokes;
  bool operator==(const Ink&) const = default;
};

struct Shape {
  std::variant<Ink> value;
  bool operator==(const Shape&) const = default;
};

}  // namespace quarn_annot::types
