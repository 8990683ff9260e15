#include "slider.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::widgets {

SliderOut slider(tk::Ui& ui, tk::Id id, float& value, float lo, float hi, float width, std::string_view label) {
  SliderOut out;
  tk::Response r = ui.allocate_exact({width, 18}, tk::Sense::click_and_drag(), id);
  const float before = value;
  value = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
  const auto& input = ui.ctx().input();
  if ((r.pressed || r.dragged) && input.pointer_pos && r.rect.width() > 0) {
    const float t = std::clamp((input.pointer_pos->x - r.rect.min.x) / r.rect.width(), 0.0f, 1.0f);
    value = lo + t * (hi - lo);
  }
  // Keys and the accessibility actions step by a hundredth of the range;
  // a disabled slider takes none of them, as it takes no pointer.
  for (const auto& e : input.events) {
    if (!ui.enabled()) break;
    const auto* a = std::get_if<tk::event::Access>(&e);
    if (!a || a->target != id) continue;
    if (a->action == tk::AccessAction::SetValue && a->value && std::isfinite(*a->value))
      value = std::clamp(static_cast<float>(*a->value), lo, hi);
    if (a->action == tk::AccessAction::Increment) value = std::min(hi, value + (hi - lo) / 100);
    if (a->action == tk::AccessAction::Decrement) value = std::max(lo, value - (hi - lo) / 100);
  }
  out.changed = value != before;
  out.dragging = r.dragged;
  out.drag_ended = r.drag_stopped;
  if (out.changed) r.mark_changed();

  const tk::Painter p = ui.painter();
  const tk::Visuals& v = ui.visuals();
  const float y = r.rect.center().y;
  const tk::Rect track = tk::Rect::from_min_max({r.rect.min.x, y - 2}, {r.rect.max.x, y + 2});
  p.rect_filled(track, 2, v.widgets.inactive.bg_fill);
  // The track is outlined, with the widgets' outline where they have one
  // and the dividers' line elsewhere: on a surface of the fields' own fill
  // (a popup, a dialog) the fill alone is not seen.
  const tk::Stroke edge =
      v.widgets.inactive.bg_stroke.width > 0 ? v.widgets.inactive.bg_stroke : v.widgets.noninteractive.bg_stroke;
  if (edge.width > 0) p.rect_stroke(track, 2, edge);
  const float knob = r.rect.min.x + (hi > lo ? (value - lo) / (hi - lo) : 0) * r.rect.width();
  // The knob in the selection's own colour, not its pale fill.
  p.circle_filled({knob, y}, 7, ui.enabled() ? v.selection_stroke.color : v.weak_text());

  auto& node = ui.ctx().access().node(id);
  node.role = tk::Role::Slider;
  node.label = std::string(label);
  node.numeric_value = value;
  node.min_value = lo;
  node.max_value = hi;
  node.orientation = tk::Orientation::Horizontal;
  out.response = r;
  return out;
}

tk::Response text_line(tk::Ui& ui, std::string_view text, float size, tk::Color32 colour) {
  const tk::Vec2 ts = ui.ctx().text_size(text, size);
  const tk::Rect r = ui.allocate_space(ts);
  ui.painter().text(r.min, text, size, colour);
  tk::Response out = ui.interact(r, ui.make_id(text), tk::Sense::hover());
  auto& node = ui.ctx().access().node(out.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  return out;
}

}  // namespace quarn_desktop::widgets
