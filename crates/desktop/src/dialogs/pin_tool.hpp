#pragma once
// Pin tools to Home as a part of its own: the search kept while the dialog
// is closed, and the rows whose buttons pin or unpin a tool group through
// the application at once.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs {

class PinToolDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::PinTool};

  // The application's pinning of a group to the home screen, and its
  // taking off; each says what it did.
  struct Neighbours {
    std::function<void(std::string_view)> pin_tool;
    std::function<void(std::string_view)> unpin_tool;
  };

  PinToolDialog(services::Services& app, Neighbours neighbours) : app_(app), neighbours_(std::move(neighbours)) {}
  void register_dialogs(Registry& registry);

  std::string query;  // the search, kept while the dialog is closed

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending);

  services::Services& app_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::dialogs
