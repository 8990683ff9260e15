#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarn_render/pixels.hpp"

namespace quarn_automation::png {
// The page raster as an RGBA PNG (alpha un-premultiplied), or the reason it
// could not be encoded.
std::expected<std::vector<std::uint8_t>, std::string> encode(const quarn_render::pixels::Pixels& pixels);
}  // namespace quarn_automation::png
