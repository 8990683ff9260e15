#pragma once
// Sizes of comments worked out from their text: a text box grows to the
// lines typed into it, laid out along the page as the user sees it.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_render/inspect/model.hpp"

#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tools::comments::geometry {

// The widest a text box grows to fit its text.
inline constexpr double kTextBoxMaxWidth = 300;

// The rectangle (user space) of a text box sized to `text` as its appearance
// measures it (Helvetica, or the built-in face for letters outside WinAnsi) at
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

// Whether the comment follows a new rectangle: drawings, stamps,
// rectangles, ovals and text boxes other than callouts.
bool resizable(const quarn_render::inspect::model::Annotation& record);
// Whether resizing the comment keeps its proportions: a signature drawn in
// ink, which stretched would no longer look like the hand that made it.
bool keeps_aspect(const quarn_render::inspect::model::Annotation& record);
// Whether the comment's vertices can be dragged: unlocked lines, polygons
// and polylines with vertices, measurements left out.
bool reshapable(const quarn_render::inspect::model::Annotation& record);

// The points with point `index` moved to `to`; with `straight` snapped
// level or plumb with its neighbour (the one before, or the second for the
// first). An index outside the list changes nothing.
std::vector<quarn_geom::Point> reshaped(std::span<const quarn_geom::Point> points, std::size_t index,
                                        quarn_geom::Point to, bool straight);

// The index of the first screen point within 7 units of `pointer`.
std::optional<std::size_t> point_handle(std::span<const weft_ui::tk::Vec2> points, weft_ui::tk::Vec2 pointer);

using Dirs = state::HandleDirs;
// The handle of the screen rectangle under the pointer: its four corners
// and four edge middles, each reaching 7 units, tried clockwise from the
// top-left corner.
std::optional<Dirs> handle_at(weft_ui::tk::Rect rect, weft_ui::tk::Vec2 pointer);
// Where each of the eight handles sits.
weft_ui::tk::Vec2 handle_point(weft_ui::tk::Rect rect, Dirs dirs);

// A rectangle dragged by a resize handle (the resize gesture's own).
using state::Resized;
using state::resized;

}  // namespace quarn_desktop::tools::comments::geometry
