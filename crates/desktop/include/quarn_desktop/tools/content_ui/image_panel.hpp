#pragma once
// The Edit panel's controls for a selected added picture: turn it a quarter
// either way, flip it, trim its sides by a percentage, or put another image
// file in its place. A change is handed back as the picture's complete new
// settings, which the panel turns into one "Edit content" step; a
// replacement is only asked for, since picking the file is the
// application's.

#include <array>
#include <optional>
#include <variant>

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

// What the panel asks for: the picture with new settings, or another image
// file in its place (same box, crop, turns and flips).
struct ReplacePicture {
  bool operator==(const ReplacePicture&) const = default;
};
using ImageAction = std::variant<AddedImage, ReplacePicture>;

// The picture buttons, the heading and the crop row; what was asked when a
// button was clicked or a crop value committed.
std::optional<ImageAction> picture_panel(weft_ui::tk::Ui& ui, const AddedImage& image);

}  // namespace quarn_desktop::tools::content_ui
