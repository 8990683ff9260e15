#pragma once
// The square buttons of the tools' quick bars and the popups they open: a
// 32-point button, the popup anchored beside it, a heading inside it, and
// the border colour button made of them, which the comment tools' bars,
// Fill & Sign's text bar and the comment properties dialog share. No button
// stores anything: each answers what the user chose in this frame and the
// caller keeps it.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

// The side of a square button, in points.
inline constexpr float kSquareButton = 32.0f;

// A stored colour as the colour chooser takes it, and back.
Colour chooser_colour(const prefs::Color& c);
prefs::Color stored_colour(const Colour& c);

// A popup of a button's controls: anchored to the button, to the right with
// the top edges aligned where it fits, closed by a click outside.
weft_ui::tk::Popup button_popup(const weft_ui::tk::Response& button, std::string_view salt, float min_width = 0);
// A semibold 12-point heading, announced as a label.
void popup_heading(weft_ui::tk::Ui& ui, std::string_view text);
// A square button sensing clicks, named for accessibility and hover.
weft_ui::tk::Response square_button(weft_ui::tk::Ui& ui, std::string_view salt, const std::string& label);

// The border colour button showing `current`, or `swatch` without one: the
// new border colour (a colour, or none to follow the text colour) when the
// user changed it.
std::optional<std::optional<prefs::Color>> border_colour_button(weft_ui::tk::Ui& ui,
                                                                const std::optional<prefs::Color>& current,
                                                                prefs::Color& swatch);

}  // namespace quarn_desktop::widgets
