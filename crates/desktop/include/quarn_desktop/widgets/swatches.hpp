#pragma once
// The named colours a user picks comments and bookmarks by, and the grid of
// round swatches that offers them.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

struct NamedColour {
  std::string_view name;  // English
  std::array<double, 3> rgb;
};

// Yellow, Orange, Red, Pink, Purple, Blue, Light blue, Green, Gray, Black.
std::span<const NamedColour> named_colours();

// The program's colour chooser (colour_chooser.hpp) with
// `current` ringed: the colour chosen in this frame.
std::optional<std::array<double, 3>> swatch_grid(weft_ui::tk::Ui& ui, const std::array<double, 3>& current);

}  // namespace quarn_desktop::widgets
