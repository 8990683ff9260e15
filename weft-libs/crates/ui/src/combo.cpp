/*
 * Draws a combo button and, while it is open, a scrolling list attached to it.
 * ComboBox::show_erased measures the selected pieces, takes the click and paints the button, then
 * has Menu::with_popup toggle the popup and side() pick where it goes. State that must last
 * between frames lives in the context under ids derived from the combo's id: whether the popup is
 * open, the last pointer state and the chosen side.
 */
#include "weft_ui/combo.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/text.hpp"

namespace weft_ui::combo {

using namespace weft_ui::tk;

namespace {

constexpr int kInactive = 0, kHovered = 1, kPressed = 2;

struct LaidPiece {
  const Piece* piece;
  Vec2 size;
  std::string text;  // text pieces after truncation
};

// Height available to a popup on one side of its anchor. In a screen of 0..600 with the anchor at
// 500..520, below gives 80 and above gives 500. Other placements count the full height.
float room_on(Placement p, Rect anchor, Rect content) {
  if (p.anchor_y == Align::End && p.popup_y == Align::Start) return content.bottom() - anchor.bottom();
  if (p.anchor_y == Align::Start && p.popup_y == Align::End) return anchor.top() - content.top();
  return content.height();
}

}  // namespace

ComboBox ComboBox::with(Id id_salt, std::optional<RichText> label) {
  ComboBox c;
  c.id_salt_ = id_salt;
  c.label_ = std::move(label);
  c.classes_.insert(class_combo_box);
  return c;
}

Id popup_id(Id combo_id) { return combo_id.with("combo-popup"); }

// Ties a popup to its button and toggles it on a click. This has to run before the popup is shown,
// so that a click takes effect in the same frame.
Menu Menu::with_popup(Popup popup, Ui& parent, const Response& button) {
  Menu m;
  m.ctx = &parent.ctx();
  m.button_id = button.id;
  m.button_rect = button.rect;
  popup.anchor = button.rect;
  popup.placement = Placement::below_start();
  popup.fallbacks = {parent.style().mirrored ? Placement::above_end() : Placement::above_start()};
  popup.gap = 0.0f;
  if (button.clicked) {
    if (parent.ctx().is_popup_open(popup.id)) parent.ctx().close_popup(popup.id);
    else parent.ctx().open_popup(popup.id, popup.parent);
  }
  m.popup = std::move(popup);
  m.default_max_height = parent.spacing().combo_height;
  return m;
}

// Picks the side the popup opens on and keeps it until the popup closes, so that a list changing
// its height does not jump across the button. The flag is false while no side is settled yet.
std::pair<Placement, bool> side(Context& ctx, const Popup& popup) {
  Id key = popup.id.with("combo-side");
  // Before the popup has been shown once there is no measured size to judge by, so the best guess
  // is returned but not stored. Forgetting the key also lets the next opening choose afresh.
  if (!ctx.is_popup_open(popup.id) || !popup.had_response_last_pass(ctx)) {
    ctx.memory().remove(key);
    return {popup.best(ctx), false};
  }
  if (auto remembered = ctx.memory().read<std::uint32_t>(key)) return {Placement::unpack(*remembered), true};
  Placement chosen = popup.best(ctx);
  const AreaState* st = ctx.area_state(popup.id);
  Rect content = ctx.screen_rect();
  if (st && st->size && popup.anchor.is_finite()) {
    float room = room_on(chosen, popup.anchor, content);
    // The flip needs both too little room here and more on the other side: a list 200 high with 80
    // below and 500 above goes above, but with 50 above it stays below.
    if (room < st->size->y) {
      Placement other = chosen.mirrored_y();
      if (room_on(other, popup.anchor, content) > room) chosen = other;
    }
  }
  ctx.memory().insert(key, chosen.packed());
  return {chosen, true};
}

// Tells whether the person has gone into the popup's area, by a press or primary release inside
// its last known rect, or by focus on a widget in its foreground layer. Hovering alone does not
// count.
bool moved_into(const Context& ctx, Id area_id) {
  const InputState& in = ctx.input();
  const AreaState* st = ctx.memory().get<AreaState>(area_id.with("area-state"));
  if (st && st->size && in.pointer_pos && (in.any_pressed() || in.released(PointerButton::Primary)) &&
      Rect::from_min_size(st->pos, *st->size).contains(*in.pointer_pos))
    return true;
  if (auto f = ctx.focused()) {
    const WidgetRecord* w = ctx.widget(*f);
    if (w && w->layer == LayerId{Order::Foreground, area_id}) return true;
  }
  return false;
}

void paint_default_icon(const Painter& painter, Rect rect, const WidgetVisuals& visuals) {
  Vec2 c = rect.center();
  // Half extents of a downward triangle 70% as wide and 45% as high as rect: 11.2 by 7.2 for a
  // square of 16.
  float hw = rect.width() * 0.70f * 0.5f, hh = rect.height() * 0.45f * 0.5f;
  Vec2 pts[3] = {{c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x, c.y + hh}};
  painter.convex_polygon(pts, visuals.fg_stroke.color);
}

ComboBox::Shown ComboBox::show_erased(Ui& ui, Id combo_id, const std::function<void(Ui&)>& content) {
  Context& ctx = ui.ctx();
  const Style& style = ui.style();
  const Id pid = popup_id(combo_id);
  // Read before the click is handled, so in the frame of a click the button is still painted in
  // its earlier state.
  const bool open = ctx.is_popup_open(pid);
  const WrapMode wrap = wrap_mode_.value_or(ui.wrap_mode());
  const PopupClose close = close_.value_or(PopupClose::CloseOnClick);

  // The class must match the popup before the style is resolved below, or the button would take
  // the wrong rules.
  if (open) classes_.insert(class_combo_box_open);
  else classes_.erase(class_combo_box_open);
  WidgetStyle ws = style.resolve(classes_);

  // The icon follows the pointer state stored by the previous frame, whereas the button frame
  // below uses this frame's response.
  Id last_state_id = combo_id.with("last-state");
  WidgetVisuals icon_visuals = ws.widgets.inactive;
  if (open) icon_visuals = ws.widgets.open;
  else if (auto last = ctx.memory().read<int>(last_state_id))
    icon_visuals = *last == kPressed ? ws.widgets.active : *last == kHovered ? ws.widgets.hovered : ws.widgets.inactive;

  const float width = width_.value_or(style.spacing.combo_width);
  const float icon_size = style.spacing.icon_width;
  const float text_size = style.text_size(ws.text_style);
  const float gap = style.spacing.item_spacing.x;
  const Vec2 pad = ws.padding;
  const float min_w = std::max(width, ws.min_size.x);

  // Button content: the selected pieces, then the icon at the row's end.
  float text_room = min_w - 2 * pad.x - icon_size - gap;
  std::vector<LaidPiece> laid;
  float pieces_w = 0.0f, pieces_h = icon_size;
  for (const Piece& p : selected_text_.pieces) {
    // Holds a pointer into selected_text_.pieces, so that vector must not change until the pieces
    // are painted.
    LaidPiece lp{&p, {}, {}};
    if (auto* t = std::get_if<TextPiece>(&p)) {
      // When truncating, a text gets what the pieces before it left over, down to 0. In other
      // modes it keeps its full width and the button grows.
      float room = wrap == WrapMode::Truncate ? std::max(0.0f, text_room - pieces_w) : std::numeric_limits<float>::infinity();
      TextRow row = layout_row(ctx, t->text, text_size, room);
      lp.text = row.text;
      lp.size = row.size;
    } else if (auto* im = std::get_if<ImagePiece>(&p)) {
      lp.size = im->size;
    } else if (auto* cp = std::get_if<CustomPiece>(&p)) {
      lp.size = cp->size;
    }
    if (!laid.empty()) pieces_w += gap;
    pieces_w += lp.size.x;
    pieces_h = std::max(pieces_h, lp.size.y);
    laid.push_back(std::move(lp));
  }
  float inner_w = pieces_w + (laid.empty() ? 0.0f : gap) + icon_size;
  // A combo that shows only its icon and is asked for less room than the
  // icon and its padding keeps the width asked for: the padding gives way.
  float pad_x = pad.x;
  // Asked for 20 with a 16 icon and padding of 8, the content would need 32, so the padding drops
  // to 2 and the button stays 20 wide.
  if (width_ && laid.empty() && inner_w + 2 * pad_x > min_w) pad_x = std::max(0.0f, (min_w - inner_w) * 0.5f);
  float button_w = std::max(min_w, inner_w + 2 * pad_x);
  float button_h = std::max(ws.min_size.y, pieces_h + 2 * pad.y);

  std::optional<TextRow> label_row;
  if (label_) label_row = layout_row(ctx, label_->plain(), style.body_size, std::numeric_limits<float>::infinity());
  float row_w = button_w + (label_row ? gap + label_row->size.x : 0.0f);
  Rect row = ui.allocate_space({row_w, std::max(button_h, label_row ? label_row->size.y : 0.0f)});
  const bool mirrored = style.mirrored;
  Rect button_rect = mirrored ? Rect::from_min_size({row.max.x - button_w, row.min.y}, {button_w, button_h})
                              : Rect::from_min_size(row.min, {button_w, button_h});
  // With a label the whole row takes the click, not just the button.
  Response response = ui.interact(label_row ? row : button_rect, combo_id, Sense::clicks());
  ui.hover_cursor(response);
  // This rect also becomes the popup's anchor in Menu::with_popup.
  response.rect = label_row ? row : button_rect;
  if (label_row && !label_row->text.empty()) response.labelled = true;

  // Frame.
  Painter painter = ui.painter();
  const WidgetVisuals& frame = open ? ws.widgets.open
                               : response.is_pointer_down_on ? ws.widgets.active
                               : (response.hovered || response.has_focus) ? ws.widgets.hovered
                                                                          : ws.widgets.inactive;
  painter.rect_filled(button_rect.expand(frame.expansion), frame.rounding, frame.weak_bg_fill);
  painter.rect_stroke(button_rect.expand(frame.expansion), frame.rounding, frame.bg_stroke);

  // Pieces from the start edge.
  float x = mirrored ? button_rect.max.x - pad_x : button_rect.min.x + pad_x;
  for (const LaidPiece& lp : laid) {
    float left = mirrored ? x - lp.size.x : x;
    Rect r = Rect::from_min_size({left, button_rect.center().y - lp.size.y * 0.5f}, lp.size);
    if (auto* t = std::get_if<TextPiece>(lp.piece)) {
      painter.text(r.min, lp.text, text_size, t->color.value_or(frame.fg_stroke.color));
    } else if (auto* im = std::get_if<ImagePiece>(lp.piece)) {
      TextureId tex = 0;
      // Rasterised at the width rounded up to whole pixels, so 14.5 asks for 15.
      if (auto* src = std::get_if<ImageSource>(&im->image)) tex = ctx.svg_texture(*src, static_cast<int>(std::ceil(im->size.x)));
      else tex = std::get<TextureId>(im->image);
      painter.image(tex, r, im->tint);
    } else if (auto* cp = std::get_if<CustomPiece>(lp.piece)) {
      if (cp->paint) cp->paint(ui, r);
    }
    x = mirrored ? x - lp.size.x - gap : x + lp.size.x + gap;
  }

  // The icon at the row's end (start when mirrored), vertically centred.
  float icon_x = mirrored ? button_rect.min.x + pad_x : button_rect.max.x - pad_x - icon_size;
  Rect icon_rect = Rect::from_min_size({icon_x, button_rect.center().y - icon_size * 0.5f}, {icon_size, icon_size})
                       .expand(icon_visuals.expansion);
  if (icon_) {
    // Emptied before the call: a custom painter serves one show, and the next falls back to the
    // default icon unless it is set again.
    IconPainter once = std::move(icon_);
    icon_ = nullptr;
    once(ui, icon_rect, icon_visuals, open);
  } else {
    paint_default_icon(painter, icon_rect, icon_visuals);
  }

  if (label_row) {
    float lx = mirrored ? button_rect.min.x - gap - label_row->size.x : button_rect.max.x + gap;
    painter.text({lx, row.center().y - label_row->size.y * 0.5f}, label_row->text, style.body_size,
                 style.visuals.text_color());
  }

  // Written after the read above, so the icon sees it in the next frame.
  ctx.memory().insert(last_state_id, response.is_pointer_down_on ? kPressed : response.hovered ? kHovered : kInactive);

  AccessNode& node = ctx.access().node(combo_id);
  node.role = Role::ComboBox;
  node.label = label_ ? label_->plain() : selected_text_.plain();
  node.enabled = ui.enabled();
  node.expanded = open;
  node.bounds = response.rect;

  // Popup.
  Popup popup;
  popup.id = pid;
  popup.close = close;
  // Inside an open popup this one is registered as its child. Without the parent, open_popup would
  // clear the list and close the popup that holds this combo.
  if (ui.layer().order == Order::Foreground && ctx.is_popup_open(ui.layer().id)) popup.parent = ui.layer().id;
  Menu menu = Menu::with_popup(std::move(popup), ui, response);
  float max_height = height_.value_or(menu.default_max_height);
  menu.popup.style = popup_style_;

  auto [placement, remembered] = side(ctx, menu.popup);
  Rect screen = ctx.screen_rect();
  float available = screen.height();
  // Only a settled side limits the height to its own room; until then the whole screen counts.
  if (button_rect.is_finite() && remembered) available = room_on(placement, button_rect, screen);
  // A copy with the popup's own style changes applied, so that the margin and stroke subtracted
  // below are those of the popup.
  Style popup_style = ctx.style();
  if (popup_style_ && *popup_style_) (*popup_style_)(popup_style);
  // Room for the scrolled content once margins and border are taken off both ends: 300 of room, a
  // margin of 6 and a stroke of 1 leave 286, unless max_height is smaller. It does not go below 0.
  float limit = std::isnan(available)
                    ? max_height
                    : std::max(0.0f, std::min(max_height, available - 2 * popup_style.spacing.menu_margin.y -
                                                              2 * popup_style.visuals.window_stroke.width));
  // Replaces the defaults from with_popup. Clearing the fallbacks keeps the popup from leaving the
  // side that the height limit was computed for.
  menu.popup.placement = placement;
  menu.popup.fallbacks.clear();
  menu.popup.min_width = button_rect.width();

  bool shown = false;
  auto area = menu.popup.show(ctx, [&](Ui& inner) {
    inner.set_min_width(inner.max_rect().width());
    inner.style_mut().wrap_mode = WrapMode::Extend;
    vertical_scroll(inner, pid.with("scroll"), limit, std::nullopt, content);
    // Stays false unless the popup body ran, so the caller can tell whether content was called.
    shown = true;
  });
  // No list node is made while the popup is closed.
  if (area) {
    AccessNode& list = ctx.access().node(pid);
    list.role = Role::ListBox;
    list.bounds = area->rect;
    list.parent = combo_id;
  }
  return {shown, response};
}

}  // namespace weft_ui::combo
