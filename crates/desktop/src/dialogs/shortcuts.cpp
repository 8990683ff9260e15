// The keyboard shortcuts table, rebuilt each frame in the UI language.

#include <algorithm>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;
namespace cmd = quarn_engine::commands;

// Builds the table in two parts: first the commands that declare a shortcut, in the order of
// COMMANDS, then fixed rows for keys and gestures written out here. Both parts format command
// shortcuts through commands::shortcut_label, so they look alike.
std::vector<std::pair<std::string, std::string>> shortcut_rows(const tk::Context& ctx) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const cmd::CommandSpec& spec : cmd::COMMANDS) {
    if (!spec.shortcut) continue;
    // Trailing ellipses are cut from the label, so "Print…" would be listed as "Print". The cut is
    // made in bytes, by the encoded size of the ellipsis, so no partial character is left behind.
    std::string action = i18n::menu_label(spec.id, spec.label);
    while (action.ends_with("\u2026")) action.resize(action.size() - std::string_view("\u2026").size());
    rows.emplace_back(commands::shortcut_label(ctx, *spec.shortcut), std::move(action));
  }
  // Formats a shortcut that is not taken from COMMANDS; only the key and Shift vary between the
  // rows that use it.
  auto key = [&](std::string_view k, bool shift = false) {
    return commands::shortcut_label(ctx, cmd::Shortcut{k, true, shift, false});
  };
  auto both = [](std::string a, const std::string& b) { return std::move(a) + " / " + b; };
  // The typographic minus sign, not the ASCII hyphen, for the zoom and rotate rows.
  const std::string minus = "\u2212";
  rows.emplace_back(both(key("G"), key("G", true)), i18n::t("Next / previous match"));
  rows.emplace_back(key("C"), i18n::t("Copy selected text"));
  rows.emplace_back(i18n::t("Double-click"), i18n::t("Select a word"));
  rows.emplace_back(i18n::key_name("Esc"), i18n::t("Clear selection / close find"));
  rows.emplace_back(key("1"), i18n::t("Actual size"));
  rows.emplace_back(key("0"), i18n::t("Zoom to page level"));
  rows.emplace_back(key("2"), i18n::t("Fit to width"));
  rows.emplace_back(
      both(key("+"), key(minus)),
      i18n::fmt(i18n::t("Zoom in / out (also pinch or {key}-scroll)"), {{"key", i18n::key_name("Ctrl")}}));
  rows.emplace_back(both(key("+", true), key(minus, true)), i18n::t("Rotate view"));
  rows.emplace_back(both(i18n::key_name("Home"), i18n::key_name("End")), i18n::t("First / last page"));
  // The bare arrows are listed first, then the same arrows with the modifier that key adds.
  rows.emplace_back("\u2190 / \u2192, " + both(key("\u2190"), key("\u2192")), i18n::t("Previous / next page"));
  rows.emplace_back(i18n::key_name("Alt") + "+\u2190 / " + i18n::key_name("Alt") + "+\u2192",
                    both(i18n::t("Previous view"), i18n::t("Next view")));
  rows.emplace_back(i18n::t("V"), i18n::t("Select (V)"));
  rows.emplace_back(i18n::t("H / Space (hold)"), i18n::t("Hand (H)"));
  rows.emplace_back(i18n::key_name("Delete"), i18n::t("Delete selected pages (Organize)"));
  rows.emplace_back(key("A"), i18n::t("Select all pages (Organize)"));
  return rows;
}

// Measures all rows first, then draws them in a scroll area at fixed offsets. The measuring has to
// come first because the key column's width and the common row height depend on the widest and
// tallest entries.
void dialog_shortcuts(tk::Ui& ui) {
  const Tokens tokens = Tokens::get(ui.ctx());
  const float top = ui.cursor().y;
  title_row(ui, "", i18n::t("Keyboard shortcuts"), 18.0f);
  ui.add_space(8);
  // In a window too short for the whole dialog the table gives up height,
  // so the title and the footer (16 points under the table, then its
  // buttons) stay on screen and the rows scroll.
  const float room = ui.ctx().screen_rect().height() - 2 * kModalMargin.y - (ui.cursor().y - top) - 16.0f -
                     kButtonHeight;
  const auto rows = shortcut_rows(ui.ctx());
  const tk::FontId keys_font = family_font(ui.ctx(), "proportional", 12.5f);
  const tk::FontId action_font = family_font(ui.ctx(), "proportional", 13.0f);
  float keys_w = 0, row_h = 0;
  for (const auto& [keys, action] : rows) {
    auto g = ui.ctx().fonts().layout_simple(keys, keys_font, tokens.text);
    keys_w = std::max(keys_w, g->size().x);
    row_h = std::max(row_h, g->size().y);
  }
  // The actions are not laid out in the measuring loop, so their font's row height stands in for
  // them here.
  row_h = std::max(row_h, ui.ctx().fonts().row_height(action_font));
  // Rows are 6 points apart with no gap after the last: 10 rows of 16 points take 10 * 22 - 6 =
  // 214.
  const float height = rows.empty() ? 0 : rows.size() * (row_h + 6) - 6;
  const float width = ui.available_rect().width();
  // The smallest of a fixed cap, the full table and the room left in the window. With 600 points
  // of rows and 300 of room, 300 are shown and the rest scrolls; if the room is less than one row,
  // or negative, a single row is still kept.
  const float shown = std::min({460.0f, height, std::max(room, row_h)});
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, shown});
  tk::ScrollAreaOptions options;
  options.content_size = {width, height};
  tk::scroll_area(ui, ui.make_id("shortcuts"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& list = body.ui();
    const tk::Vec2 origin = list.cursor();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float y = origin.y + i * (row_h + 6);
      // Rows outside the visible part, with one point of slack, are neither drawn nor given an
      // accessibility node in this frame. The visible range is relative to the content, hence the
      // added origin.
      if (y + row_h < body.visible().min.y + origin.y - 1 || y > body.visible().max.y + origin.y + 1) continue;
      auto keys = list.ctx().fonts().layout_simple(rows[i].first, keys_font, tokens.text);
      auto action = list.ctx().fonts().layout_simple(rows[i].second, action_font, tokens.text);
      list.painter().galley({origin.x, y}, *keys);
      list.painter().galley({origin.x + keys_w + 24, y}, *action);
      const tk::Rect r = tk::Rect::from_min_size({origin.x, y}, {width, row_h});
      // The id comes from the row's index in the whole table, so it stays the same while scrolling
      // although other rows are skipped.
      const tk::Response shown = list.interact(r, list.make_id("row").with(i), tk::Sense::hover());
      // The two texts are painted directly, so this node is what ties them together for assistive
      // tools: the action as the label, the keys as its shortcut.
      tk::AccessNode& node = list.ctx().access().node(shown.id);
      node.role = tk::Role::Label;
      node.label = rows[i].second;
      node.shortcut = rows[i].first;
      node.bounds = r;
    }
    // Claims the full content height, including the rows skipped above.
    list.advance_past(tk::Rect::from_min_size(origin, {width, height}));
  });
  // The outer layout moves on by the shown height only, not by the height of the content.
  ui.advance_past(area);
}

}  // namespace quarn_desktop::dialogs
