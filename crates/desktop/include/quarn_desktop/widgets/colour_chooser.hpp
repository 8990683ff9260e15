#pragma once
// The one colour chooser of the program, drawn inline wherever a colour is
// picked: ten named swatches, a button for any other colour, and the custom
// colours applied most recently in this window. It stores nothing a caller
// sees: each frame it answers the colour chosen in that frame.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

// Red, green and blue, nominally 0..1.
using Colour = std::array<double, 3>;

// The 8-bit form a colour is painted in: each channel clamped to 0..1,
// scaled to 255 and rounded half away from zero; always opaque.
weft_ui::tk::Color32 paint_colour(const Colour& colour);
// Within 0.02 on every channel.
bool matches(const Colour& a, const Colour& b);

// One round swatch of 22 × 22, ringed in accent blue when selected or hovered.
weft_ui::tk::Response swatch(weft_ui::tk::Ui& ui, const Colour& colour, bool selected, std::string_view name);

// The whole chooser. `current` rings its matching swatches and seeds the
// custom-colour picker. The colour chosen in this frame: a palette colour
// exactly as the palette holds it, a recent colour, or an applied custom
// colour in steps of 1/255.
std::optional<Colour> swatch_grid(weft_ui::tk::Ui& ui, const std::optional<Colour>& current);

// The custom colours applied last in this window, newest first, at most five.
std::vector<Colour> recent_custom_colours(const weft_ui::tk::Context& ctx);
// Puts a colour at the front of the recent list: never a palette colour,
// nothing that is not a finite number, clamped to 0..1, once.
void remember_custom_colour(weft_ui::tk::Context& ctx, const Colour& colour);

// "No fill" above the grid. Outer none: nothing chosen this frame; inner
// none: no fill.
std::optional<std::optional<Colour>> fill_picker(weft_ui::tk::Ui& ui, const std::optional<Colour>& current);

}  // namespace quarn_desktop::widgets
