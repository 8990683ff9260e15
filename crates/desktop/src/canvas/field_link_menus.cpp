#include "quarn_desktop/canvas/field_link_menus.hpp"

#include <utility>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::canvas::field_link_menus {

namespace tk = weft_ui::tk;

namespace {

MenuLine separator() {
  MenuLine line;
  line.separator = true;
  return line;
}

MenuLine unavailable(std::string text, std::string_view id) {
  MenuLine line;
  line.text = std::move(text);
  line.reason = commands::not_available_text(id);
  return line;
}

MenuLine edit_line(std::string text, bool editable, LinkChoice choice) {
  MenuLine line;
  line.text = std::move(text);
  line.enabled = editable;
  if (!editable) line.reason = i18n::t("This document can't be changed.");
  line.choice = choice;
  return line;
}

}  // namespace

std::vector<MenuLine> link_lines(bool editable) {
  std::vector<MenuLine> lines;
  // The link-properties dialog belongs to the link tool, not built yet.
  lines.push_back(unavailable(i18n::t("Properties…"), "link.properties"));
  lines.push_back(edit_line(i18n::t("Delete"), editable, LinkChoice::Delete));
  lines.push_back(separator());
  lines.push_back(edit_line(i18n::t("Remove all links"), editable, LinkChoice::RemoveAll));
  return lines;
}

bool choose_link(ViewRequests& view, const quarn_engine::document::Document& doc, LinkChoice choice) {
  if (!view.selected_link) return false;
  switch (choice) {
    case LinkChoice::Properties:
      return false;
    case LinkChoice::Delete: {
      const quarn_annot::links::LinkItem* item = page_link(doc, *view.selected_link);
      // A link no longer in the document cannot stay selected either.
      view.selected_link.reset();
      view.pressed_link.reset();
      if (!item) return false;
      view.queue_edit(quarn_engine::edit::DeleteLinks{{*item}});
      return true;
    }
    case LinkChoice::RemoveAll:
      view.queue_edit(quarn_engine::edit::RemoveAllLinks{std::nullopt});
      view.selected_link.reset();
      view.pressed_link.reset();
      return true;
  }
  return false;
}

std::vector<MenuLine> field_lines(const tools::prepare::PrepareView& prepare) {
  std::vector<MenuLine> lines;
  if (!prepare.selected.empty()) {
    lines.push_back(unavailable(i18n::t("Align"), "prepare.align"));
    lines.push_back(unavailable(i18n::t("Distribute"), "prepare.distribute"));
    lines.push_back(unavailable(i18n::t("Set Fields to Same Size"), "prepare.same_size"));
    lines.push_back(separator());
  }
  lines.push_back(unavailable(i18n::t("Properties…"), "prepare.properties"));
  lines.push_back(unavailable(i18n::t("Duplicate…"), "prepare.duplicate"));
  lines.push_back(separator());
  lines.push_back(unavailable(prepare.selected.empty() ? i18n::t("Delete") : i18n::t("Delete selected fields"),
                              "prepare.delete"));
  return lines;
}

bool link_menu(tk::Ui& ui, ViewRequests& view, const quarn_engine::document::Document* doc, bool editable,
               tk::Id popup) {
  if (!view.selected_link) return false;
  for (const MenuLine& line : link_lines(editable)) {
    if (line.separator) {
      ui.separator();
      continue;
    }
    tk::Ui row = ui.child(ui.available_rect());
    row.set_enabled(line.enabled);
    const tk::Response r = row.selectable(false, line.text);
    ui.advance_past(r.rect);
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    node.label = line.text;
    node.role = tk::Role::MenuItem;
    node.enabled = line.enabled;
    if (!line.reason.empty()) node.description = line.reason;
    if (line.enabled && r.clicked && line.choice && doc) {
      choose_link(view, *doc, *line.choice);
      ui.ctx().close_popup(popup);
    }
  }
  return true;
}

}  // namespace quarn_desktop::canvas::field_link_menus
