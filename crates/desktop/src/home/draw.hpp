#pragma once
// Small drawing pieces the home screen's parts share: fonts by family with
// a fallback, single-line text, announced labels, tooltips and header rows.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::home::draw {

namespace tk = weft_ui::tk;

inline constexpr float kNoLimit = std::numeric_limits<float>::infinity();
// The fixed red of file icons, not a theme colour.
inline constexpr tk::Color32 kFileRed = tk::Color32::rgb(224, 62, 62);

inline tk::Rect centred(tk::Vec2 centre, tk::Vec2 size) {
  return tk::Rect::from_min_size({centre.x - size.x / 2, centre.y - size.y / 2}, size);
}

// The font of the named family ("semibold", "medium"), or the proportional
// family when the context has no such family.
tk::FontId font(const tk::Context& ctx, float size, std::string_view family = {});
// The toolkit's body text, for texts whose size the page does not set.
inline tk::FontId body(const tk::Ui& ui) { return tk::FontId::proportional(ui.style().body_size); }
// One row of text, cut with "…" beyond `max_width`.
std::shared_ptr<const tk::Galley> line(const tk::Context& ctx, std::string_view text, const tk::FontId& font,
                                       tk::Color32 colour, float max_width = kNoLimit);
// A line of text at the cursor, announced as a label.
tk::Response label(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour);
// Role and label of a widget's accessibility node.
void announce(tk::Ui& ui, const tk::Response& response, tk::Role role, std::string label);
// Once the pointer has rested on the widget: the shared hover text.
void tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text);
// While the widget is hovered: the pointing hand.
void hand(tk::Ui& ui, const tk::Response& response);

// A heading row the width of the region: the heading at the start and,
// when `button` is given (icon, label), a 30-point ghost button at the far
// end. Returns the button's response.
struct HeaderButton {
  std::string_view icon;
  std::string label;  // translated
};
std::optional<tk::Response> header_row(tk::Ui& ui, std::string_view id, std::string_view heading, float size,
                                       const theme::Tokens& tokens, std::optional<HeaderButton> button);

}  // namespace quarn_desktop::home::draw
