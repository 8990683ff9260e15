#pragma once
// The Edit panel's controls for a selected added picture: turn it a quarter
// either way, flip it, and trim its sides by a percentage. A change is
// handed back as the picture's complete new settings, which the panel turns
// into one "Edit content" step.

#include <array>
#include <optional>

#include "quarn_edit/added/types.hpp"

namespace weft_ui::tk {
class Ui;
}

namespace quarn_desktop::tools::content_ui {

using quarn_edit::added::types::AddedImage;

// The most of a picture's width or height the crop may trim, in per cent.
inline constexpr double kCropLimit = 95.0;

// A quarter turn, counter-clockwise or not, about the rectangle's centre:
// its half-width and half-height swap.
AddedImage turned(const AddedImage& image, bool counterclockwise);

// The largest trim one side may have, given the opposite side's.
double crop_room(double opposite_percent);

// The picture buttons, the heading and the crop row; the picture's new
// settings when a button was clicked or a crop value committed.
std::optional<AddedImage> picture_panel(weft_ui::tk::Ui& ui, const AddedImage& image);

}  // namespace quarn_desktop::tools::content_ui
