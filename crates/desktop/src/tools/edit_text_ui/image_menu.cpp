/*
 * Draws the context menu of one image on a page and carries out the entry clicked in it. The menu
 * is first built as a list of items holding closures and then drawn in order; a click just stores
 * the item's closure, which runs after the drawing and before the popup closes. Actions left to
 * the caller are written to the request out-parameter, changes to the image go through
 * detail::queue into the view's edit queue, and cropping switches the view's own state. The list
 * is rebuilt on each call, so its closures and enabled states match that call's arguments.
 */
#include "quarn_desktop/tools/edit_text_ui/image_menu.hpp"

#include <functional>
#include <string>
#include <vector>

#include "image_tool.hpp"
#include "quarn_desktop/canvas/page_menu.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::edit_text_ui::image {

namespace tk = weft_ui::tk;
using canvas::ImageAction;
using canvas::ImageKind;
using quarn_engine::doc_state::ImageEdit;

namespace {

// A menu line held as data, so the list is settled before drawing starts. act stays empty for
// separators and for the submenu opener, because the drawing loop reads it just for icons and
// entries.
struct Item {
  enum class Shape : std::uint8_t { Icon, Entry, Separator, Submenu };
  Shape shape = Shape::Entry;
  const char* icon = "";
  std::string text;
  bool enabled = true;
  std::function<void()> act;
  std::vector<Item> entries;  // a submenu's own entries
};

// One menu line; a click on an enabled one makes its act the chosen one.
void entry(tk::Ui& ui, const Item& it, std::function<void()>& chosen) {
  tk::Ui line = ui.child(ui.available_rect());
  line.set_enabled(it.enabled);
  const tk::Response r = line.selectable(false, it.text);
  ui.advance_past(r.rect);
  // The response id is known once the line has been drawn, so the accessibility node is filled in
  // afterwards.
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.label = it.text;
  node.role = tk::Role::MenuItem;
  node.enabled = it.enabled;
  if (it.enabled && r.clicked) chosen = it.act;
}

}  // namespace

void image_context_menu(tk::Ui& ui, canvas::DocView& view, std::span<const PageImage> images,
                        std::size_t page, std::size_t index, bool can_paste,
                        std::optional<canvas::CanvasAction>& request, std::optional<canvas::PagePoint> point,
                        std::uint16_t rotation, tk::Id popup) {
  // An index past the list draws nothing; the reference taken below needs a valid one.
  if (index >= images.size()) return;
  const PageImage& image = images[index];
  const bool form = image.is_form;
  // Builds the closure for an action that the caller carries out. It may capture the arguments by
  // reference because the chosen closure runs before this function returns; kind is copied since
  // it is gone as soon as leave returns.
  auto leave = [&](ImageKind kind) {
    return [&, kind] {
      ImageAction action{kind, page, index, std::nullopt, std::nullopt};
      if (kind == ImageKind::Paste) {
        action.target_page = page;
        // The point counts for this page alone: with the menu on page 2 and a point on page 3, the
        // paste keeps its target page but carries no position.
        if (point && point->page == page) action.position = std::array<double, 2>{point->x, point->y};
      }
      request = canvas::CanvasAction{canvas::CanvasAction::ImageRequest{action}};
    };
  };
  auto edit = [&](ImageEdit change) { return [&, change] { detail::queue(view, page, index, change); }; };
  // The flips mirror the image as the page shows it: a page turned by a
  // quarter swaps the image's own axes on screen.
  const bool quarter = rotation == 90 || rotation == 270;
  using S = Item::Shape;
  std::vector<Item> items;
  items.push_back(
      {S::Icon, "message-square", i18n::t("Add a sticky note here"), true, leave(ImageKind::CommentOn)});
  // A form gets no crop entry at all, unlike Replace and Save below, which stay visible but
  // disabled.
  if (!form)
    items.push_back({S::Icon, "crop", i18n::t("Crop"), true, [&] {
                       // Crop mode lives in the selection, so without one there is nothing to
                       // switch. The pending drag is cancelled before the crop box is set to the
                       // part of the image now shown.
                       auto& selection = view.requests.image_selection;
                       if (!selection) return;
                       selection->editing = true;
                       view.image_tool.cancel_drag();
                       view.image_tool.crop = detail::shown_box(image);
                     }});
  items.push_back(
      {S::Icon, "rotate-ccw", i18n::t("Rotate Counterclockwise"), true, edit({ImageEdit::Turn{3}})});
  items.push_back({S::Icon, "rotate-cw", i18n::t("Rotate Clockwise"), true, edit({ImageEdit::Turn{1}})});
  items.push_back({S::Separator});
  items.push_back({S::Entry, "", i18n::t("Cut Image"), true, leave(ImageKind::Cut)});
  items.push_back({S::Entry, "", i18n::t("Copy Image"), true, leave(ImageKind::Copy)});
  items.push_back({S::Entry, "", i18n::t("Paste"), can_paste, leave(ImageKind::Paste)});
  items.push_back({S::Separator});
  if (!form && image.has_editor_crop())
    items.push_back({S::Entry, "", i18n::t("Remove crop"), true, edit({ImageEdit::RemoveCrop{}})});
  // On an upright page horizontal queues Flip{true} and vertical Flip{false}; at rotation 90 the
  // two values trade places. A half turn keeps the axes and counts as upright.
  items.push_back({S::Entry, "", i18n::t("Flip horizontal"), true, edit({ImageEdit::Flip{!quarter}})});
  items.push_back({S::Entry, "", i18n::t("Flip vertical"), true, edit({ImageEdit::Flip{quarter}})});
  Item arrange{S::Submenu, "", i18n::t("Arrange image")};
  arrange.entries.push_back({S::Entry, "", i18n::t("Bring to front"), true, edit({ImageEdit::Arrange{0}})});
  arrange.entries.push_back({S::Entry, "", i18n::t("Send to back"), true, edit({ImageEdit::Arrange{1}})});
  arrange.entries.push_back({S::Entry, "", i18n::t("Bring forward"), true, edit({ImageEdit::Arrange{2}})});
  arrange.entries.push_back({S::Entry, "", i18n::t("Send backward"), true, edit({ImageEdit::Arrange{3}})});
  items.push_back(std::move(arrange));
  items.push_back({S::Entry, "", i18n::t("Replace image"), !form, leave(ImageKind::Replace)});
  items.push_back({S::Entry, "", i18n::t("Save Image As…"), !form, leave(ImageKind::Save)});
  items.push_back({S::Separator});
  items.push_back({S::Entry, "", i18n::t("Draw freehand"), true, leave(ImageKind::DrawOn)});
  items.push_back({S::Entry, "", i18n::t("Redact Image"), true, leave(ImageKind::MarkForRedaction)});
  items.push_back({S::Separator});
  items.push_back({S::Entry, "", i18n::t("Create Link…"), true, leave(ImageKind::Link)});
  items.push_back({S::Entry, "", i18n::t("Recognize Text…"), true, leave(ImageKind::RecogniseText)});
  items.push_back({S::Separator});
  items.push_back({S::Entry, "", i18n::t("Delete"), true, [&] {
                     // The selection goes first, so that it does not keep naming an image the
                     // queued edit removes.
                     view.requests.image_selection.reset();
                     detail::queue(view, page, index, ImageEdit{ImageEdit::Delete{}});
                   }});

  // The menu itself: `popup` is the deepest open popup, which is the
  // submenu while that is open. A choice closes the whole menu.
  const auto& open = ui.ctx().open_popups();
  // The submenu's id and the final close both hang on the outermost popup. Taking front() keeps
  // root the same whether or not the submenu is open.
  const tk::Id root = open.empty() ? popup : open.front();
  std::function<void()> chosen;
  std::size_t i = 0;
  while (i < items.size()) {
    if (items[i].shape == S::Icon) {
      // Neighbouring icons form one row: end stops at 4 for an ordinary image and at 3 for a form,
      // which has no crop icon.
      std::size_t end = i;
      while (end < items.size() && items[end].shape == S::Icon) ++end;
      // The icon row: the page menu's 24-point buttons, each showing its
      // icon and naming itself on hover.
      ui.horizontal([&](tk::Ui& row) {
        row.style_mut().spacing.item_spacing.x = canvas::page_menu::kIconSpacing;
        for (std::size_t k = i; k < end; ++k) {
          const Item& it = items[k];
          // The id comes from the icon name, so a button keeps it when the crop icon is absent.
          // Two icons of the same name in this row would share an id.
          tk::Ui cell = row.child_with_id(row.available_rect(), row.make_id(it.icon));
          cell.set_enabled(it.enabled);
          const tk::Response r = widgets::icons::button(cell, it.icon, canvas::page_menu::kIconSize, false, it.text);
          row.advance_past(r.rect);
          tk::AccessNode& node = row.ctx().access().node(r.id);
          node.role = tk::Role::Button;
          node.label = it.text;
          if (it.enabled && r.clicked) chosen = it.act;
        }
      });
      i = end;
      continue;
    }
    // i moves on here because the separator and submenu branches both continue. The reference
    // stays valid since items no longer grows.
    const Item& it = items[i++];
    if (it.shape == S::Separator) {
      ui.separator();
      continue;
    }
    if (it.shape == S::Submenu) {
      // The opener line, with the arrow other menus' submenus show; its
      // popup opens beside it while pointed at or when clicked.
      tk::Ui line = ui.child(ui.available_rect());
      const tk::Response opener = line.selectable(false, it.text + "  \xE2\x80\xBA");
      ui.advance_past(opener.rect);
      tk::AccessNode& node = ui.ctx().access().node(opener.id);
      // The accessible name leaves out the arrow, which is there for the eye.
      node.label = it.text;
      node.role = tk::Role::MenuItem;
      node.enabled = true;
      // The submenu's entries write to the same chosen, so a click there is handled below like one
      // in the main list.
      widgets::sub_menu(ui.ctx(), root, root.with("arrange"), opener, [&](tk::Ui& inner) {
        for (const Item& sub : it.entries) entry(inner, sub, chosen);
      });
      continue;
    }
    entry(ui, it, chosen);
  }
  if (chosen) {
    // Acting after the loop keeps a choice from changing the selection or the crop state while
    // lines are still being drawn.
    chosen();
    ui.ctx().close_popup(root);
  }
}

}  // namespace quarn_desktop::tools::edit_text_ui::image
