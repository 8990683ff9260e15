#pragma once
// The scanned-table screen as a part of the window: its draft (pages, zone,
// the run and its result), where the table reader's word fixes live, the
// command that shows it in the tools panel, ticking pages and dragging the
// table zone on the page view, and opening the written workbook.

#include <filesystem>
#include <functional>
#include <optional>

#include "quarn_desktop/workflows/tables_ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::workflows::tables_ui {

class Tables {
 public:
  // What the screen needs beyond the services.
  struct Neighbours {
    // Whether a dialog is shown: the pages take no ticks under it.
    std::function<bool()> dialog_shown;
  };

  Tables(services::Services& services, Neighbours neighbours);

  Draft draft;
  // Where the table reader's word fixes live; tests point it elsewhere.
  std::optional<std::filesystem::path> dictionary_dir;

  // Shows the screen in the left tools panel.
  void show();
  // The screen for this frame, in the tools panel.
  void draw(weft_ui::tk::Ui& ui, const theme::Tokens& tokens);
  // Page ticks (click, Shift+click, Space) and the zone drag on the pages
  // while the screen is shown, before the page view takes the input.
  void canvas_input(weft_ui::tk::Context& ctx);

 private:
  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::workflows::tables_ui
