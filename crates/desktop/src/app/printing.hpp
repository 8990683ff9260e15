#pragma once
// The application's printing state: the one draft the Print dialog edits,
// the printer list being read, the jobs being spooled, and the service both
// go to. Private to the application's sources.

#include <memory>
#include <optional>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/workflows/print_ui/draft.hpp"
#include "quarn_desktop/workflows/print_ui/jobs.hpp"
#include "weft_print/platform.hpp"

namespace quarn_desktop::app {

struct PrintWork {
  workflows::print_ui::draft::PrintDraft draft;
  workflows::print_ui::jobs::PrintTasks tasks;
  // None: the system's spooler.
  std::shared_ptr<weft_print::platform::Platform> service;
  // The dialog's buttons in the frame just drawn, acted on after it.
  bool confirmed = false;
  bool cancelled = false;
  bool preferences = false;
};

// The body of the Print dialog in the modal frame; its buttons are carried
// out by finish_print_dialog once the frame has drawn.
void draw_print_dialog(QuarnApp& app, weft_ui::tk::Ui& ui, dialogs::Pending& pending);
void finish_print_dialog(QuarnApp& app, std::optional<state::Dialog> shown);

}  // namespace quarn_desktop::app
