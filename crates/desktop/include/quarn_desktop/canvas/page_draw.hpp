#pragma once
// Drawing one page of the document area: culling, registration, the
// current-page contest, shadow, paper, border, the page's textures or what
// stands in for them (a render error, a waiting text), and its render wishes.

#include <cstddef>
#include <optional>
#include <string>

#include "quarn_desktop/canvas/page_frame.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {

struct DocView;

void draw_page(weft_ui::tk::Ui& ui, DocView& view, PageFrame& frame, std::size_t page);

// The pages of the row that holds the view's current page.
std::vector<std::size_t> shown_row(DocView& view, std::size_t page_count);

namespace page_draw {

inline constexpr float kCullMargin = 400.0f;
inline constexpr double kPlaceholderDelay = 6.0;

// The page's rectangle: its layout corner offset by the origin and snapped
// to the device-pixel grid, keeping the layout size.
weft_ui::tk::Rect page_rect(weft_ui::tk::Vec2 origin, weft_ui::tk::Rect layout, float pixels_per_point);

// Whether a page is near enough to the visible rectangle to be drawn.
bool near_visible(weft_ui::tk::Rect page, weft_ui::tk::Rect visible);

// The text a page waiting for its raster shows after `waited` seconds.
std::string placeholder_text(double waited);

// The two lines a page whose rendering failed shows.
std::string error_text(const std::string& reason);

// The page border colour from the theme's border colour: each channel
// × 0.8 + 0.5, clamped and truncated.
weft_ui::tk::Color32 border_colour(weft_ui::tk::Color32 theme_border);

// The theme's colours of a drawn page: its shadow, its border and the
// text of a page still waiting for its raster.
struct PageColours {
  weft_ui::tk::Color32 shadow, border, placeholder;
};
PageColours page_colours(const theme::Tokens& tokens);

// Whether a page's longer side at `scale` needs more than one texture, and
// the reduced scale of its whole-page raster then.
// The visible part of a page as fractions of the drawn (turned) page, back
// in the page's own orientation.
weft_ui::tk::Rect unrotated_fraction(weft_ui::tk::Rect fraction, std::uint16_t rotation);

bool too_large(float longer_side, float scale, std::uint32_t max_texture_side);
float reduced_scale(float longer_side, std::uint32_t max_texture_side);

}  // namespace page_draw

}  // namespace quarn_desktop::canvas
