#pragma once
// Page size in points, and what was left out of a page, as rendering and
// text extraction both compute them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mupdf/adapter.hpp"

namespace quarn_render::raster {

// Crop box ∩ media box, a degenerate box counting as A4, sides at least one
// device unit, times the user unit, swapped for quarter and three-quarter
// turns.
std::pair<float, float> page_size(const mupdf::PageGeometry& g);

// The sentences of RenderedPage::notes for one walk of page `number`
// (counted from 1): the work it ran out of, the elements it left out, then
// the errors in its content that a text walk passed over or stopped at.
std::vector<std::string> page_notes(std::uint64_t number, const InterpreterSettings& settings,
                                    const mupdf::CallResult& run);

}  // namespace quarn_render::raster
