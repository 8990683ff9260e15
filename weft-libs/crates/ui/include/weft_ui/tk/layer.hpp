#pragma once
// Layers: the stacking of painted areas. Within an order, the layer raised
// most recently lies on top.

#include <cstdint>

#include "weft_ui/tk/id.hpp"

namespace weft_ui::tk {

enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
  Order order = Order::Background;
  Id id;
  friend constexpr bool operator==(LayerId, LayerId) = default;
  static LayerId background() { return {Order::Background, Id::from("background")}; }
};

// A sense of what a widget reacts to.
struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;
  // A drag with the secondary button drags it too (a drag-sensing widget
  // only); a secondary release that ends such a drag is no click.
  bool secondary_drag = false;
  static constexpr Sense hover() { return {}; }
  static constexpr Sense clicks() { return {.click = true, .focusable = true}; }
  static constexpr Sense drags() { return {.drag = true, .focusable = true}; }
  static constexpr Sense click_and_drag() { return {.click = true, .drag = true, .focusable = true}; }
  static constexpr Sense focus_only() { return {.focusable = true}; }
};

enum class CursorIcon : std::uint8_t {
  Default,
  PointingHand,
  Grab,
  Grabbing,
  ResizeHorizontal,
  ResizeVertical,
  ResizeNwSe,
  ResizeNeSw,
  Text,
  Move,       // four-way arrow: something can be dragged anywhere
  Crosshair,  // precise placement
  NotAllowed,  // a circle with a slash: this does not take the pointer's action
};

}  // namespace weft_ui::tk
