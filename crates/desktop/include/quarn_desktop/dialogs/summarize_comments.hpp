#pragma once
// "Summarize Options": how the comment summary of the active document is
// sorted. The choice lives in the dialog's part for the rest of the run; the
// dialog only edits it and asks the application for the summary.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_engine/comments.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs {

// `sort` is 0 Page, 1 Author, 2 Date, 3 Type.
void dialog_summarize_comments(weft_ui::tk::Ui& ui, std::uint8_t& sort, Pending& pending);

// The engine's order for the stored byte; Page for anything past Type.
quarn_engine::comments::SummarySort summary_sort_of(std::uint8_t sort);

class SummarizeCommentsDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::SummarizeComments};

  // What the application does once the summary is asked for: the summary of
  // the active document in that order.
  using Summarize = std::function<void(quarn_engine::comments::SummarySort)>;
  explicit SummarizeCommentsDialog(Summarize summarize) : summarize_(std::move(summarize)) {}
  void register_dialogs(Registry& registry);

  // The summary's order (0 Page, 1 Author, 2 Date, 3 Type), kept for the
  // rest of the run.
  std::uint8_t sort = 0;

 private:
  Summarize summarize_;
};

}  // namespace quarn_desktop::dialogs
