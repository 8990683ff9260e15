#pragma once
// Document Properties as a part of its own: the drafts made from the front
// document while the dialog is open, the tabs' bodies at 640 points, the
// edit OK makes, and the revision a tab asks to see.

#include <array>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/properties.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs::properties {

class PropertiesDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Properties};

  // What the application does for the dialog: the last space audit of the
  // document, brought up to date (its rows, or null when the audit is of
  // another document or not valid), and opening the file as it was saved
  // at a revision in a tab of its own.
  struct Neighbours {
    std::function<const std::vector<space_audit::SpaceRow>*(DocId)> space_audit;
    std::function<void(std::size_t)> open_revision;
  };

  PropertiesDialog(services::Services& app, Neighbours neighbours) : app_(app), neighbours_(std::move(neighbours)) {}
  void register_dialogs(Registry& registry);

  Drafts drafts;  // while the dialog is open

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending);
  void apply();

  services::Services& app_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::dialogs::properties
