// The view's queued-edit slots: one waiting edit, and the committed typing
// that no later request may displace.

#include <utility>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::canvas {

namespace edit = quarn_engine::edit;

void ViewRequests::queue_edit(edit::Edit edit) {
  if (pending_edit) {
    if (std::holds_alternative<edit::FillField>(pending_edit->value)) {
      // The field editors leave a committed value in the waiting slot;
      // a click that queues its own edit in the same frame must not lose it.
      typed_edits.push_back(std::move(*pending_edit));
    } else {
      quarn_platform::log::warn("quarn_desktop::editing", "the queued edit \"{}\" was replaced by \"{}\" before it was applied",
                                pending_edit->label().text, edit.label().text);
    }
  }
  pending_edit = std::move(edit);
  // A page to go to belonged to the edit this one displaced.
  page_after_edit.reset();
}

void ViewRequests::queue_typing(edit::Edit edit) { typed_edits.push_back(std::move(edit)); }

}  // namespace quarn_desktop::canvas
