#pragma once
// The affine transformation of page content, as content walkers name it. The
// type is the shared one in quarn_geom; Matrix::from_operands reads cm and Tm
// operands, which are the object layer's objects.

#include "quarn_cos/object.hpp"
#include "quarn_geom/matrix.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_content {

// x0, y0, x1, y1.
using Rect = quarn_geom::Rect;
using Matrix = quarn_geom::Matrix;

}  // namespace quarn_content
