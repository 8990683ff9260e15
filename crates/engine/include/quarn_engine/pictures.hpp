#pragma once
// Fitting a picture into a box, keeping its aspect ratio.

#include <array>

namespace quarn_engine::pictures {

// x0, y0, x1, y1.
using Rect = std::array<double, 4>;

// The picture's rectangle centred in the normalised box; the box itself
// when the shapes already agree or a size is not positive, unchanged when a
// coordinate is not finite.
Rect fit_picture(Rect box, double width, double height);

}  // namespace quarn_engine::pictures
