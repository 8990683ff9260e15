#pragma once
// Page size in points as rendering and text extraction both compute it.

#include <utility>

#include "mupdf/adapter.hpp"

namespace quarn_render::raster {

// Crop box ∩ media box, a degenerate box counting as A4, sides at least one
// device unit, times the user unit, swapped for quarter and three-quarter
// turns.
std::pair<float, float> page_size(const mupdf::PageGeometry& g);

}  // namespace quarn_render::raster
