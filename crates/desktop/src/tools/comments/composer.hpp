#pragma once
// The small window a text comment is typed in before it is posted: sticky
// notes, text boxes, callouts, inserted text and edits of a comment's text.
// Posting queues exactly one edit; cancelling leaves the document alone.

#include <optional>

#include "quarn_desktop/tools/comments/state.hpp"
#include "quarn_engine/edit.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::tools::comments::composer {

// Whether the frame holds Enter for the focused field `field` that sends:
// Ctrl+Enter, or Enter alone when `enter_alone`; never with Alt or Shift.
// The matching presses are taken from the input so the field does not also
// break the line.
bool submit_key(weft_ui::tk::Context& ctx, weft_ui::tk::Id field, bool enter_alone);

// The composer of the view, when it belongs to this page: drawn next to its
// anchor, posted or cancelled.
void show(weft_ui::tk::Context& ctx, const state::PageCx& cx, canvas::DocView& view,
          const prefs::Preferences* prefs);

// The edit a posted composer makes (the composer is spent), or none.
std::optional<quarn_engine::edit::Edit> post(const state::Composer& composer, const state::PageCx& cx,
                                             const prefs::Preferences* prefs);

}  // namespace quarn_desktop::tools::comments::composer
