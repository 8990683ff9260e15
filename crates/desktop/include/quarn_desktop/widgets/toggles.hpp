#pragma once
// Themed radio buttons and check boxes: an unchecked box stands out from a
// white panel in the light theme, and every state has an outline.

#include <optional>
#include <string_view>

#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

enum class ToggleKind : std::uint8_t { Radio, Check };

struct Toggle {
  ToggleKind kind = ToggleKind::Check;
  bool checked = false;
  std::string_view label;
  // The label as drawn, when it is richer than plain text (search
  // highlights); `label` still names it for accessibility.
  const tk::LayoutJob* job = nullptr;
};

// Draws the radio button or check box in a scope whose widget visuals are
// themed; `radius` replaces the corner radius of every widget state.
tk::Response toggle(tk::Ui& ui, const Toggle& widget, std::optional<float> radius = std::nullopt);
// A check box bound to `value`, flipped (and the response marked changed) on a click.
tk::Response toggle(tk::Ui& ui, bool& value, std::string_view label);

// A radio button standing for `value`: clicking it sets `current` to it and
// marks the response changed (a click on the value already chosen changes
// nothing).
template <typename T>
tk::Response radio_value(tk::Ui& ui, T& current, const T& value, std::string_view label) {
  const bool checked = current == value;
  tk::Response r = toggle(ui, {ToggleKind::Radio, checked, label});
  if (r.clicked && !checked) {
    current = value;
    r.mark_changed();
  }
  return r;
}

}  // namespace quarn_desktop::widgets
