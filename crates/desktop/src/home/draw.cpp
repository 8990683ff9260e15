/*
 * Small drawing helpers shared by the home view, covering fonts, single-line text, accessibility
 * labels, pointer cues and a heading row with an optional button. Text is laid out by line into a
 * galley first, so that callers can measure it before placing and painting it. The heading row
 * also keeps its button's width in the context's memory from one frame to the next.
 */
#include "draw.hpp"

#include <algorithm>

#include "quarn_desktop/widgets/buttons.hpp"
#include "weft_ui/tk/context.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::home::draw {

// An empty family, or one the context has not loaded, falls back to the proportional font at the
// same size.
tk::FontId font(const tk::Context& ctx, float size, std::string_view family) {
  if (family.empty()) return tk::FontId::proportional(size);
  tk::FontFamily named = tk::FontFamily::named(std::string(family));
  if (!ctx.fonts().has_family(named)) return tk::FontId::proportional(size);
  return {size, named};
}

// The width is clamped at zero because callers subtract margins from it, and the difference can go
// negative on a narrow layout.
std::shared_ptr<const tk::Galley> line(const tk::Context& ctx, std::string_view text, const tk::FontId& font,
                                       tk::Color32 colour, float max_width) {
  tk::TextFormat format;
  format.font = font;
  format.color = colour;
  return ctx.fonts().layout(tk::LayoutJob::single_row(text, format, std::max(0.0f, max_width)));
}

// The layout has to come before the allocation, since the galley's size decides how much space is
// taken.
tk::Response label(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour) {
  auto galley = line(ui.ctx(), text, font, colour, ui.available_size().x);
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
  ui.painter().galley(r.rect.min, *galley);
  announce(ui, r, tk::Role::Label, std::string(text));
  return r;
}

void announce(tk::Ui& ui, const tk::Response& response, tk::Role role, std::string label) {
  tk::AccessNode& node = ui.ctx().access().node(response.id);
  node.role = role;
  node.label = std::move(label);
}

void tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text) {
  widgets::hover_text(ui, response, text);
}

void hand(tk::Ui& ui, const tk::Response& response) {
  if (response.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
}

std::optional<tk::Response> header_row(tk::Ui& ui, std::string_view id, std::string_view heading, float size,
                                       const theme::Tokens& tokens, std::optional<HeaderButton> button) {
  // With a button the row is at least 30 high, the height the button is drawn at.
  const float height = std::max(ui.spacing().interact_size.y, button ? 30.0f : 0.0f);
  tk::Rect row = ui.allocate_space({ui.available_size().x, height});
  // A right-to-left layout starts the row at its right edge.
  const bool mirrored = ui.style().mirrored;
  auto galley = line(ui.ctx(), heading, font(ui.ctx(), size, "semibold"), tokens.text);
  const tk::Vec2 at{mirrored ? row.max.x - galley->size().x : row.min.x, row.center().y - galley->size().y / 2};
  ui.painter().galley(at, *galley);
  tk::Response title =
      ui.interact(tk::Rect::from_min_size(at, galley->size()), ui.make_id(id).with("heading"), tk::Sense::hover());
  announce(ui, title, tk::Role::Label, std::string(heading));
  if (!button) return std::nullopt;
  // The button's width is known once drawn: the last frame's places it.
  const tk::Id width_id = ui.make_id(id).with("button-width");
  // The first frame has no stored width and assumes 120. If the button then measures 96, that is
  // stored, and the next frame starts it 96 from the right edge instead of 120.
  const float width = ui.ctx().memory().read<float>(width_id).value_or(120.0f);
  const float start = mirrored ? row.min.x : row.max.x - width;
  tk::Ui end = ui.child_with_id(tk::Rect::from_min_max({start, row.center().y - 15.0f},
                                                       {start + width, row.center().y + 15.0f}),
                                ui.make_id(id).with("end"));
  tk::Response r = widgets::ghost_button_sized(end, button->icon, button->label, 30.0f);
  ui.ctx().memory().insert(width_id, r.rect.width());
  // Asks for another frame only when the guess was off, so repainting stops once the width is
  // stable.
  if (r.rect.width() != width) ui.ctx().request_repaint();
  return r;
}

}  // namespace quarn_desktop::home::draw
