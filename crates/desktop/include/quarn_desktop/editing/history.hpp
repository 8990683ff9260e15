#pragma once
// One step through a page-text field's own typing history, the finest level
// an undo or redo acts at while a paragraph or an added text box is typed.

#include <optional>
#include <string_view>

#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::editing {

// Steps the field's history back (undo) or forward from `text`, the text
// the field holds now, with the field's remembered cursor. The changed
// history and the cursor of the state stepped to are stored back under the
// same id. None when the field has no state or there is nothing to step
// to; a redo after the text changed since the last step also empties the
// redo list.
std::optional<weft_ui::tk::UndoHistory::State> typing_step(weft_ui::tk::Context& ctx, weft_ui::tk::Id field,
                                                           std::string_view text, bool undo);

// Whether a redo step of the field would give a state for `text`.
bool has_typing_to_redo(const weft_ui::tk::Context& ctx, weft_ui::tk::Id field, std::string_view text);

}  // namespace quarn_desktop::editing
