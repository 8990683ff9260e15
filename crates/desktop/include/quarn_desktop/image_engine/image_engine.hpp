#pragma once
// Geometry for editing a placed image on the page: dragging one of the
// eight handles of its frame to resize it (freely or keeping proportions),
// dragging a handle of the crop frame, and the rule-of-thirds guides drawn
// while cropping. Rectangles are screen points (y downwards). Nothing here
// keeps state or fails: input that can't be used comes back unchanged.

#include <cstdint>
#include <utility>

#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::image_engine {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

enum class Handle : std::uint8_t { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// The smallest side a resize or crop leaves on screen, in points.
inline constexpr float kMinSide = 10.0f;

// Moves the edges `handle` names by `delta`, each side kept at least
// kMinSide long with its opposite edge fixed.
Rect apply_resize(Rect rect, Handle handle, Vec2 delta);

// As apply_resize for the side handles; a corner scales the frame about
// the opposite corner by the larger of its two relative movements.
Rect apply_resize_proportional(Rect rect, Handle handle, Vec2 delta);

// `screen` is where the visible part is drawn, `crop` that part as
// fractions of the whole image (0..1 across and down). Moves the crop edges
// the handle names, keeping the image's scale and the opposite screen edge.
std::pair<Rect, Rect> apply_crop(Rect screen, Rect crop, Handle handle, Vec2 delta);

// Two vertical and two horizontal lines at the thirds of `rect`.
void draw_rule_of_thirds(const weft_ui::tk::Painter& painter, Rect rect);

}  // namespace quarn_desktop::image_engine
