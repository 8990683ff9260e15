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
  std::array<float, 3> rgb;
};

// Yellow, Orange, Red, Pink, Purple, Blue, Light blue, Green, Gray, Black.
std::span<const NamedColour> named_colours();

// Whether two colours are the same to the eye: within 0.02 in each channel.
bool same_colour(const std::array<double, 3>& a, const std::array<double, 3>& b);

// Five swatches a row, the one matching `current` ringed; the colour of the
// swatch clicked in this frame.
std::optional<std::array<double, 3>> swatch_grid(weft_ui::tk::Ui& ui, const std::array<double, 3>& current);

}  // namespace quarn_desktop::widgets
