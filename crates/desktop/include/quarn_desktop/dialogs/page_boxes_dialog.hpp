#pragma once
// The page boxes dialog as a part of its own: the draft kept for the whole
// run, the body drawn over the front view's page, and the edit its OK makes
// on the front document.

#include <array>

#include "quarn_desktop/dialogs/pageboxes.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs::pageboxes {

class PageBoxesDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::PageBoxes};

  explicit PageBoxesDialog(services::Services& app) : app_(app) {}
  void register_dialogs(Registry& registry);

  BoxesDraft draft;  // for the whole run

 private:
  void draw(weft_ui::tk::Ui& ui, Pending& pending);
  void apply();

  services::Services& app_;
  bool confirmed_ = false;  // OK was pressed in this frame's body
};

}  // namespace quarn_desktop::dialogs::pageboxes
