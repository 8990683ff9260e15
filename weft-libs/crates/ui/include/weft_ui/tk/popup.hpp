#pragma once
// Popups anchored to a widget: open state in the context's popup memory,
// placed at the anchor by a placement with fallbacks, closed by our rules:
// a completed click (per close behaviour) or Escape closes the deepest open
// popup; the click that opened a popup never closes it.

#include <functional>
#include <optional>
#include <vector>

#include "weft_ui/tk/area.hpp"

namespace weft_ui::tk {

struct Popup {
  Id id;
  Rect anchor = Rect::nothing();
  Placement placement = Placement::below_start();
  std::vector<Placement> fallbacks;
  float gap = 0.0f;
  PopupClose close = PopupClose::CloseOnClick;
  float min_width = 0.0f;
  std::optional<float> max_height;  // of the whole popup, frame included
  StyleModifier style;              // edits a copy of the context style for the popup
  std::optional<Id> parent;         // the popup this one was opened from

  bool is_open(const Context& ctx) const { return ctx.is_popup_open(id); }
  // Whether the popup was shown in the previous pass (its area has a response).
  bool had_response_last_pass(Context& ctx) const;
  // The placement the popup gets this frame: the preferred one, or the first
  // fallback that fits the screen at the popup's last size.
  Placement best(Context& ctx) const;
  // Shows the popup when it is open; none when closed (also when it closed
  // during this frame after being shown).
  std::optional<AreaResponse> show(Context& ctx, const std::function<void(Ui&)>& add);
};

}  // namespace weft_ui::tk
