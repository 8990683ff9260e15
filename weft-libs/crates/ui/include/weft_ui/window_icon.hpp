#pragma once
// The icon the window system shows for the program's windows (title bar,
// task switcher). A program sets it once, before its window opens; every
// Window::open after that gives its window this icon.

#include <optional>

#include "weft_ui/tk/image.hpp"

namespace weft_ui::shell {

// Straight RGBA pixels; none (or an image with a zero side) leaves windows
// with the window system's default icon.
void set_window_icon(std::optional<tk::ColorImage> icon);

}  // namespace weft_ui::shell
