#pragma once
// Icons by their icon-set names ("file-text", "chevron-left", …), painted
// tinted into a rectangle, and the square icon button every bar uses.

#include <optional>
#include <string_view>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets::icons {

namespace tk = weft_ui::tk;

// Draws `name` into a square of `size` points centred in `rect`; allocates
// nothing in the layout.
void paint(tk::Ui& ui, tk::Rect rect, std::string_view name, float size, tk::Color32 tint);
// A square button `size` points wide showing `name`; the tooltip is attached
// when given.
tk::Response button(tk::Ui& ui, std::string_view name, float size, bool marked,
                    std::optional<std::string_view> tooltip = std::nullopt);

}  // namespace quarn_desktop::widgets::icons
