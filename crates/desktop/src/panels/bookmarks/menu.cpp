// The item menu of one bookmark row: each entry proposes one action; the
// chosen one goes into the frame's action slot and closes the menu.

#include <functional>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/bookmarks.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::panels::bookmarks {

namespace act = editing::bookmarks::action;

namespace {

// One menu button; greyed ones neither close the menu nor act.
tk::Response entry(tk::Ui& body, std::string_view text, bool enabled, bool& chosen) {
  tk::Response r;
  body.scope([&](tk::Ui& item) {
    item.set_enabled(enabled);
    r = item.selectable(false, text);
    tk::AccessNode& node = body.ctx().access().node(r.id);
    node.role = tk::Role::MenuItem;
    node.label = std::string(text);
    chosen = enabled && r.clicked;
  });
  return r;
}

void plain(tk::Ui& body, std::optional<BmAction>& slot, std::string_view english, bool enabled,
           BmAction proposed) {
  bool chosen = false;
  entry(body, i18n::t(english), enabled, chosen);
  if (chosen) slot = std::move(proposed);
}

// An entry that opens a sub-menu beside it, drawn by `add` while open.
void sub_menu(tk::Ui& body, tk::Id menu, std::string_view english, std::string_view key,
              const std::function<void(tk::Ui&)>& add) {
  tk::Context& c = body.ctx();
  bool clicked = false;
  tk::Response opener = entry(body, i18n::t(english) + "  \xE2\x80\xBA", true, clicked);
  widgets::sub_menu(c, menu, menu.with(key), opener, add);
}

// "Style": Bold and Italic tick boxes; a click flips that style only.
void style_menu(tk::Ui& body, tk::Id menu, const Path& path, const OutlineItem& item,
                std::optional<BmAction>& local) {
  sub_menu(body, menu, "Style", "style", [&](tk::Ui& inner) {
    const std::string bold_text = i18n::t("Bold");
    const std::string italic_text = i18n::t("Italic");
    if (widgets::toggle(inner, {widgets::ToggleKind::Check, item.bold, bold_text}).clicked)
      local = act::Style{path, !item.bold, std::nullopt};
    if (widgets::toggle(inner, {widgets::ToggleKind::Check, item.italic, italic_text}).clicked)
      local = act::Style{path, std::nullopt, !item.italic};
  });
}

// "Colour": the named swatches, the bookmark's colour (black when it has
// none) ringed; a pick sets that colour.
void colour_menu(tk::Ui& body, tk::Id menu, const Path& path, const OutlineItem& item,
                 std::optional<BmAction>& local) {
  std::array<double, 3> current{0, 0, 0};
  if (item.color) current = {(*item.color)[0], (*item.color)[1], (*item.color)[2]};
  sub_menu(body, menu, "Colour", "colour", [&](tk::Ui& inner) {
    if (auto rgb = widgets::swatch_grid(inner, current)) local = act::Colour{path, *rgb};
  });
}

}  // namespace

void item_menu(tk::Ui& ui, tk::Id popup, std::optional<BmAction>& action, bool has_clipboard,
               const Path& path, std::size_t current_page, const OutlineItem& item, std::size_t siblings) {
  if (path.empty()) return;
  tk::Context& c = ui.ctx();
  const std::size_t depth = path.size() - 1;
  const std::size_t i = path.back();
  std::optional<BmAction> chosen;
  std::optional<BmAction> local;  // from a sub-menu, applied after the last entry

  plain(ui, chosen, "Rename", true, act::StartRename{path});
  {
    bool clicked = false;
    entry(ui, i18n::fmt(i18n::t("Set to current page ({n})"), {{"n", std::to_string(current_page + 1)}}),
          true, clicked);
    if (clicked) chosen = act::SetPage{path};
  }
  style_menu(ui, popup, path, item, local);
  colour_menu(ui, popup, path, item, local);
  ui.separator();
  plain(ui, chosen, "Move up", i != 0, act::MoveUp{path});
  plain(ui, chosen, "Move down", i + 1 < siblings, act::MoveDown{path});
  plain(ui, chosen, "Indent", i != 0, act::Indent{path});
  plain(ui, chosen, "Outdent", depth != 0, act::Outdent{path});
  ui.separator();
  plain(ui, chosen, "Cut", true, act::Cut{path});
  plain(ui, chosen, "Copy", true, act::Copy{path});
  plain(ui, chosen, "Paste", has_clipboard, act::Paste{i + 1, Path(path.begin(), path.end() - 1)});
  ui.separator();
  plain(ui, chosen, "Delete", true, act::Delete{path});

  if (local) chosen = std::move(local);
  if (chosen) {
    action = std::move(chosen);
    c.close_popup(popup);
  }
}

}  // namespace quarn_desktop::panels::bookmarks
