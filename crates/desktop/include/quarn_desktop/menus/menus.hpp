#pragma once
// The main menu's own tables and hooks: the entries the command table lacks,
// the side panels the View menu lists, the English form of a shown label
// (for access letters) and the translation hook for the menu library's own
// texts. The menu itself is built and carried out by menus::MainMenu
// (menus/main_menu.hpp); a chosen entry is asked for while the bar draws and
// runs at the start of the next frame.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_menu/bar.hpp"
#include "weft_menu/model.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/input.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::menus {

// What the menu bar shows: this frame's model with its states, laid out as
// the window's bar (with its titles only while no menu is open and nothing
// can open one), whether a dialog or the palette holds the input, and why a
// greyed entry's command cannot run (none when it can).
struct MenuInput {
  weft_menu::model::MenuBar bar;
  bool modal = false;
  std::function<std::optional<std::string>(std::string_view id)> disabled_reason;
};

// Lays out and shows the menu bar in the current row, at most `max_width`
// wide; the entries chosen, which the caller hands to the application to be
// carried out at the start of the next frame (a repaint is asked for).
std::vector<weft_menu::model::CommandRef> show(weft_ui::tk::Ui& ui, const MenuInput& input, float max_width);

// An entry the command table has no row for.
struct Extra {
  std::string_view id;
  std::string_view label;  // English
  std::optional<quarn_engine::commands::Shortcut> shortcut;
};

// The row of `id`, if the table has one.
const Extra* extra(std::string_view id);

// One side panel the View menu offers.
struct PanelRow {
  std::string_view name;  // the item's "panel" tag
  state::RightPanel view;
  std::string_view label;  // English
};
extern const std::array<PanelRow, 11> PANELS;

// The side panel an item's {"panel": name} tag names; none for any other tag.
std::optional<state::RightPanel> panel(const weft_menu::model::Item& item);

// The English label of a shown menu title or item, when it is known.
std::optional<std::string> english(const weft_menu::bar::Labeled& labeled);

// The menu library's own texts in the UI language ("⋯" becomes "…").
std::string translate(std::string_view text);

// The item's {"index": n} tag; none unless n is a non-negative integer.
std::optional<std::size_t> tag_index(const nlohmann::json& tag);

// Input events handed to the toolkit at the start of the next frame, as if
// the user had pressed the keys: the Cut, Copy, Delete and Select all
// entries reach the focused widget this way.
void queue_input(weft_ui::tk::Context& ctx, std::vector<weft_ui::tk::Event> events);

}  // namespace quarn_desktop::menus
