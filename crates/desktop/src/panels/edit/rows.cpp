// The Edit panel's row widget and the drop-down of a row that offers
// several commands.

#include <string>

#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::panels::edit {

namespace {

constexpr float kRowHeight = 34.0f;
constexpr float kMenuWidth = 180.0f;

}  // namespace

// Draws a full-width row with an icon and a label and returns its response for the caller to act
// on. `planned` just dims the colours: the row still senses clicks. The id is built from the
// label, so two rows in one Ui need different labels.
tk::Response edit_row(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label,
                      bool planned) {
  const tk::Response row = ui.allocate_exact({std::max(0.0f, ui.available_size().x), kRowHeight},
                                             tk::Sense::clicks(), ui.id().with("edit-row").with(label));
  tk::AccessNode& node = ui.ctx().access().node(row.id);
  node.role = tk::Role::Button;
  node.label = std::string(label);
  // The row's fills follow the tokens the context holds.
  const theme::Tokens own = theme::Tokens::get(ui.ctx());
  auto [hover, press] = theme::Press::track(ui, row);
  const tk::Color32 fill =
      theme::blend(theme::blend(tk::Color32::transparent(), own.hover, hover), own.pressed, press);
  if (fill.a != 0) ui.painter().rect_filled(row.rect, 6, fill);
  const tk::Rect r = row.rect;
  // The 18 high icon starts 8 down, which centres it in the row of 34. `press` shifts icon and
  // label by the same amount.
  widgets::icons::paint(ui, tk::Rect::from_min_size({r.min.x + 6, r.min.y + 8 + press}, {18, 18}), icon, 17,
                        planned ? tokens.text_faint : tokens.text);
  // The text starts 34 in and is given the row's width less 42, which leaves 8 free at the right
  // edge.
  tools::row_label(ui, label, tk::FontId::proportional(13.5f), planned ? tokens.text_muted : tokens.text,
                   r.min.x + 34, r.center().y + press, r.width() - 42);
  if (row.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return row;
}

// Paints the row's down arrow at `at`, toggles the menu when the row is clicked, and returns the
// picked command id on the pass in which it is picked. It must be called on each pass while the
// menu may be open, as the call also draws it.
std::optional<std::string> actions_menu(const tools::Pane& pane, tk::Ui& ui, const tk::Response& row,
                                        std::span<const std::string_view> ids, tk::Vec2 at,
                                        tk::Color32 colour) {
  const tk::Vec2 triangle[] = {{at.x - 3.5f, at.y - 2}, {at.x + 3.5f, at.y - 2}, {at.x, at.y + 2.5f}};
  ui.painter().convex_polygon(triangle, colour);

  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  // Derived from the row's id, so each row opens a menu of its own.
  menu.id = row.id.with("actions-menu");
  menu.anchor = row.rect;
  menu.placement = tk::Placement::below_start();
  menu.fallbacks = {tk::Placement::above_start(), tk::Placement::below_end(), tk::Placement::above_end()};
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.min_width = kMenuWidth;
  if (row.clicked) ctx.toggle_popup(menu.id);

  // Without a document every entry is offered: choosing one asks for a file.
  const bool document = pane.document;
  std::optional<std::string> chosen;
  menu.show(ctx, [&](tk::Ui& body) {
    for (std::string_view id : ids) {
      const quarn_engine::commands::CommandSpec* spec = quarn_engine::commands::command(id);
      // Ids without a command spec get no entry, as there is no label or state to show for them.
      if (!spec) continue;
      body.scope([&](tk::Ui& entry) {
        // With a document open an entry needs the pane's consent, and an empty `enabled` function
        // greys it.
        entry.set_enabled(!document || (pane.enabled && pane.enabled(*spec)));
        // Copied into a string of its own, so the result does not depend on the list of ids.
        if (entry.button(i18n::menu_label(id, spec->label)).clicked) chosen = std::string(id);
      });
    }
  });
  // The menu is closed after it has been shown, not from inside its own body.
  if (chosen) ctx.close_popup(menu.id);
  return chosen;
}

}  // namespace quarn_desktop::panels::edit
