// The Edit panel's header row and its quick page actions.

#include <algorithm>
#include <string>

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

constexpr float kHeaderButton = 26.0f;
constexpr float kQuickButton = 34.0f;
constexpr std::string_view kQuickCommands[] = {"page.rotate", "page.insert", "page.delete", "page.extract"};

const catalog::ToolItem* item_with(std::span<const catalog::ToolSection> sections, std::string_view command) {
  for (const auto& section : sections)
    for (const auto& item : section.items)
      if (item.command == command) return &item;
  return nullptr;
}

}  // namespace

void edit_panel_header(tk::Ui& ui, tools::Pane& pane, bool offer_back, std::string_view title,
                       const theme::Tokens& tokens, std::optional<std::string>& command) {
  bool back = false, settings = false, close = false;
  ui.horizontal([&](tk::Ui& row) {
    if (offer_back)
      back = widgets::icons::button(row, "chevron-left", kHeaderButton, false, i18n::t("Back to all tools"))
                 .clicked;
    const std::string text = offer_back ? i18n::t(title) : i18n::t("Edit");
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

void quick_page_actions(tk::Ui& ui, const tools::Pane& pane, std::span<const catalog::ToolSection> sections,
                        std::optional<std::string>& command) {
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    for (std::string_view id : kQuickCommands) {
      const catalog::ToolItem* item = item_with(sections, id);
      if (!item) continue;
      const quarn_engine::commands::CommandSpec* spec = quarn_engine::commands::command(id);
      row.scope([&](tk::Ui& cell) {
        cell.set_enabled(spec != nullptr && pane.enabled && pane.enabled(*spec));
        const tk::Response r =
            widgets::icons::button(cell, item->icon, kQuickButton, false, i18n::t(item->title));
        if (r.clicked && r.enabled) command = std::string(item->command);
      });
    }
  });
}

}  // namespace quarn_desktop::panels::edit
