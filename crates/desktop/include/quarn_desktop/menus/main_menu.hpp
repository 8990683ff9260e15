#pragma once
// The main menu as a feature of the window: the six menus built afresh from
// the command table, the recent files, the open tabs and the tool catalogue
// in each frame that can show their entries; whether each entry is enabled
// and checked; and the entries chosen while the bar draws, carried out at
// the start of the next frame, before anything is drawn, so that the click
// that chose one is not also read by what it opens.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_menu/keymap.hpp"
#include "weft_menu/model.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::menus {

class MainMenu {
 public:
  // What the menu reaches of the application beyond its services.
  struct Neighbours {
    // The views, one per tab in the tabs' order: the Window menu's labels.
    std::function<const std::vector<canvas::DocView>&()> views;
    // Whether a job or the palette holds the input, so no entry runs.
    std::function<bool()> modal;
    // Whether the id is a command this build carries out and can run now,
    // and why a greyed one is greyed (none when it can run).
    std::function<bool(std::string_view id)> command_enabled;
    std::function<std::optional<std::string>(const quarn_engine::commands::CommandSpec& spec)> disabled_reason;
    // Hands a chosen command to the command path, as a shortcut would be.
    std::function<void(weft_ui::tk::Context& ctx, std::string_view id)> dispatch;
    // Whether only the document area is drawn.
    std::function<bool()> full_screen;
    // Whether the page grid copied pages that can be pasted.
    std::function<bool()> pages_copied;
  };

  MainMenu(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  MainMenu(const MainMenu&) = delete;
  MainMenu& operator=(const MainMenu&) = delete;

  // This frame's menu model, states included.
  weft_menu::model::MenuBar bar(weft_ui::tk::Context& ctx);
  // What the bar shows: the model laid out for the window, whether the
  // input is held, and why a greyed entry's command cannot run. While no
  // menu is open and the frame has no input that could open one, the bar
  // draws its titles alone: the titles of the last model built stand in
  // for the model.
  MenuInput input(weft_ui::tk::Context& ctx);
  // One entry for the command id: its label (or `label`), shortcut and mark.
  weft_menu::model::Node item(std::string_view id, std::optional<std::string> label = std::nullopt);
  // The Tools submenu: the catalogue's commands, less those in `shown`.
  std::vector<weft_menu::model::Node> tools_menu(const std::vector<std::string>& shown);
  weft_menu::keymap::CommandState state(const weft_ui::tk::Context& ctx, const weft_menu::model::Item& item);
  // Carries out a chosen entry now, when it is enabled and nothing holds
  // the input; false when it did not run.
  bool run(weft_ui::tk::Context& ctx, const weft_keymap::command::CommandRef& command);
  // Whether the menu decides an entry's state itself (a focused text field,
  // the page grid, the active view) rather than the command table, and
  // whether it carries the entry out itself rather than handing it to the
  // command path: what asks for a command as the menu would must do the same.
  static bool decides(std::string_view id);
  static bool performs(std::string_view id);

  // An entry chosen while the bar draws, and the step at the start of the
  // next frame that carries the chosen ones out in order.
  void ask(weft_keymap::command::CommandRef command) { asked_.push_back(std::move(command)); }
  void run_asked(weft_ui::tk::Context& ctx);

  // The text field holding the keyboard as a frame begins, and, once the
  // frame is drawn, the keyboard given back to it when the frame's press
  // was on the bar or its open menus: a menu opened or chosen from with the
  // pointer then acts on the field, as one worked with Alt and the keys does.
  void note_typing(const weft_ui::tk::Context& ctx);
  void keep_typing(weft_ui::tk::Context& ctx);

 private:
  services::Services& services_;
  Neighbours neighbours_;
  std::vector<weft_keymap::command::CommandRef> asked_;
  std::optional<weft_ui::tk::Id> typing_;
  // The laid-out bar's menus without their entries, as last built, and the
  // language its titles are in.
  std::optional<weft_menu::model::MenuBar> titles_;
  i18n::Lang titles_language_;
};

}  // namespace quarn_desktop::menus
