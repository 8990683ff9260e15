#pragma once
// Sizes of comments worked out from their text: a text box grows to the
// lines typed into it, laid out along the page as the user sees it.

#include <string_view>

#include "quarn_render/inspect/model.hpp"

#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tools::comments::geometry {

// The widest a text box grows to fit its text.
inline constexpr double kTextBoxMaxWidth = 300;

// The rectangle (user space) of a text box sized to `text` in Helvetica at
// `font_size`: at least `min_width` and at most 300 wide, one line height
// (1.2 × size) per wrapped line. `anchor` is the corner that is top-left on
// screen for a page shown turned by `rotation` (0, 90, 180 or 270).
quarn_geom::Rect sized_text_box_rect(quarn_geom::Point anchor, std::string_view text, double font_size,
                                     int rotation, double min_width);

// A text box drawn as a box: `size` (view units) grown in height to fit
// the wrapped text when the page has room, kept on the page, laid out from
// `anchor` (top-left as seen) along the page's rotated axes.
quarn_geom::Rect drawn_text_box_rect(const quarn_render::inspect::model::PageInfo& page, quarn_geom::Point anchor,
                                     double width, double height, std::string_view text, double font_size,
                                     double border_width);

// A box dragged on screen as the page sees it: the screen point of its
// corner with the smaller page x and y, and its size in page points.
struct ScreenBox {
  quarn_geom::Point corner;
  double width = 0;
  double height = 0;
};
// `screen` is the page's rectangle on screen, (w, h) its size before
// rotation and `rotation` how it is turned there.
ScreenBox drawn_box(weft_ui::tk::Rect screen, double w, double h, int rotation, weft_ui::tk::Vec2 start,
                    weft_ui::tk::Vec2 end);

}  // namespace quarn_desktop::tools::comments::geometry
