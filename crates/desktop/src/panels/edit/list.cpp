// The Edit panel's list: page commands, the content to add, and the
// related tool groups.

#include <algorithm>
#include <string>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::panels::edit {

namespace {

namespace catalog = quarn_engine::catalog;

// Content rows shown before the list is expanded; the More link appears when there are more than
// this.
constexpr std::size_t kCollapsedContent = 5;
constexpr std::string_view kOtherGroups[] = {"combine", "redact", "form"};

}  // namespace

// Lays out the three sections and reports choices through `slots`: a command to run or a tool
// group to open. Nothing is run from here, and a slot without a click keeps its earlier value.
void edit_panel(tk::Ui& ui, const tools::Pane& pane, const theme::Tokens& tokens,
                std::span<const catalog::ToolSection> sections, Slots& slots) {
  const tk::Rect avail = ui.available_rect();
  tk::Ui list = ui.child_with_id(
      tk::Rect::from_min_size(avail.min, {std::max(0.0f, avail.width() - 18), avail.height()}),
      ui.make_id("edit-list"));
  const bool document = pane.document;

  widgets::section_title(list, "Modify page");
  quick_page_actions(list, pane, sections, slots.command);
  list.add_space(2);
  // Takes the first item with this command, wherever it sits; if no section has it, the row is
  // simply not drawn.
  const catalog::ToolItem* organize = nullptr;
  for (const auto& section : sections)
    for (const auto& item : section.items)
      if (!organize && item.command == "page.organize") organize = &item;
  if (organize &&
      edit_row(list, tokens, organize->icon, i18n::t(organize->title), organize->tag.has_value()).clicked) {
    // With a document the row opens the organize group; without one it hands over the command
    // itself.
    if (document)
      slots.group = "organize";
    else
      slots.command = "page.organize";
  }

  widgets::section_title(list, "Add content");
  // Pointers into `sections`, gathered first so that the count is known before deciding how many
  // rows to show. The section is matched by its untranslated title.
  std::vector<const catalog::ToolItem*> content;
  for (const auto& section : sections)
    if (section.title == "Add content")
      for (const auto& item : section.items)
        if (item.command != "edit.edit_text") content.push_back(&item);
  const tk::Id expanded_id = ui.make_id("add-content-expanded");
  // Whether the list is expanded lives in the context's memory under this id, not in the pane;
  // nothing stored yet means collapsed.
  bool expanded = list.ctx().memory().read<bool>(expanded_id).value_or(false);
  // Eight items give five rows while collapsed and eight when expanded; three items give three
  // rows either way and no link.
  const std::size_t shown = expanded ? content.size() : std::min(content.size(), kCollapsedContent);
  for (std::size_t i = 0; i < shown; ++i) {
    const catalog::ToolItem& item = *content[i];
    const tk::Response row = edit_row(list, tokens, item.icon, i18n::t(item.title), item.tag.has_value());
    if (!item.commands.empty()) {
      // Called on every pass, not just after a click, because the menu has to be drawn for as long
      // as it is open. An item with its own commands reports the one picked there, not
      // item.command.
      if (auto picked = actions_menu(pane, list, row, item.commands,
                                     {row.rect.max.x - 14, row.rect.center().y}, tokens.text))
        slots.command = std::move(picked);
    } else if (row.clicked) {
      slots.command = std::string(item.command);
    }
  }
  if (content.size() > kCollapsedContent) {
    list.add_space(4);
    const std::string text = expanded ? i18n::t("Less") : i18n::t("More");
    auto galley = list.ctx().fonts().layout(tk::LayoutJob::single_row(
        text, tk::TextFormat{tools::family_font(list.ctx(), 13, "medium"), tokens.accent_text}));
    // The id does not depend on the caption, so the link stays the same widget when More turns
    // into Less.
    const tk::Response link = list.allocate_exact(galley->size(), tk::Sense::clicks(), list.make_id("more"));
    list.painter().galley(link.rect.min, *galley);
    tk::AccessNode& node = list.ctx().access().node(link.id);
    node.role = tk::Role::Button;
    node.label = text;
    if (link.hovered) list.ctx().set_cursor(tk::CursorIcon::PointingHand);
    // Takes effect on the next pass, since the rows above were already laid out with the old
    // value.
    if (link.clicked) list.ctx().memory().insert(expanded_id, !expanded);
  }

  widgets::section_title(list, "Other options");
  for (std::string_view id : kOtherGroups) {
    const catalog::ToolGroup* group = catalog::group(id);
    // A group the catalog does not know is skipped without leaving a gap.
    if (!group) continue;
    if (edit_row(list, tokens, group->icon, i18n::t(group->title), group->tag.has_value()).clicked)
      slots.group = std::string(group->id);
  }
  // The rows were laid out in a child area, so the parent is moved past the space they took.
  ui.advance_past(list.min_rect());
}

}  // namespace quarn_desktop::panels::edit
