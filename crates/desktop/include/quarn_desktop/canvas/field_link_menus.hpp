#pragma once
// The menus a right click opens instead of the page menu when a link is
// selected (the link tool) or a form field is the primary one of the
// preparation selection. Entries only record: a document change becomes the
// view's pending edit, carried out after the frame. Entries whose operation
// this build lacks are dimmed with the "not available" reason.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tool_states/prepare.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::field_link_menus {

enum class LinkChoice : std::uint8_t { Properties, Delete, RemoveAll };

// One line of either menu; a separator has no text, a submenu has lines.
struct MenuLine {
  std::string text;
  bool enabled = false;
  std::string reason;  // why it is dimmed; empty when enabled
  std::optional<LinkChoice> choice;
  bool separator = false;
  std::optional<tool_states::prepare::Arrange> arrange;
  bool delete_selection = false;
  bool properties = false;  // opens the primary field's properties
  bool duplicate = false;   // opens the Duplicate Field dialog for the primary field
  std::vector<MenuLine> submenu;
};

// The link menu, top to bottom: "Properties…", "Delete", a separator,
// "Remove all links". The two removals need an editable document.
std::vector<MenuLine> link_lines(bool editable);

// Carries a choice out on the selected link: a removal becomes the pending
// edit (replacing one waiting) and the link is no longer selected or
// pressed. False when nothing was recorded: the choice is not available, no
// link is selected, or the selected link is not in the document.
bool choose_link(ViewRequests& view, const quarn_engine::document::Document& doc, LinkChoice choice);

// The form-field menu for a preparation selection with a primary field: the
// "Align", "Distribute" and "Set Fields to Same Size" submenus when further
// fields are selected, then "Properties…", "Duplicate…" and the deletion.
// Arranging, duplicating and deleting need an editable document.
std::vector<MenuLine> field_lines(const tool_states::prepare::PrepareView& prepare, bool editable);

// Carries out a field-menu line: an arrangement or the deletion becomes the
// view's pending edit, "Properties…" and "Duplicate…" the view's request for
// their dialog. False when it yields nothing.
bool choose_field_line(ViewRequests& view, tool_states::prepare::PrepareView& prepare,
                       std::span<const quarn_forms::Field> fields, const MenuLine& line);

// The body of the field menu while the preparation selection has a primary
// field; false (drawing nothing) otherwise.
bool field_menu(weft_ui::tk::Ui& ui, ViewRequests& view, tool_states::prepare::PrepareView& prepare,
                std::span<const quarn_forms::Field> fields, bool editable, weft_ui::tk::Id popup);

// The body of the link menu while a link is selected; false (drawing
// nothing) when none is, so the page menu is shown instead.
bool link_menu(weft_ui::tk::Ui& ui, ViewRequests& view, const quarn_engine::document::Document* doc, bool editable,
               weft_ui::tk::Id popup);

}  // namespace quarn_desktop::canvas::field_link_menus
