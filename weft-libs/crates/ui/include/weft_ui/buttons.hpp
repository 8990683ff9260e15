#pragma once
// The look of icon buttons per state.

#include <optional>

#include "weft_ui/tk/style.hpp"

namespace weft_ui::buttons {

struct IconButtonStyle {
  std::optional<tk::WidgetVisuals> selected;
  tk::WidgetVisuals idle;
  tk::WidgetVisuals hovered;
  tk::WidgetVisuals pressed;

  // `state`: 0 idle, 1 hovered, 2 pressed (anything above 2 reads as pressed).
  tk::WidgetVisuals visuals(bool is_pressed, int state, bool is_selected) const {
    if (is_pressed) return pressed;
    if (selected && is_selected) return *selected;
    switch (state) {
      case 0: return idle;
      case 1: return hovered;
      default: return pressed;
    }
  }
};

}  // namespace weft_ui::buttons
