#pragma once
// The colour-editing button: a swatch of the colour with its hex text that
// opens a popup of red, green and blue number fields (0–255). Colours are
// opaque; only the three channels are edited.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::colour_edit {

using Rgb = std::array<std::uint8_t, 3>;

// "#1B63E0".
std::string hex(const Rgb& rgb);

// The three channel fields alone, inline at the UI's cursor; true in the
// frame a channel was changed.
bool channels(tk::Ui& ui, tk::Id id, Rgb& rgb);

// The button at the UI's cursor; true in the frame a channel was changed.
// `labelled_by` names the widget that labels it for accessibility.
bool button(tk::Ui& ui, tk::Id id, Rgb& rgb, std::optional<tk::Id> labelled_by = std::nullopt);

}  // namespace weft_ui::colour_edit
