#pragma once
// Fitting a picture into a box, keeping its aspect ratio.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace quarn_engine::pictures {

// x0, y0, x1, y1.
using Rect = std::array<double, 4>;

// The picture's rectangle centred in the normalised box; the box itself
// when the shapes already agree or a size is not positive, unchanged when a
// coordinate is not finite.
Rect fit_picture(Rect box, double width, double height);

// A picture file's pixel size from its header (PNG, JPEG, GIF, BMP, TIFF),
// turned when a JPEG's EXIF orientation turns it by a quarter; none for an
// unknown format, an unreadable header or a zero size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::span<const std::uint8_t> bytes);

}  // namespace quarn_engine::pictures
