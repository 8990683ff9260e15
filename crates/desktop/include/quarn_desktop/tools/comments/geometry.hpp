#pragma once
// Sizes of comments worked out from their text: a text box grows to the
// lines typed into it, laid out along the page as the user sees it.

#include <string_view>

#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_desktop::tools::comments::geometry {

// The widest a text box grows to fit its text.
inline constexpr double kTextBoxMaxWidth = 300;

// The rectangle (user space) of a text box sized to `text` in Helvetica at
// `font_size`: at least `min_width` and at most 300 wide, one line height
// (1.2 × size) per wrapped line. `anchor` is the corner that is top-left on
// screen for a page shown turned by `rotation` (0, 90, 180 or 270).
quarn_geom::Rect sized_text_box_rect(quarn_geom::Point anchor, std::string_view text, double font_size,
                                     int rotation, double min_width);

}  // namespace quarn_desktop::tools::comments::geometry
