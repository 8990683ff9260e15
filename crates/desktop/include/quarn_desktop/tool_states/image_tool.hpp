#pragma once
// The image tool's state in one document view: the gesture in progress,
// the result shown until the page is drawn again, and the crop being made.
// Which image is selected (and whether it is being cropped) is the view's
// image selection; this is everything else the tool remembers between
// frames.

#include <array>
#include <cstdint>

#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tool_states::image {

inline constexpr std::uint8_t kDragMove = 8;
inline constexpr std::uint8_t kDragRotate = 10;
inline constexpr std::uint8_t kNoDrag = 255;

struct ImageToolState {
  // 0..7 resizing by that handle, kDragMove, kDragRotate or kNoDrag.
  std::uint8_t drag = kNoDrag;
  weft_ui::tk::Vec2 press;
  weft_ui::tk::Rect start_rect = weft_ui::tk::Rect::nothing();
  std::array<double, 6> start_matrix{1, 0, 0, 1, 0, 0};
  bool rotating = false;

  // The last upright move or resize, as fractions of the page view, shown
  // until the page's raster has caught up with it.
  bool preview = false;
  weft_ui::tk::Rect preview_old = weft_ui::tk::Rect::nothing();
  weft_ui::tk::Rect preview_new = weft_ui::tk::Rect::nothing();

  // The crop rectangle in user space, and its drag: the crop handle (0..7,
  // 8 moves the whole rectangle), the press and the rectangle at the press.
  std::array<double, 4> crop{};
  bool crop_dragging = false;
  std::uint8_t crop_handle = 0;
  weft_ui::tk::Vec2 crop_press;
  std::array<double, 4> crop_start{};

  // Ends the gesture under way without applying it.
  void cancel_drag() {
    drag = kNoDrag;
    rotating = false;
    crop_dragging = false;
  }
};

}  // namespace quarn_desktop::tool_states::image
