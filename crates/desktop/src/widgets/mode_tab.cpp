/*
 * Draws one tab of fixed height, as wide as its label and padding; the label is therefore laid out
 * before the space is claimed. The hover and press strengths of theme::Press tint a wash behind
 * the text, and the selected tab carries an accent bar at its bottom edge. The selection is the
 * caller's: it comes in as a flag and is not changed by a click here.
 */
#include "widgets/mode_tab.hpp"

#include <limits>
#include <string>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/text.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;
using theme::Tokens;

tk::Response mode_tab(tk::Ui& ui, std::string_view label, bool selected) {
  tk::Context& ctx = ui.ctx();
  const Tokens tokens = Tokens::get(ctx);
  tk::TextFormat format;
  format.font = tk::FontId{13.5f, tk::FontFamily::named(selected ? "semibold" : "medium")};
  format.color = selected ? tokens.text : tokens.text_muted;
  // The unlimited width keeps the label whole on one row, so its size can set the tab's width.
  tk::TextRow text = tk::layout_row(ctx, label, format, std::numeric_limits<float>::infinity());

  // 11 points of padding on each side: a label 40 wide makes a tab of 62.
  tk::Response response = ui.allocate_exact({text.size.x + 22, 48}, tk::Sense::clicks());
  auto [hover, press] = theme::Press::track(ui, response);
  const tk::Rect rect = response.rect;
  const tk::Rect back = tk::Rect::from_min_max({rect.min.x + 2, rect.min.y + 9}, {rect.max.x - 2, rect.max.y - 9});
  tk::Painter painter = ui.painter();
  if (!selected) {
    // Hover is blended in first and press on top of it; with both at zero the wash stays
    // transparent and is not painted. A selected tab reacts to press alone.
    tk::Color32 wash = theme::blend(theme::blend(tk::Color32::transparent(), tokens.hover, hover), tokens.pressed, press);
    if (wash.a != 0) painter.rect_filled(back, 6, wash);
  } else if (press > 0.01f) {
    painter.rect_filled(back, 6, tokens.pressed.scaled(press));
  }
  if (text.galley) painter.galley({rect.center().x - text.size.x / 2, rect.center().y - text.size.y / 2}, *text.galley);
  if (selected) {
    // Only the top corners are rounded: a bar rounded all round reaches 1
    // point below the tab and is clipped at its bottom edge.
    const tk::Rect bar = tk::Rect::from_min_max({rect.min.x + 10, rect.max.y - 2}, {rect.max.x - 10, rect.max.y});
    // Intersecting with the present clip keeps the bar inside whatever already cuts off the row of
    // tabs.
    painter.with_clip(bar.intersect(painter.clip_rect()))
        .rect_filled(tk::Rect::from_min_max(bar.min, {bar.max.x, bar.max.y + 1}), 1, tokens.accent);
  }
  if (response.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);

  tk::AccessNode& node = ctx.access().node(response.id);
  // Reported as a choice among the modes (the document tabs are the window's tabs).
  node.role = tk::Role::RadioButton;
  node.label = std::string(label);
  node.selected = selected;
  node.toggled = selected;
  return response;
}

}  // namespace quarn_desktop::widgets
