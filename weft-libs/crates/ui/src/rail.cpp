/*
 * Draws a vertical strip of icon buttons with a footer below it and reports which button was
 * clicked. show_erased runs the footer first, gives the remaining height to a scrolling column,
 * and has item_button handle the items there, which paints through paint_icon. The footer height
 * and a pending scroll offset are kept in the context's memory under ids derived from id_, so one
 * pass measures and the next one applies. The returned index refers to the caller's item list, and
 * updating the selection is left to the caller.
 */
#include "weft_ui/panes/rail.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/icons.hpp"
#include "weft_ui/tk/area.hpp"

namespace weft_ui::panes::rail {

using namespace weft_ui::tk;

Rail& Rail::width(float w) {
  // std::clamp cannot repair a NaN, so a non-finite width is replaced by 48 before the limits
  // apply: 5000 becomes 4096, -3 becomes 0, infinity becomes 48.
  width_ = std::isfinite(w) ? std::clamp(w, 0.0f, 4096.0f) : 48.0f;
  return *this;
}

void paint_icon(Ui& ui, const RailIcon& icon, Rect rect, Color32 tint) {
  if (!rect.is_positive()) return;
  // Fitted into a centred square of the rectangle's smaller side.
  float side = std::min(rect.width(), rect.height());
  Rect square = Rect::from_min_size(rect.center() - Vec2{side * 0.5f, side * 0.5f}, {side, side});
  // Rounded up and kept at 1 or more, so a side of 15.2 requests 16 pixels and one of 0.4 still
  // requests 1.
  int px = std::max(1, static_cast<int>(std::ceil(side)));
  TextureId tex = 0;
  if (auto* named = std::get_if<IconName>(&icon)) {
    const auto& set = icons::program_set();
    // A name without a canonical form is drawn as the icon called "square".
    auto canonical = set.canonical_name(named->name);
    tex = ui.ctx().svg_texture(set.source(canonical ? *canonical : std::string_view("square")), px);
  } else if (auto* src = std::get_if<ImageSource>(&icon)) {
    tex = ui.ctx().svg_texture(*src, px);
  } else {
    tex = std::get<TextureId>(icon);
  }
  ui.painter().image(tex, square, tint);
}

Response Rail::item_button(Ui& parent, const RailIcon& icon, const std::string& label, bool badge,
                           const std::optional<std::string>& badge_text, Id id, bool selected, bool enabled,
                           const docking::chrome::ChromeStyle& style) const {
  // The enabled state is set on a child Ui, so a disabled item does not disable the items after it
  // in the parent.
  Ui ui = parent.child_with_id(parent.available_rect(), id.with("button-ui"));
  ui.set_enabled(enabled);
  Rect rect = Rect::from_min_size(parent.cursor(), {button_, button_});
  parent.advance_past(rect);
  Response r = ui.interact(rect, id, Sense::clicks());
  ui.hover_cursor(r);
  // Selecting an item hides its dot, and the badge text then stays out of the accessibility
  // description too.
  const bool dot = badge && !selected;
  AccessNode& node = ui.ctx().access().node(id);
  node.role = Role::Button;
  node.label = label;
  node.selected = selected;
  if (dot && badge_text) node.description = *badge_text;

  // Items outside the clip skip only the painting. Their interaction and accessibility node are
  // already registered, so the arrow keys can still move focus to them.
  if (!rect.intersects(ui.clip_rect())) return r;
  Painter painter = ui.painter();
  const bool highlighted = selected || (r.hovered && enabled);
  Rect plate = rect.shrink(1.0f);
  if (highlighted) painter.rect_filled(plate, 4.0f, style.highlight);
  if (r.has_focus) painter.rect_stroke(plate, 4.0f, {1.0f, style.accent});
  // Eight units come off each side: a 36-unit button gets a 20-unit icon, and one of 16 or less
  // gets none.
  Rect icon_rect = rect.shrink(8.0f);
  if (icon_rect.is_positive()) {
    Ui icon_ui = ui;
    paint_icon(icon_ui, icon, icon_rect, highlighted ? style.text : style.weak_text);
  }
  if (dot) {
    Vec2 c{badge_left_ ? rect.min.x + 6.0f : rect.max.x - 6.0f, rect.min.y + 6.0f};
    painter.circle_filled(c, 3.0f, style.accent);
  }
  return r;
}

std::optional<std::size_t> Rail::show_erased(Ui& ui, const std::vector<ErasedItem>& items,
                                             const std::function<void(Ui&)>& footer) const {
  Context& ctx = ui.ctx();
  docking::chrome::ChromeStyle style = docking::chrome::ChromeStyle::from_ui(ui);
  std::optional<std::size_t> chosen;
  Ui::PanelSide side = ui.style().mirrored ? Ui::PanelSide::Left : Ui::PanelSide::Right;
  ui.panel(side, id_.with("rail"), width_, [&](Ui& panel) {
    Rect r = panel.max_rect();
    panel.painter().rect_filled(r, 0.0f, ui.visuals().panel_fill);
    // The footer sits at the bottom at the height it had last frame.
    Id foot_id = id_.with("rail-foot");
    // Zero until a height has been stored, which puts the footer's top at the panel's bottom edge
    // for that pass. The std::max below keeps a footer taller than the panel from starting above
    // it.
    float foot_h = ctx.memory().read<float>(foot_id).value_or(0.0f);
    Rect foot_rect = Rect::from_min_max({r.min.x, std::max(r.min.y, r.max.y - foot_h)}, r.max);
    // Open-ended downwards, so the height measured below is what the footer needs and not what it
    // was given last time.
    Ui foot = panel.child_with_id(Rect::from_min_max(foot_rect.min, {r.max.x, std::numeric_limits<float>::infinity()}),
                                  foot_id);
    if (footer) footer(foot);
    ctx.memory().insert(foot_id, foot.min_rect().height());

    Rect column = Rect::from_min_max(r.min, {r.max.x, foot_rect.min.y});
    Ui col = panel.child_with_id(column, id_.with("rail-column"));
    col.set_clip_rect(panel.clip_rect().intersect(column));
    std::vector<Id> seen;
    std::vector<std::pair<Id, std::size_t>> order;
    Id scroll_id = id_.with("rail-scroll");
    Id scroll_to = id_.with("rail-scroll-to");
    // take also removes the value, so a reveal forces the offset for a single pass and leaves
    // later scrolling to the user.
    std::optional<float> forced = ctx.memory().take<float>(scroll_to);
    std::optional<Rect> reveal;
    auto scrolled = vertical_scroll(col, scroll_id, column.height(), forced, [&](Ui& list) {
      const float inset = std::max(0.0f, (width_ - button_) * 0.5f);
      list.add_space(inset);
      for (std::size_t i = 0; i < items.size(); ++i) {
        const ErasedItem& it = items[i];
        Id item_id = id_.with("rail-item").with(it.key);
        // Items with equal keys would share one widget id, so the first is shown and the rest are
        // skipped. The index i still counts the skipped ones.
        if (std::find(seen.begin(), seen.end(), item_id) != seen.end()) continue;
        seen.push_back(item_id);
        list.set_cursor({list.max_rect().min.x + inset, list.cursor().y});
        Response resp = item_button(list, *it.icon, *it.label, it.badge, *it.badge_text, item_id, it.selected,
                                    it.enabled, style);
        order.emplace_back(item_id, i);
        if (resp.clicked && it.enabled) chosen = i;
        if (resp.gained_focus) reveal = resp.rect;
        if (resp.hovered && !it.label->empty()) {
          // The label as a tooltip beside the button.
          Vec2 ts = ctx.text_size(*it.label, ui.style().small_size);
          // With side margins of 4, the box is 8 wider than its text, so an offset of 14 leaves a
          // gap of 6 before the button. The 3 offsets the top margin to centre the text.
          Vec2 pos{resp.rect.min.x - ts.x - 14.0f, resp.rect.center().y - ts.y * 0.5f - 3.0f};
          Area tip(item_id.with("tooltip"), Order::Tooltip);
          tip.fixed_pos(pos).fill(ui.visuals().window_fill, ui.visuals().window_stroke, {4.0f, 3.0f}, 3.0f);
          tip.show(ctx, [&](Ui& t) {
            Rect tr = t.allocate_space(ts);
            t.painter().text(tr.min, *it.label, ui.style().small_size, ui.visuals().text_color());
          });
        }
      }
    });
    // An item that gained focus is scrolled into view on the next pass.
    if (reveal) {
      float content_top = column.min.y - scrolled.offset;
      float top = reveal->min.y - content_top, bottom = reveal->max.y - content_top;
      float visible = scrolled.inner_rect.height();
      float offset = scrolled.offset;
      // Moves by the least amount that shows the whole item. With offset 100 and 200 visible, an
      // item spanning 310 to 346 gives 146, while one starting at 80 gives 80.
      if (top < offset) offset = top;
      else if (bottom > offset + visible) offset = bottom - visible;
      if (offset != scrolled.offset) {
        ctx.memory().insert(scroll_to, offset);
        ctx.request_repaint();
      }
    }
    // Up and Down move focus between items while one has it.
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (!ctx.has_focus(order[k].first)) continue;
      ctx.lock_arrows(order[k].first, false, true);
      InputState& in = ctx.input();
      // The press is consumed before the bounds check, so Down on the last item is used up without
      // moving focus.
      if (in.consume_key(Modifiers::none(), Key::ArrowDown) > 0 && k + 1 < order.size())
        ctx.request_focus(order[k + 1].first);
      else if (in.consume_key(Modifiers::none(), Key::ArrowUp) > 0 && k > 0)
        ctx.request_focus(order[k - 1].first);
      // Stops at the item that had focus, so a further press in the same pass cannot carry the
      // focus on from the item just requested.
      break;
    }
  });
  return chosen;
}

}  // namespace weft_ui::panes::rail
