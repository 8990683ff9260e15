/*
 * Draws check boxes and radio buttons with their labels. The first overload lays out, paints and
 * reports the state it is given but never changes it, so its caller must act on the click; the
 * second wraps it for a plain bool and flips the value itself. Both return the toolkit's response.
 */
#include "quarn_desktop/widgets/toggles.hpp"

#include <string>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::widgets {

namespace {

constexpr float kBox = 16.0f;
constexpr float kGap = 6.0f;

// A fully transparent outline counts as none, just like one without width.
bool no_outline(const tk::Stroke& s) { return s.width <= 0.0f || s.color.a == 0; }

}  // namespace

tk::Response toggle(tk::Ui& ui, const Toggle& widget, std::optional<float> radius) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  // A copy, so the adjustments below last for this one toggle and leave the ui's visuals as they
  // were.
  tk::Widgets w = ui.visuals().widgets;
  if (radius)
    for (tk::WidgetVisuals* v : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open})
      v->rounding = *radius;
  // Replaces only the field's own fill; any other fill set in the visuals is kept.
  if (t.kind == theme::ThemeKind::Light && w.inactive.bg_fill == t.field) w.inactive.bg_fill = t.hover;
  if (no_outline(w.inactive.bg_stroke)) w.inactive.bg_stroke = {1.0f, t.border};
  if (no_outline(w.hovered.bg_stroke)) w.hovered.bg_stroke = {1.0f, t.text_muted};

  const tk::FontId font = tk::FontId::proportional(ui.style().body_size);
  auto galley = widget.job != nullptr ? ui.ctx().fonts().layout(*widget.job)
                                      : ui.ctx().fonts().layout_simple(widget.label, font, t.text);
  const float height = std::max(kBox, galley->size().y);
  tk::Response r = ui.allocate_exact({kBox + kGap + galley->size().x, height}, tk::Sense::clicks());
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = widget.kind == ToggleKind::Radio ? tk::Role::RadioButton : tk::Role::CheckBox;
  node.label = std::string(widget.label);
  node.toggled = widget.checked;

  // A press wins over hovering, as the pointer is usually over the box in both cases.
  const tk::WidgetVisuals& v = r.is_pointer_down_on ? w.active : r.hovered ? w.hovered : w.inactive;
  tk::Painter painter = ui.painter();
  const tk::Rect box = tk::Rect::from_min_size({r.rect.min.x, r.rect.center().y - kBox / 2}, {kBox, kBox});
  // Half of the 16 point box makes a radio button a circle; a check box's rounding is capped at
  // the same 8.
  const float corner = widget.kind == ToggleKind::Radio ? kBox / 2 : std::min(v.rounding, kBox / 2);
  painter.rect_filled(box, corner, widget.checked ? t.accent_fill : v.bg_fill);
  if (!widget.checked) painter.rect_stroke(box.shrink(0.5f), corner, v.bg_stroke);
  if (widget.checked) {
    const tk::Vec2 c = box.center();
    if (widget.kind == ToggleKind::Radio) {
      painter.circle_filled(c, 3.5f, tk::Color32::white());
    } else {
      const tk::Stroke tick{2.0f, tk::Color32::white()};
      painter.line_segment({c.x - 4.0f, c.y}, {c.x - 1.0f, c.y + 3.0f}, tick);
      painter.line_segment({c.x - 1.0f, c.y + 3.0f}, {c.x + 4.5f, c.y - 3.5f}, tick);
    }
  }
  if (r.has_focus) painter.rect_stroke(box.expand(2.0f), corner + 2.0f, {1.0f, t.accent});
  painter.galley({box.max.x + kGap, r.rect.center().y - galley->size().y / 2}, *galley);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return r;
}

// The click is handled after the box was painted, so the box shows the new value from the next
// drawing on. The access node is corrected at once and already reports it.
tk::Response toggle(tk::Ui& ui, bool& value, std::string_view label) {
  tk::Response r = toggle(ui, Toggle{ToggleKind::Check, value, label});
  if (r.clicked) {
    value = !value;
    r.mark_changed();
    ui.ctx().access().node(r.id).toggled = value;
  }
  return r;
}

}  // namespace quarn_desktop::widgets
