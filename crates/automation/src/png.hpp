#pragma once
#include <cstdint>
#include <vector>

#include "quarn_render/pixels.hpp"

namespace quarn_automation::png {
// The page raster as an RGBA PNG (alpha un-premultiplied).
std::vector<std::uint8_t> encode(const quarn_render::pixels::Pixels& pixels);
}  // namespace quarn_automation::png
