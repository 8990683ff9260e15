#pragma once
// A plain horizontal slider and one line of painted text: the hotbar's
// popups and the dialogs' and screens' value rows share them.

#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

struct SliderOut {
  bool changed = false;     // the value moved this frame
  bool drag_ended = false;  // a drag of the knob ended this frame
  bool dragging = false;
  tk::Response response;  // the track's, for hover texts
};
// A track `width` points wide over lo..hi bound to `value` (kept in range).
SliderOut slider(tk::Ui& ui, tk::Id id, float& value, float lo, float hi, float width, std::string_view label);

// One row of text of `size` points, allocated in the layout.
tk::Response text_line(tk::Ui& ui, std::string_view text, float size, tk::Color32 colour);

}  // namespace quarn_desktop::widgets
