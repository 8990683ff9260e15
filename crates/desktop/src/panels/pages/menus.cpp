// The page context menu of a thumbnail and the page tools menu of the Pages
// header. Neither changes the document: the context menu leaves a page
// command or a pending edit in the view, the tools menu a command id in the
// pane's requests.

#include "menus.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/pages.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::panels::pages {

namespace {

using canvas::PageCommand;
using Kind = PageCommand::Kind;

// Both menus leave requests behind instead of carrying them out. page_menu first settles which
// pages are selected, then stores a clicked entry in the view as a page command or hands it to
// delete_pages, which queues the edit. page_tools_menu translates kPageTools into entries,
// page_tools draws them under a button and hands back the chosen command id, and that id goes to
// ctx.out.command. Whether a popup is open is kept by the tk context under the popup's id.
tk::FontId medium(float size) { return tk::FontId{size, tk::FontFamily::named("medium")}; }

}  // namespace

void page_menu(tk::Ui& ui, canvas::DocView& view, std::size_t page, bool editable, std::size_t page_count,
               tk::Id popup) {
  // A right click outside the selection acts on that page alone; one inside
  // keeps the selection.
  {
    const std::vector<std::size_t> targets = view.target_pages();
    // The range test keeps a page index past the end out of the selection. With pages 2 and 3 as
    // targets, a right click on 5 leaves only 5 selected, one on 3 leaves both.
    if (page < page_count && std::find(targets.begin(), targets.end(), page) == targets.end()) {
      view.selected_pages = {page};
      view.selection_anchor = page;
    }
  }
  // Counted after the selection may have been replaced, so that the Delete entry below is judged
  // by the pages it would act on.
  const std::size_t targets = view.target_pages().size();

  enum class Act { Command, Split, Delete, Separator };
  struct Entry {
    std::string_view text;
    bool enabled;
    Act act;
    PageCommand command;
  };
  // Entries that change the document need `editable`; extracting, splitting and copying do not.
  // Delete must also leave a page over: of 3 pages, 2 targets enable it and 3 disable it.
  const Entry entries[] = {
      {"Extract pages", true, Act::Command, PageCommand::of(Kind::ExtractPages)},
      {"Send pages to OCR editor…", true, Act::Command, PageCommand::of(Kind::SendToOcrEditor)},
      {"Split document…", true, Act::Split, PageCommand::of(Kind::SplitAtSelection)},
      {"Replace pages…", editable, Act::Command, PageCommand::of(Kind::ReplacePages)},
      {{}, true, Act::Separator, {}},
      {"Cut", editable, Act::Command, PageCommand::copy_pages(true)},
      {"Copy", true, Act::Command, PageCommand::copy_pages(false)},
      {"Paste after", editable, Act::Command, PageCommand::of(Kind::PastePages)},
      {{}, true, Act::Separator, {}},
      {"Delete pages", editable && targets < page_count, Act::Delete, {}},
  };
  for (const Entry& e : entries) {
    if (e.act == Act::Separator) {
      ui.separator();
      continue;
    }
    const tk::Response r = widgets::menu_entry(ui, i18n::t(e.text), e.enabled);
    // A disabled entry is still drawn, but its click is dropped here as well.
    if (!e.enabled || !r.clicked) continue;
    switch (e.act) {
      case Act::Split:
        // The split goes before each selected page: with none selected, the
        // clicked one.
        if (view.selected_pages.empty()) {
          const std::size_t only[] = {page};
          view.select_pages(only);
        }
        view.page_command = e.command;
        break;
      case Act::Delete: delete_pages(view, page_count); break;
      // Only Act::Command gets here, since separators have already been skipped.
      default: view.page_command = e.command; break;
    }
    ui.ctx().close_popup(popup);
  }
}

void page_tools(tk::Ui& ui, bool enabled, std::span<const PageToolEntry> entries,
                std::optional<std::string>& chosen) {
  tk::Context& tc = ui.ctx();
  // The button sits in a child so that disabling it leaves `ui` itself enabled; the parent then
  // has to be told of the space used.
  tk::Ui scope = ui.child(ui.available_rect());
  scope.set_enabled(enabled);
  const tk::Response button = widgets::icons::button(scope, "ellipsis", 26.0f, false, i18n::t("Page tools"));
  ui.advance_past(button.rect);
  tk::Popup menu;
  menu.id = button.id.with("page-tools");
  menu.anchor = button.rect;
  menu.min_width = 260.0f;
  menu.close = tk::PopupClose::CloseOnClickOutside;
  if (button.clicked && enabled) tc.toggle_popup(menu.id);
  // A menu left open while the tools went out of reach closes.
  if (!enabled && tc.is_popup_open(menu.id)) tc.close_popup(menu.id);
  const theme::Tokens tokens = theme::Tokens::get(tc);
  menu.show(tc, [&](tk::Ui& body) {
    body.set_min_width(260.0f);
    for (std::size_t n = 0; n < entries.size() && n < kMaxPageTools; ++n) {
      const PageToolEntry& tool = entries[n];
      // An empty command ends the menu: entries after it are not drawn either.
      if (tool.command.empty()) break;
      const auto* entry = quarn_engine::commands::command(tool.command);
      // A command that is not registered, or has no icon, gets the plain square.
      const std::string_view icon = entry && !entry->icon.empty() ? entry->icon : std::string_view("square");
      // The row's id comes from its command, so commands must differ within one menu.
      const tk::Response row = body.allocate_exact({std::max(260.0f, body.available_size().x), 30.0f},
                                                   tk::Sense::clicks(), menu.id.with(tool.command));
      auto [hover, press] = theme::Press::track(body, row);
      theme::Press::wash(hover, press, body, row.rect, 6, false);
      const tk::Rect icon_box = tk::Rect::from_min_size({row.rect.min.x + 8.0f, row.rect.min.y + 7.0f}, {16.0f, 16.0f});
      widgets::icons::paint(body, icon_box, icon, 16.0f, tokens.icon);
      widgets::paint_left(body, {row.rect.min.x + 34.0f, row.rect.center().y}, tool.label, medium(13.0f), tokens.text,
                          std::max(0.0f, row.rect.width() - 40.0f));
      // The row is painted by hand, so its role and label for assistive tools have to be set here.
      tk::AccessNode& node = tc.access().node(row.id);
      node.role = tk::Role::MenuItem;
      node.label = tool.label;
      if (row.hovered) tc.set_cursor(tk::CursorIcon::PointingHand);
      if (row.clicked) {
        chosen = tool.command;
        tc.close_popup(menu.id);
      }
    }
  });
}

void page_tools_menu(tk::Ui& ui, InspectorContext& ctx) {
  const bool enabled = !ctx.input_blocked && !ctx.view.dragged_pages && ctx.editable;
  std::vector<PageToolEntry> entries;
  entries.reserve(kPageTools.size());
  for (const PageTool& tool : kPageTools) entries.push_back({std::string(tool.command), i18n::t(tool.tooltip)});
  std::optional<std::string> chosen;
  page_tools(ui, enabled, entries, chosen);
  // Without a choice, a command already waiting in ctx.out is left as it is.
  if (chosen) ctx.out.command = std::move(chosen);
}

}  // namespace quarn_desktop::panels::pages
