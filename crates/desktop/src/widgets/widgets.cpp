// Plain stand-ins of the shared widgets until their themed forms exist.
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"

namespace quarn_desktop::widgets {

// Font, colour and truncation are ignored; the text gets the ui's own label style.
tk::Response wrapped_text(tk::Ui& ui, std::string_view text, const tk::FontId&, tk::Color32, bool) {
  return ui.label(text);
}

// Only the font's size counts here, not its family.
float text_width(const tk::Context& ctx, std::string_view text, const tk::FontId& font) {
  return ctx.text_size(text, font.size).x;
}

void paint_left(tk::Ui& ui, tk::Vec2 at, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                float) {
  // `at.y` is the middle of the row, so text of size 12 at y 100 starts at 94. The width limit is
  // ignored and long text is not cut.
  ui.painter().text({at.x, at.y - font.size / 2}, text, font.size, colour);
}

void row_text(tk::Ui& ui, float x, float y, std::string_view text, const tk::FontId& font, tk::Color32 colour,
              float max_width) {
  paint_left(ui, {x, y}, text, font, colour, max_width);
}

void section_title(tk::Ui& ui, std::string_view title) { ui.label(title); }

bool typing_into(const tk::Response& response) { return response.has_focus; }

// The first string and the size are dropped; only the label reaches the button.
tk::Response ghost_button_sized(tk::Ui& ui, std::string_view, std::string_view label, float) {
  return ui.button(label);
}

tk::Response pill_button_marked(tk::Ui& ui, std::string_view label, bool marked, bool) {
  return ui.selectable(marked, label);
}

tk::Response icon_pill(tk::Ui& ui, std::string_view, std::string_view label, bool active) {
  return ui.selectable(active, label);
}

namespace icons {

// Draws nothing, so a caller's rectangle stays blank.
void paint(tk::Ui&, tk::Rect, std::string_view, float, tk::Color32) {}

tk::Response button(tk::Ui& ui, std::string_view name, float, bool marked, std::optional<std::string_view>) {
  // The name stands as text where a picture would be, and the optional string is ignored.
  return ui.selectable(marked, name);
}

}  // namespace icons

}  // namespace quarn_desktop::widgets
