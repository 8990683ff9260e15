#pragma once
// "Summarize Options": how the comment summary of the active document is
// sorted. The choice lives in the application for the rest of the run; the
// dialog only edits it and asks for the summary.

#include <cstdint>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_engine/comments.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs {

// `sort` is 0 Page, 1 Author, 2 Date, 3 Type.
void dialog_summarize_comments(weft_ui::tk::Ui& ui, std::uint8_t& sort, Pending& pending);

// The engine's order for the stored byte; Page for anything past Type.
quarn_engine::comments::SummarySort summary_sort_of(std::uint8_t sort);

}  // namespace quarn_desktop::dialogs
