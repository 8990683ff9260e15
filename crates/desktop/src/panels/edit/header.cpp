// The Edit panel's header row and its quick page actions.

#include <algorithm>
#include <string>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::edit {

namespace {

namespace catalog = quarn_engine::catalog;

// Serves as the buttons' size and in the title's width sum, so the two stay in step.
constexpr float kHeaderButton = 26.0f;
constexpr float kTileGap = 6.0f;
constexpr float kTileIcon = 18.0f;
constexpr float kTileTop = 8.0f;      // above the icon
constexpr float kTileBetween = 4.0f;  // icon to label
constexpr float kTileBottom = 6.0f;
constexpr float kTileInset = 1.0f;  // the label's margin on either side
constexpr float kTileLabelSize = 11.0f;
// Feeds both the tile's height and the label's row limit; the space kept under the icon is exactly
// what the label may fill.
constexpr std::size_t kTileRows = 2;
// The tiles appear in this order. An id that no section offers is left out, and the remaining
// tiles share the width.
constexpr std::string_view kQuickCommands[] = {"page.rotate", "page.insert", "page.delete", "page.extract"};

// Returns the first item whose command matches, as a pointer into the caller's sections, or null.
// The pointer is good for as long as those sections are.
const catalog::ToolItem* item_with(std::span<const catalog::ToolSection> sections, std::string_view command) {
  for (const auto& section : sections)
    for (const auto& item : section.items)
      if (item.command == command) return &item;
  return nullptr;
}

// A page tile: the item's icon with its label under it, the label wrapped
// or cut to the tile; greyed with the drawing area when disabled.
tk::Response page_tile(tk::Ui& ui, std::string_view icon, const std::string& label, float width) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  const tk::FontId font = tk::FontId::proportional(kTileLabelSize);
  const float row_height = ui.ctx().fonts().row_height(font);
  // Fixed parts plus two label rows, whether or not the label needs both, so tiles in a row have
  // equal heights: with a row height of 14 this is 8 + 18 + 4 + 28 + 6 = 64.
  const float height = kTileTop + kTileIcon + kTileBetween + kTileRows * row_height + kTileBottom;
  const tk::Response r =
      ui.allocate_exact({std::max(0.0f, width), height}, tk::Sense::clicks(), ui.id().with("page-tile").with(icon));
  // The node is filled in before the clip test below, so a tile scrolled out of view skips its
  // painting but keeps its role and name for assistive tools.
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = label;
  if (!ui.clip_rect().intersects(r.rect)) return r;

  auto [hover, press] = theme::Press::track(ui, r);
  theme::Press::wash(hover, press, ui, r.rect, t.radius, false);
  // The ring is drawn 2 inside each edge, so a tile must be more than 4 wide and high for the
  // shrunk rectangle to have any area.
  if (r.has_focus && r.rect.width() > 4.0f && r.rect.height() > 4.0f)
    ui.painter().rect_stroke(r.rect.shrink(2.0f), t.radius, {1.0f, t.accent});
  const float x = r.rect.center().x;
  // The press offset moves the icon and label together, while the tile's own rectangle stays put.
  const float top = r.rect.min.y + press;
  widgets::icons::paint(ui, tk::Rect::from_min_size({x - kTileIcon / 2, top + kTileTop}, {kTileIcon, kTileIcon}),
                        icon, kTileIcon - 1, t.icon);
  // Whole words in at most two rows, each centred in a box as wide as the
  // wrap width; what still does not fit ends in "…".
  const float wrap = std::max(1.0f, width - 2 * kTileInset);
  // The job centres each row within the wrap width, and the galley is then placed at x - wrap / 2.
  // Both must use the same wrap, or the label would sit off the icon's centre.
  tk::LayoutJob job = tk::LayoutJob::simple(label, tk::TextFormat{font, t.text}, wrap);
  job.wrap.max_rows = kTileRows;
  job.halign = tk::Align::Center;
  auto galley = ui.ctx().fonts().layout(std::move(job));
  ui.painter().galley({x - wrap / 2, top + kTileTop + kTileIcon + kTileBetween}, *galley);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  // The full label is offered on hover just when the two rows could not hold it.
  if (galley->elided) widgets::hover_text(ui, r, label);
  return r;
}

}  // namespace

// Draws the optional back button, the title, and the settings and close buttons in one row.
// Preferences leave through `command` for the caller to run; closing and going back change the
// pane directly.
void edit_panel_header(tk::Ui& ui, tools::Pane& pane, bool offer_back, std::string_view title,
                       const theme::Tokens& tokens, std::optional<std::string>& command) {
  // Clicks are noted while the row is laid out and acted on after it, so the pane does not change
  // under widgets still being drawn.
  bool back = false, settings = false, close = false;
  ui.horizontal([&](tk::Ui& row) {
    if (offer_back)
      back = widgets::icons::button(row, "chevron-left", kHeaderButton, false, i18n::t("Back to all tools"))
                 .clicked;
    const std::string text = offer_back ? i18n::t(title) : i18n::t("Edit");
    // What is left after the two buttons on the right and the spacing before each: with 240
    // available and a spacing of 8, 240 - 2 * (8 + 26) = 172. The floor of 1 keeps a very narrow
    // panel from asking for a negative width.
    const float width =
        std::max(1.0f, row.available_size().x - 2 * (row.spacing().item_spacing.x + kHeaderButton));
    const tk::Response label =
        row.allocate_exact({width, kHeaderButton}, tk::Sense::hover(), row.make_id("edit-title"));
    auto galley = row.ctx().fonts().layout(tk::LayoutJob::single_row(
        text, tk::TextFormat{tools::family_font(row.ctx(), 15.5f, "semibold"), tokens.text}, width));
    row.painter().galley(label.rect.center() - galley->size() * 0.5f, *galley);
    tk::AccessNode& node = row.ctx().access().node(label.id);
    node.role = tk::Role::Label;
    node.label = text;
    widgets::hover_text(row, label, text);
    settings = widgets::icons::button(row, "settings", kHeaderButton, false, i18n::t("Preferences")).clicked;
    close = widgets::icons::button(row, "x", kHeaderButton, false, i18n::t("Close panel")).clicked;
  });
  if (settings) command = "app.preferences";
  if (close) pane.tools.left_panel_open = false;
  if (back) tools::back_to_all_tools(pane);
}

// Shows a tile for each quick command the sections offer, and puts the clicked one's id in
// `command`. Without a click, `command` keeps what it held.
void quick_page_actions(tk::Ui& ui, const tools::Pane& pane, std::span<const catalog::ToolSection> sections,
                        std::optional<std::string>& command) {
  std::vector<const catalog::ToolItem*> items;
  for (std::string_view id : kQuickCommands)
    if (const catalog::ToolItem* item = item_with(sections, id)) items.push_back(item);
  // Needed before the sums below: with no items, size() - 1 would wrap around and the width would
  // be divided by zero.
  if (items.empty()) return;
  const float gaps = kTileGap * static_cast<float>(items.size() - 1);
  // Four tiles in 240 leave 240 - 18 = 222 after three gaps of 6, so each is 55.5 wide. The row's
  // item spacing is set to the same gap, otherwise the tiles would not fill the width.
  const float width = std::max(0.0f, ui.available_size().x - gaps) / static_cast<float>(items.size());
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = kTileGap;
    for (const catalog::ToolItem* item : items) {
      const quarn_engine::commands::CommandSpec* spec = quarn_engine::commands::command(item->command);
      row.scope([&](tk::Ui& cell) {
        // A tile is live when its command is known and the pane's test accepts it; an empty
        // `enabled` function greys it. The scope confines the disabled state to this one cell.
        cell.set_enabled(spec != nullptr && pane.enabled && pane.enabled(*spec));
        const tk::Response r = page_tile(cell, item->icon, i18n::t(item->title), width);
        if (r.clicked && r.enabled) command = std::string(item->command);
      });
    }
  });
}

}  // namespace quarn_desktop::panels::edit
