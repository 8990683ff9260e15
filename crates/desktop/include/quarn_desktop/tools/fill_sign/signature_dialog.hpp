#pragma once
// The signature dialog as a part of its own: the pad's draft while the
// dialog is open, the picture or photo picked for it, and what Apply keeps
// (the saved signature or initials, and the tool that places them).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"

namespace quarn_desktop::tools::fill_sign {

class SignatureDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Signature};

  // What the application does for the dialog: whether it is the dialog
  // shown now, and choosing the tool that places the kept mark (the hotbar
  // remembers it for its group).
  struct Neighbours {
    std::function<bool()> shown;
    std::function<void(bool initials)> choose_placing_tool;
  };

  SignatureDialog(services::Services& app, Neighbours neighbours) : app_(app), neighbours_(std::move(neighbours)) {}
  void register_dialogs(dialogs::Registry& registry);

  // Opens the dialog on a new draft, or on the saved value when `change` is
  // set and one is saved.
  void open(bool initials, bool change);
  // The Image tab's file picker; the answer is used only while the same
  // draft still shows the Image tab.
  void pick_image();
  // Apply: the draft becomes the saved signature (or initials) and the tool
  // that places it; false when the draft is not ready.
  bool apply();

  std::optional<SigDraft> draft;

 private:
  void draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending);

  services::Services& app_;
  Neighbours neighbours_;
  std::uint64_t drafts_opened_ = 0;
  bool applying_ = false;  // Apply was pressed in this frame's body
};

}  // namespace quarn_desktop::tools::fill_sign
