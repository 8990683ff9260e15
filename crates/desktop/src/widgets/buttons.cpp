/*
 * Draws the buttons and menu entries of the interface and gives them their accessible names. Each
 * painted button lays out its label first, since the width depends on it, then claims the space
 * and registers the accessibility node, and only then paints from the hover and press amounts.
 * Those amounts blend the colours, and the press amount also moves the contents down. Menu entries
 * and sub-menus build on the toolkit's own selectable and popup instead.
 */
#include "quarn_desktop/widgets/buttons.hpp"

#include <string>

#include "quarn_desktop/i18n/bidi.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::widgets {

namespace {

using theme::blend;

const tk::FontFamily& medium() {
  static const tk::FontFamily f = tk::FontFamily::named("medium");
  return f;
}

// The accent pressed: 22 % of the way to opaque black.
tk::Color32 darkened(tk::Color32 accent) { return blend(accent, tk::Color32::black(), 0.22f); }

// Claims the space and makes the click area known as a button, so callers have only the painting
// left to do. The label is set even where it is also drawn, because painted text is separate from
// the node.
tk::Response announced(tk::Ui& ui, tk::Vec2 size, std::string_view label) {
  tk::Response r = ui.allocate_exact(size, tk::Sense::clicks());
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = std::string(label);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return r;
}

}  // namespace

// The width is 30 points up to the label, made of a 6 point margin, the 18 point icon box and a 6
// point gap, plus the label and 8 points after it. A 50 point label gives 88, and an empty one
// leaves 38.
tk::Response ghost_button_sized(tk::Ui& ui, std::string_view icon, std::string_view label, float height) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  auto galley = i18n::bidi::layout_ui(ui.ctx(), label, {13.0f, medium()}, t.text);
  const float label_width = label.empty() ? 0.0f : galley->size().x;
  tk::Response r = announced(ui, {label_width + 38.0f, height}, label);
  auto [h, p] = theme::Press::track(ui, r);
  tk::Painter painter = ui.painter();
  tk::Color32 fill = blend(blend(tk::Color32::transparent(), t.hover, h), t.pressed, p);
  // With neither hover nor press the fill stays transparent, and nothing is painted behind the
  // icon.
  if (fill.a != 0) painter.rect_filled(r.rect, 6.0f, fill);
  const tk::Rect box = tk::Rect::from_min_size({r.rect.min.x + 6.0f, r.rect.min.y + p + (height - 18.0f) / 2.0f},
                                               {18.0f, 18.0f});
  icons::paint(ui, box, icon, 17.0f, t.icon);
  if (!label.empty())
    painter.galley({r.rect.min.x + 30.0f, r.rect.center().y + p - galley->size().y / 2.0f}, *galley);
  return r;
}

// Marked pills take the accent fill with white text, the others a raised fill with a border. The
// 26 points added to the label leave 13 on either side, and pill_button_width() has to use the
// same font size and padding.
tk::Response pill_button_marked(tk::Ui& ui, std::string_view label, bool marked, bool focus) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  const tk::Color32 ink = marked ? tk::Color32::white() : t.text;
  auto galley = i18n::bidi::layout_ui(ui.ctx(), label, {12.5f, medium()}, ink);
  const tk::Vec2 label_size = label.empty() ? tk::Vec2{} : galley->size();
  tk::Response r = announced(ui, {label_size.x + 26.0f, 28.0f}, label);
  auto [h, p] = theme::Press::track(ui, r);
  tk::Painter painter = ui.painter();
  if (marked) {
    painter.rect_filled(r.rect, 14.0f, blend(blend(t.accent, t.accent_text, h), darkened(t.accent), p));
  } else {
    painter.rect_filled(r.rect, 14.0f, blend(blend(t.raised, t.hover, h), t.pressed, p));
    // Shrunk by half the stroke's width, with the radius reduced to match, so the 1 point border
    // stays within the fill.
    painter.rect_stroke(r.rect.shrink(0.5f), 13.5f, {1.0f, t.border});
  }
  if (focus) {
    // Asked for only while the button lacks focus, and not for a disabled one, though the ring is
    // drawn in either case.
    if (!r.has_focus && r.enabled) ui.ctx().request_focus(r.id);
    // A 2-point ring outside the rectangle grown by 2 points.
    painter.rect_stroke(r.rect.expand(3.0f), 17.0f, {2.0f, t.accent});
  }
  if (!label.empty()) painter.galley(r.rect.center() + tk::Vec2{0.0f, p} - label_size * 0.5f, *galley);
  return r;
}

// Measures a pill without placing it, for layouts that need the width beforehand. A label 40
// points wide gives 66.
float pill_button_width(tk::Ui& ui, std::string_view label) {
  if (label.empty()) return 26.0f;
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  return i18n::bidi::layout_ui(ui.ctx(), label, {12.5f, medium()}, t.text)->size().x + 26.0f;
}

// The label starts at 34, after a 12 point margin, the 16 point icon box and a 6 point gap, and 12
// points follow it, which makes the 46 added to the width.
tk::Response icon_pill(tk::Ui& ui, std::string_view icon, std::string_view label, bool active) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  const tk::Color32 ink = active ? tk::Color32::white() : t.text;
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::simple(label, tk::TextFormat{{12.5f, medium()}, ink}));
  const tk::Vec2 label_size = label.empty() ? tk::Vec2{} : galley->size();
  tk::Response r = announced(ui, {label_size.x + 46.0f, 30.0f}, label);
  auto [h, p] = theme::Press::track(ui, r);
  tk::Painter painter = ui.painter();
  if (active) {
    painter.rect_filled(r.rect, 15.0f, blend(blend(t.accent, t.accent_text, h), darkened(t.accent), p));
  } else {
    painter.rect_filled(r.rect, 15.0f, blend(blend(t.raised, t.hover, h), t.pressed, p));
    painter.rect_stroke(r.rect.shrink(0.5f), 14.5f, {1.0f, t.border});
  }
  const tk::Vec2 o = r.rect.min;
  icons::paint(ui, tk::Rect::from_min_size({o.x + 12.0f, o.y + 7.0f + p}, {16.0f, 16.0f}), icon, 15.0f, ink);
  if (!label.empty()) painter.galley({o.x + 34.0f, r.rect.center().y + p - label_size.y * 0.5f}, *galley);
  return r;
}

tk::Response menu_entry(tk::Ui& ui, std::string_view text, bool enabled) {
  tk::Response r;
  ui.scope([&](tk::Ui& item) {
    // Set inside a scope of its own, which keeps the enabled state to this entry.
    item.set_enabled(enabled);
    r = item.selectable(false, text);
    tk::AccessNode& node = item.ctx().access().node(r.id);
    node.role = tk::Role::MenuItem;
    node.label = std::string(text);
    node.enabled = enabled;
  });
  // Callers can act on clicked alone, without testing enabled again.
  if (!enabled) r.clicked = false;
  return r;
}

// Shows the popup beside its opener, to the right or else to the left, with the given menu as its
// parent. Hovering the opener is enough to open it.
void sub_menu(tk::Context& ctx, tk::Id menu, tk::Id sub_id, const tk::Response& opener,
              const std::function<void(tk::Ui&)>& body) {
  tk::Popup sub;
  sub.id = sub_id;
  sub.parent = menu;
  sub.anchor = opener.rect;
  sub.placement = tk::Placement::right_start();
  sub.fallbacks = {tk::Placement::left_start()};
  sub.close = tk::PopupClose::CloseOnClickOutside;
  sub.show(ctx, body);
  // A click on the entry while the sub-menu is open closes it as a click
  // outside, so it opens again here.
  if ((opener.clicked || opener.hovered) && !sub.is_open(ctx)) ctx.open_popup(sub.id, menu);
  // Read after the opening above, so the node reports the state this call leaves behind.
  ctx.access().node(opener.id).expanded = sub.is_open(ctx);
}

}  // namespace quarn_desktop::widgets
