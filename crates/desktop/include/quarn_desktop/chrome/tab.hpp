#pragma once
// One tab of the document tab strip (a document tab or the combine tab):
// background, icon, label, the unsaved dot or close button, focus ring,
// tooltip and accessibility, and the strip's small scroll arrows. A tab
// keeps nothing between frames; its hover and press amounts live in the
// shared press feedback.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::chrome {

namespace tk = weft_ui::tk;

// The longest label a tab shows in characters, and what every tab adds
// around its label: 28 before it (margin, icon, gap), 36 after it (gap,
// close button, margin).
inline constexpr std::size_t kTabNameChars = 28;
inline constexpr float kTabChrome = 64.0f;
inline constexpr float kTabLabelSize = 13.0f;

// The parameters of one tab; the caller owns every text for the frame.
struct TabSpec {
  std::optional<float> width_cap;
  tk::Id id;
  const theme::Tokens& tokens;
  std::string_view icon;
  std::string_view label;
  std::optional<std::string_view> second_line;
  std::size_t close_value = 0;
  float min_height = 30.0f;
  bool unsaved = false;
  bool active = false;
  bool draggable = false;
};

// The label cut to at most 28 characters (Unicode scalar values): the first
// 27 and "…" when it is longer.
std::string tab_name(std::string_view label);

// The width a tab wants: its shortened label on one line in the 13-point
// proportional font, plus 64.
float tab_natural_width(const tk::Context& ctx, const theme::Tokens& tokens, std::string_view label);

// What a tab paints for `label` within `cap`: the shortened label, or the
// longest prefix of it that fits in cap − 64 followed by "…" ("…" alone when
// nothing fits).
std::string tab_shown_text(const tk::Context& ctx, std::string_view label, std::optional<float> cap);

// Draws the tab into the ui's current row. `close_slot` becomes `spec`'s
// close value when its close button is used this frame; a click there never
// selects the tab.
tk::Response tab(tk::Ui& ui, const TabSpec& spec, std::optional<std::size_t>& close_slot);

// A 24-point icon button in a scope of its own, faded and inert when not
// enabled; true when clicked or activated from the keyboard.
bool arrow(tk::Ui& ui, std::string_view icon, bool enabled, std::string_view tooltip);

// Shows `text` as the hovered widget's tooltip and records it as the
// widget's accessible description.
void tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text);

}  // namespace quarn_desktop::chrome
