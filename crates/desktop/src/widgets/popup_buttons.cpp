/*
 * Builds square buttons, the popups beside them and the border colour button that joins the two.
 * That button draws itself, toggles a popup whose identity derives from its own, and runs the
 * popup's content in the same call, so a choice is answered in the frame it is made. Whether the
 * popup is open is kept by the context.
 */
#include "widgets/popup_buttons.hpp"

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/shapes.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

Colour chooser_colour(const prefs::Color& c) { return {c[0], c[1], c[2]}; }
// Narrowing to float shifts a channel far less than the 0.02 that matches() allows, so a stored
// colour still gets the ring on its swatch.
prefs::Color stored_colour(const Colour& c) {
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

tk::Popup button_popup(const tk::Response& button, std::string_view salt, float min_width) {
  tk::Popup p;
  // Two popups of one button need different salts to stay apart.
  p.id = button.id.with(salt);
  p.anchor = button.rect;
  p.placement = tk::Placement::right_start();
  p.fallbacks = {tk::Placement::left_start(), tk::Placement::below_start(), tk::Placement::above_start()};
  p.close = tk::PopupClose::CloseOnClickOutside;
  p.min_width = min_width;
  return p;
}

void popup_heading(tk::Ui& ui, std::string_view text) {
  const tk::FontId font = family_font(ui.ctx(), 12, "semibold");
  auto g = ui.ctx().fonts().layout_simple(std::string(text), font, theme::Tokens::get(ui.ctx()).text);
  const tk::Rect r = ui.allocate_space(g->size());
  ui.painter().galley(r.min, *g);
  tk::AccessNode& node = ui.ctx().access().node(ui.make_id("heading").with(text));
  // The heading has only allocated space and no response, so its node gets an identity made from
  // the text and its bounds by hand.
  node.role = tk::Role::Label;
  node.label = std::string(text);
  node.bounds = r;
}

// Paints nothing on the square: the caller draws its sign over the response's rectangle.
tk::Response square_button(tk::Ui& ui, std::string_view salt, const std::string& label) {
  const tk::Response r = ui.allocate_exact({kSquareButton, kSquareButton}, tk::Sense::clicks(), ui.make_id(salt));
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = label;
  hover_text(ui, r, label);
  return r;
}

// An empty outer optional means no change in this frame; an outer value holding nothing means the
// border follows the text colour.
std::optional<std::optional<prefs::Color>> border_colour_button(tk::Ui& ui, const std::optional<prefs::Color>& current,
                                                                prefs::Color& swatch) {
  const std::string label = i18n::t("Border colour");
  const tk::Response r = square_button(ui, "comment-border-colour", label);
  const tk::Vec2 c = r.rect.center();
  const prefs::Color shown = current.value_or(swatch);
  tk::shapes::rect_stroke_inside(ui.painter(), tk::Rect::from_min_max({c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}),
                                 1.0f, {3.0f, paint_colour(chooser_colour(shown))});
  if (r.hovered) ui.painter().rect_stroke(r.rect.shrink(2.5f), 4.0f, {1.0f, tk::Color32::premultiplied(0, 0, 0, 40)});
  tk::Context& ctx = ui.ctx();
  tk::Popup popup = button_popup(r, "popup");
  // Toggled before the popup is shown, so that a click takes effect in the same frame.
  if (r.clicked) ctx.toggle_popup(popup.id);
  std::optional<std::optional<prefs::Color>> chosen;
  popup.show(ctx, [&](tk::Ui& body) {
    popup_heading(body, label);
    if (body.selectable(!current, i18n::t("Same as text")).clicked) chosen = std::optional<prefs::Color>{};
    std::optional<Colour> cur;
    if (current) cur = chooser_colour(*current);
    if (auto picked = swatch_grid(body, cur)) chosen = std::optional<prefs::Color>{stored_colour(*picked)};
  });
  // Closes only on a choice. Opening the picker or editing its channels leaves the popup up, since
  // swatch_grid answers nothing until a swatch or Apply is clicked.
  if (chosen) ctx.close_popup(popup.id);
  return chosen;
}

}  // namespace quarn_desktop::widgets
