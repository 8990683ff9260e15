#pragma once
// The Recovery dialog and the three prompts the frame draws, built beside
// the dialog frame. Each draws itself for this frame and answers what the
// user chose; the application carries the choice out.

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/recovery/store.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs {

enum class RecoveryChoice : std::uint8_t { Recover, Discard };

struct RecoveryAnswer {
  std::optional<RecoveryChoice> choice;
  bool close = false;  // the dialog closes after this frame
};

// The offered snapshots with their age at `now_unix_seconds`.
RecoveryAnswer dialog_recovery(weft_ui::tk::Ui& ui,
                               const std::vector<persist::recovery::RecoveryMeta>& offered,
                               std::uint64_t now_unix_seconds);

namespace prompts {

// None while the prompt stays; Accept for the action button; Refuse for the
// cautious one and for the close gesture.
enum class Answer : std::uint8_t { None, Accept, Refuse };

Answer link_prompt(weft_ui::tk::Ui& ui, const open::LinkPrompt& link);
Answer remote_link_prompt(weft_ui::tk::Ui& ui, const open::PendingRemoteLink& link);
Answer full_screen_prompt(weft_ui::tk::Ui& ui);

}  // namespace prompts
}  // namespace quarn_desktop::dialogs
