#include "weft_ui/tk/popup.hpp"

#include <algorithm>

namespace weft_ui::tk {

namespace {

// Whether a point of a popup's layer lies on a row that can't be used: a
// clickable widget drawn disabled, with no enabled clickable one there.
bool on_disabled_row(const Context& ctx, LayerId layer, Vec2 at) {
  bool disabled = false;
  for (const WidgetRecord& w : ctx.widgets_in_layer(layer)) {
    if (!w.sense.click || !w.rect.contains(at)) continue;
    if (w.enabled) return false;
    disabled = true;
  }
  return disabled;
}

}  // namespace

bool Popup::had_response_last_pass(Context& ctx) const {
  const AreaState* st = ctx.area_state(id);
  return st && st->last_pass + 1 == ctx.pass();
}

Placement Popup::best(Context& ctx) const {
  const AreaState* st = ctx.area_state(id);
  if (!st || !st->size || fallbacks.empty()) return placement;
  return best_placement(anchor, *st->size, ctx.screen_rect(), placement, fallbacks, gap);
}

std::optional<AreaResponse> Popup::show(Context& ctx, const std::function<void(Ui&)>& add) {
  if (!ctx.is_popup_open(id)) return std::nullopt;
  const bool had_response = had_response_last_pass(ctx);
  Id press_inside = id.with("press-inside");
  if (!had_response) {
    ctx.memory().remove(press_inside);
    ctx.move_to_top({Order::Foreground, id});
  }
  if (had_response && ctx.input().pressed(PointerButton::Primary)) ctx.memory().insert(press_inside, true);

  Style popup_style = ctx.style();
  if (style && *style) (*style)(popup_style);
  const AreaState* st = ctx.area_state(id);
  Vec2 size = st && st->size ? *st->size : Vec2{min_width, 0.0f};
  Rect rect = best(ctx).place(anchor, size, gap);
  // Whatever the placement, a popup stays inside the window: one that would
  // run past an edge moves in, the near edge winning when it is too big.
  const Rect screen = ctx.screen_rect();
  Vec2 at = rect.min;
  if (rect.max.x > screen.max.x) at.x -= rect.max.x - screen.max.x;
  if (rect.max.y > screen.max.y) at.y -= rect.max.y - screen.max.y;
  at.x = std::max(at.x, screen.min.x);
  at.y = std::max(at.y, screen.min.y);
  Area area(id, Order::Foreground);
  area.fixed_pos(at).min_size({min_width, 0.0f});
  if (max_height) area.max_size({std::numeric_limits<float>::infinity(), *max_height});
  area.fill(popup_style.visuals.window_fill, popup_style.visuals.window_stroke, popup_style.spacing.menu_margin,
            popup_style.visuals.menu_rounding);
  AreaResponse out = area.show(ctx, add, &popup_style);

  // Menu keyboard navigation: Up and Down move focus between the popup's
  // focusable widgets (Enter or Space then activates the focused one).
  if (ctx.is_deepest_popup(id)) {
    std::vector<WidgetRecord> items;
    for (const WidgetRecord& w : ctx.widgets_in_layer(out.layer))
      if (w.enabled && w.sense.focusable && (w.sense.click || w.sense.drag)) items.push_back(w);
    InputState& keys = ctx.input();
    bool down = !ctx.arrows_locked(false) && keys.consume_key(Modifiers::none(), Key::ArrowDown) > 0;
    bool up = !ctx.arrows_locked(false) && keys.consume_key(Modifiers::none(), Key::ArrowUp) > 0;
    if (!items.empty() && down != up) {
      std::optional<std::size_t> at;
      for (std::size_t k = 0; k < items.size(); ++k)
        if (ctx.has_focus(items[k].id)) at = k;
      std::size_t next = !at ? (down ? 0 : items.size() - 1)
                         : down ? std::min(*at + 1, items.size() - 1)
                                : (*at == 0 ? 0 : *at - 1);
      ctx.request_focus(items[next].id);
    }
  }

  // Close rules, after the content had its chance to act on the click.
  const InputState& in = ctx.input();
  bool click = in.released(PointerButton::Primary) && ctx.memory().get<bool>(press_inside);
  if (click && ctx.is_deepest_popup(id)) {
    bool inside = in.pointer_pos && out.rect.contains(*in.pointer_pos);
    // A click on a disabled row does nothing, and so leaves the menu open
    // for a row that can be picked.
    bool dead = inside && on_disabled_row(ctx, out.layer, *in.pointer_pos);
    if ((close == PopupClose::CloseOnClick && !dead) || (close == PopupClose::CloseOnClickOutside && !inside))
      ctx.close_popup(id);
  }
  // A row picked with Enter, Space or the accessibility click closes the
  // popup as a pointer click on it does; the key is spent on the pick.
  if (close == PopupClose::CloseOnClick && ctx.is_deepest_popup(id) && ctx.activated_in(out.layer)) {
    ctx.close_popup(id);
    ctx.input().consume_key(Modifiers::none(), Key::Enter);
    ctx.input().consume_key(Modifiers::none(), Key::Space);
  }
  if (in.key_pressed(Key::Escape) && ctx.is_deepest_popup(id)) ctx.close_popup(id);
  if (click) ctx.memory().remove(press_inside);
  return out;
}

}  // namespace weft_ui::tk
