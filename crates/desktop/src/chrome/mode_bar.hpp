#pragma once
// The mode bar: the band below the document tab strip with the main menu,
// the mode tabs, the document buttons and the command-search box. It keeps
// nothing of its own between frames but the properties button's click; it
// reads what it shows and returns what was asked, which the frame carries
// out after drawing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/state/tools.hpp"

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::chrome {

inline constexpr float kModeBarHeight = 48.0f;

// What the band shows.
struct ModeBarView {
  state::Mode mode = state::Mode::AllTools;
  bool document_shown = false;  // a document tab is active
  bool can_print = false;       // the print command can run for it now
  bool print_allowed = false;   // its security settings allow printing
  menus::MenuInput menu;
};

// What a click in the band asked for.
struct ModeBarAsks {
  std::vector<weft_menu::model::CommandRef> menu;  // entries chosen in the main menu
  std::optional<state::Mode> mode;                 // a mode tab
  std::vector<std::string> commands;               // catalogue commands, in the order asked
  bool open_palette = false;                       // the command-search box
};

// Draws the band as a top panel of `ui`.
ModeBarAsks mode_bar(weft_ui::tk::Ui& ui, const ModeBarView& view);

}  // namespace quarn_desktop::chrome
