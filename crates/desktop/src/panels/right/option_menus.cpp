// The bodies of the Inspector header's "Bookmark options" and "Layer
// options" menus. The header owns the menus' buttons and popups; an entry
// only leaves its request in the frame's slots and closes its menu.

#include <limits>

#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/views.hpp"

namespace quarn_desktop::panels::right {

namespace {

constexpr float kMenuMinWidth = 200.0f;

// A plain menu entry; true when it was chosen this frame.
bool entry(tk::Ui& ui, std::string_view english, bool enabled = true) {
  return widgets::menu_entry(ui, i18n::t(english), enabled).clicked;
}

// The menu this body is drawn in is the deepest one open; a choice closes it
// in the same frame.
void close_menu(tk::Ui& ui) {
  const auto& open = ui.ctx().open_popups();
  if (!open.empty()) ui.ctx().close_popup(open.back());
}

}  // namespace

void bookmark_options(tk::Ui& ui, InspectorContext& ctx) {
  namespace act = editing::bookmarks::action;
  ui.set_min_width(kMenuMinWidth);
  bool chosen = false;
  // Making bookmarks needs a document that takes edits; folding them needs
  // bookmarks to fold. Making them from the structure is offered to every
  // editable document: one without tagged headings is told so when it runs.
  if (ctx.editable) {
    if (entry(ui, "New bookmarks from structure")) {
      ctx.out.bookmark = act::FromStructure{};
      chosen = true;
    }
    if (entry(ui, "New bookmarks from text styles…")) {
      ctx.out.bookmark = act::FromTextStyles{};
      chosen = true;
    }
    // Pasted at the end of the top level: no bookmark is the target.
    if (entry(ui, "Paste bookmarks", ctx.bookmark_clipboard)) {
      ctx.out.bookmark = act::Paste{std::numeric_limits<std::size_t>::max(), {}};
      chosen = true;
    }
  }
  if (!ctx.info.outline.empty()) {
    if (entry(ui, "Expand all bookmarks")) {
      ctx.out.expand_bookmarks = true;
      ctx.out.expand_top_level = false;
      chosen = true;
    }
    if (entry(ui, "Expand top-level bookmarks")) {
      ctx.out.expand_bookmarks.reset();
      ctx.out.expand_top_level = true;
      chosen = true;
    }
    if (entry(ui, "Collapse all bookmarks")) {
      ctx.out.expand_bookmarks = false;
      ctx.out.expand_top_level = false;
      chosen = true;
    }
  }
  if (chosen) close_menu(ui);
}

void layer_options(tk::Ui& ui, InspectorContext& ctx) {
  ui.set_min_width(kMenuMinWidth);
  if (entry(ui, "Reset to Initial Visibility")) {
    ctx.out.reset_layers = true;
    close_menu(ui);
  }
}

}  // namespace quarn_desktop::panels::right
