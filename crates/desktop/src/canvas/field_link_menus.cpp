/*
 * Builds the context menus for links and for form fields as lists of line records, draws them, and
 * turns a click into a change on the view. Building is kept apart from acting: one function makes
 * the lines, another carries out a chosen line, and the two menu functions at the end join them
 * each time they draw. Choices that open a dialog only fill a slot in the view, while the others
 * queue an edit there. A line's flags and optional values, not its translated text, decide what a
 * click does.
 */
#include "quarn_desktop/canvas/field_link_menus.hpp"

#include <utility>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::canvas::field_link_menus {

namespace tk = weft_ui::tk;

namespace {

MenuLine separator() {
  MenuLine line;
  line.separator = true;
  return line;
}

// When the document can't be changed the line stays in the menu, disabled, and its reason becomes
// the accessibility description in menu_entry.
MenuLine edit_line(std::string text, bool editable, LinkChoice choice) {
  MenuLine line;
  line.text = std::move(text);
  line.enabled = editable;
  if (!editable) line.reason = i18n::t("This document can't be changed.");
  line.choice = choice;
  return line;
}

// One menu entry; a click on an enabled one reports true.
bool menu_entry(tk::Ui& ui, const MenuLine& line, std::string_view shown, tk::Response* out = nullptr) {
  // The entry gets its own child so that disabling it leaves the rows after it alone; the parent
  // is then moved past the space the row took.
  tk::Ui row = ui.child(ui.available_rect());
  row.set_enabled(line.enabled);
  const tk::Response r = row.selectable(false, shown);
  ui.advance_past(r.rect);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  // The label comes from the line, not from the text shown, which for a submenu also carries an
  // arrow.
  node.label = line.text;
  node.role = tk::Role::MenuItem;
  node.enabled = line.enabled;
  if (!line.reason.empty()) node.description = line.reason;
  if (out) *out = r;
  return line.enabled && r.clicked;
}

}  // namespace

// Properties stays enabled in a document that can't be changed, since choosing it queues no edit.
std::vector<MenuLine> link_lines(bool editable) {
  std::vector<MenuLine> lines;
  MenuLine properties;
  properties.text = i18n::t("Properties…");
  properties.enabled = true;
  properties.choice = LinkChoice::Properties;
  lines.push_back(std::move(properties));
  lines.push_back(edit_line(i18n::t("Delete"), editable, LinkChoice::Delete));
  lines.push_back(separator());
  lines.push_back(edit_line(i18n::t("Remove all links"), editable, LinkChoice::RemoveAll));
  return lines;
}

bool choose_link(ViewRequests& view, const quarn_engine::document::Document& doc, LinkChoice choice) {
  if (!view.selected_link) return false;
  switch (choice) {
    case LinkChoice::Properties:
      // The dialog opens after the frame, from the view's slot.
      view.link_properties = *view.selected_link;
      return true;
    case LinkChoice::Delete: {
      // Looked up before the resets below, which empty the optional that names the link.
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
      // The selection and the press would otherwise still name a link that the queued edit
      // removes.
      view.selected_link.reset();
      view.pressed_link.reset();
      return true;
  }
  return false;
}

std::vector<MenuLine> field_lines(const tool_states::prepare::PrepareView& prepare, bool editable) {
  using tool_states::prepare::Arrange;
  auto action = [&](std::string_view english) {
    MenuLine line = edit_line(i18n::t(english), editable, LinkChoice::Properties);
    // edit_line needs some LinkChoice, so one is passed and cleared again: a field line must not
    // carry a link's action.
    line.choice.reset();
    return line;
  };
  auto arranged = [&](std::string_view english, Arrange mode) {
    MenuLine line = action(english);
    line.arrange = mode;
    return line;
  };
  auto group = [&](std::string_view english, std::vector<MenuLine> entries) {
    MenuLine line;
    line.text = i18n::t(english);
    // A group opens even when the document can't be changed, so its disabled entries and their
    // reason can still be seen.
    line.enabled = true;
    line.submenu = std::move(entries);
    return line;
  };
  std::vector<MenuLine> lines;
  // Arranging needs a second field. With only the primary selected the menu has four lines,
  // counting the separator; with others it has eight, the three groups and their separator coming
  // first.
  if (!prepare.others.empty()) {
    lines.push_back(group("Align", {arranged("Left", Arrange::AlignLeft), arranged("Right", Arrange::AlignRight),
                                    arranged("Top", Arrange::AlignTop), arranged("Bottom", Arrange::AlignBottom),
                                    arranged("Center vertically", Arrange::CentreVertically),
                                    arranged("Center horizontally", Arrange::CentreHorizontally)}));
    lines.push_back(group("Distribute", {arranged("Horizontally", Arrange::DistributeHorizontally),
                                         arranged("Vertically", Arrange::DistributeVertically)}));
    lines.push_back(group("Set Fields to Same Size",
                          {arranged("Height", Arrange::SameHeight), arranged("Width", Arrange::SameWidth),
                           arranged("Both", Arrange::SameSize)}));
    lines.push_back(separator());
  }
  MenuLine properties = action("Properties…");
  // Undoes the disabled state and the reason that action gives in a document that can't be
  // changed.
  properties.enabled = true;
  properties.reason.clear();
  properties.properties = true;
  lines.push_back(std::move(properties));
  MenuLine duplicate = action("Duplicate…");
  duplicate.duplicate = true;
  lines.push_back(std::move(duplicate));
  lines.push_back(separator());
  MenuLine remove = action(prepare.others.empty() ? "Delete" : "Delete selected fields");
  remove.delete_selection = true;
  lines.push_back(std::move(remove));
  return lines;
}

// Returns true only if a slot was filled or an edit queued. Arranging and deleting may yield no
// edit, and then the view is left as it was.
bool choose_field_line(ViewRequests& view, tool_states::prepare::PrepareView& prepare,
                       std::span<const quarn_forms::Field> fields, const MenuLine& line) {
  std::optional<quarn_engine::edit::Edit> change;
  if (line.properties && prepare.primary) {
    view.field_properties = *prepare.primary;
    return true;
  }
  if (line.duplicate && prepare.primary) {
    view.duplicate_field = prepare.primary->first;
    return true;
  }
  if (line.arrange)
    change = tool_states::prepare::arrange(fields, prepare.primary, prepare.others, *line.arrange);
  else if (line.delete_selection)
    change = tool_states::prepare::delete_selected(prepare);
  if (!change) return false;
  view.queue_edit(std::move(*change));
  return true;
}

namespace {

// Draws one level and calls itself for each submenu. `menu` is the popup being drawn and changes
// with depth; `root` stays the outermost one, so a choice at any depth closes from there, even if
// it led to no edit.
void menu_lines(tk::Ui& ui, ViewRequests& view, tool_states::prepare::PrepareView& prepare,
                std::span<const quarn_forms::Field> fields, const std::vector<MenuLine>& lines, tk::Id menu,
                tk::Id root) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MenuLine& line = lines[i];
    if (line.separator) {
      ui.separator();
      continue;
    }
    if (line.submenu.empty()) {
      if (menu_entry(ui, line, line.text)) {
        choose_field_line(view, prepare, fields, line);
        ui.ctx().close_popup(root);
      }
      continue;
    }
    tk::Response opener;
    // The escaped bytes are the UTF-8 form of ›, added for display only.
    const bool clicked = menu_entry(ui, line, line.text + "  \xE2\x80\xBA", &opener);
    tk::Popup sub;
    // The id comes from the group's text, so groups within one menu need different texts, in
    // translation too.
    sub.id = menu.with(line.text);
    sub.parent = menu;
    sub.anchor = opener.rect;
    sub.placement = tk::Placement::right_start();
    sub.fallbacks = {tk::Placement::left_start()};
    sub.close = tk::PopupClose::CloseOnClickOutside;
    sub.show(ui.ctx(), [&](tk::Ui& inner) { menu_lines(inner, view, prepare, fields, line.submenu, sub.id, root); });
    tk::Context& c = ui.ctx();
    // Hovering opens the submenu as a click does; the check avoids asking again while it is open.
    if ((clicked || opener.hovered) && !sub.is_open(c)) c.open_popup(sub.id, menu);
    c.access().node(opener.id).expanded = sub.is_open(c);
  }
}

}  // namespace

// At the top level the popup is both the current menu and the root.
bool field_menu(tk::Ui& ui, ViewRequests& view, tool_states::prepare::PrepareView& prepare,
                std::span<const quarn_forms::Field> fields, bool editable, tk::Id popup) {
  if (!prepare.primary) return false;
  menu_lines(ui, view, prepare, fields, field_lines(prepare, editable), popup, popup);
  return true;
}

bool link_menu(tk::Ui& ui, ViewRequests& view, const quarn_engine::document::Document* doc, bool editable,
               tk::Id popup) {
  if (!view.selected_link) return false;
  for (const MenuLine& line : link_lines(editable)) {
    if (line.separator) {
      ui.separator();
      continue;
    }
    // Without a document the lines are still drawn, but a click does nothing and the popup stays
    // open.
    if (menu_entry(ui, line, line.text) && line.choice && doc) {
      choose_link(view, *doc, *line.choice);
      ui.ctx().close_popup(popup);
    }
  }
  return true;
}

}  // namespace quarn_desktop::canvas::field_link_menus
