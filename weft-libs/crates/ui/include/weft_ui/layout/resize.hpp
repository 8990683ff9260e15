#pragma once
// The splitter strip that resizes whatever lies beside it. It reports how far
// the user moved it this frame (pointer drag, arrow keys, accessibility
// steps) and leaves applying the movement to the caller.

#include <optional>
#include <string>
#include <utility>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::layout::resize {

struct Range {
  float value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
};

struct ResizeHandle {
  tk::Rect rect;
  std::string label;
  std::optional<Range> range;
  tk::Id id;
  tk::Color32 hover_color;
  tk::Color32 drag_color;
  tk::Color32 focus_color;
  float grow = 0.0f;  // 0 to 4096
  float step = 8.0f;  // positive and finite
  bool vertical = false;
  bool reversed = false;

  // The response and the movement along the drag axis (0 when none).
  std::pair<tk::Response, float> show(tk::Ui& ui) const;
};

// Gives the widget keyboard focus for the duration of a pointer drag; a
// widget that did not have focus before the drag gives it up at the end.
void drag_focus(tk::Context& ctx, const tk::Response& response);

}  // namespace weft_ui::layout::resize
