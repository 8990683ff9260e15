#pragma once
// SVG rasterising through librsvg, used by the image loader.

#include <optional>
#include <string_view>

#include "weft_ui/tk/image.hpp"

namespace weft_ui::tk {

// Renders the document scaled into `width` × `height` pixels (straight RGBA).
// None when the bytes are not a readable SVG or the size is not positive.
std::optional<ColorImage> rasterize_svg(std::string_view svg, int width, int height);

}  // namespace weft_ui::tk
