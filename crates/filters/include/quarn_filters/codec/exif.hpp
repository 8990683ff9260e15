#pragma once
// The EXIF orientation of a picture, read from its TIFF-structured EXIF
// block, and turning decoded samples upright by it. The JPEG and PNG
// adapters hand the block's orientation out with their headers.

#include <cstdint>
#include <optional>
#include <span>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::codec::exif {

// The Orientation tag (1 to 8) of the first image directory of an EXIF
// block (TIFF byte order mark first; a leading "Exif\0\0" is skipped). None
// when the block is damaged, holds no such tag or names another value.
std::optional<int> orientation(std::span<const std::uint8_t> block);

// The samples as the orientation says they are meant to be seen: 2 to 8
// mirror and turn (5 to 8 exchange width and height), anything else copies.
// NoMemory when the copy cannot be had within `limit` bytes.
std::optional<Pixels> upright(const Pixels& in, int orientation, std::uint64_t limit);

}  // namespace quarn_filters::codec::exif
