#pragma once
// Placing Fill & Sign content at a point of a page shown at any rotation,
// so that it reads upright on screen. Points are PDF user space; rotations
// are the page's /Rotate (0, 90, 180, 270; anything else counts as 0).
// Nothing here fails: what can't be placed is none, and nothing is placed.

#include <optional>
#include <string_view>

#include "quarn_annot/create.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_engine::fill_sign {

// The box whose top-left corner, as the user sees the page, is the point;
// a negative width or height extends it the other way.
std::optional<quarn_geom::Rect> text_box_at(int rotation, quarn_geom::Point point, double width, double height);

// The typed name drawn in the handwriting script as ink strokes, `height`
// points tall, starting at the point (the middle of its starting edge as
// the user sees it); none when there is nothing to draw.
std::optional<quarn_annot::types::Shape> typed_signature_shape(quarn_geom::Point point, std::string_view text,
                                                               double height, int rotation);

}  // namespace quarn_engine::fill_sign
