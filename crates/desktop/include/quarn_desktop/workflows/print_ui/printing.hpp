#pragma once
// Printing in the window: the one draft the Print dialog edits, the printer
// list read in the background, the print-ready PDF built when the user
// confirms, and the jobs that hand it to the spooler, with the service both
// go to.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/workflows/print_ui/draft.hpp"
#include "quarn_desktop/workflows/print_ui/jobs.hpp"
#include "weft_print/platform.hpp"

namespace weft_ui::tk {
class Ui;
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_engine::document {
class Document;
}
namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class Registry;
struct Pending;
}  // namespace quarn_desktop::dialogs

namespace quarn_desktop::workflows::print_ui {

class Printing {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Print};

  explicit Printing(services::Services& services) : services_(services) {}
  void register_dialogs(dialogs::Registry& registry);

  // Opens the Print dialog for the active tab and reads the printers in
  // the background; nothing without an active tab.
  void open_print();
  // Takes in the printer list and the jobs' news; once every frame.
  void poll_print();
  // The dialog's primary button: prints or offers to save the print-ready
  // PDF; false keeps the dialog open (the reason is shown).
  bool print_now();
  // Asks where to save the print-ready PDF of the document named `name`.
  bool save_print_pdf(std::string name, std::vector<std::uint8_t> pdf);
  // The print service the printer list and the jobs use: the system's
  // unless one is given (tests give a scripted one).
  void use_print_service(std::shared_ptr<weft_print::platform::Platform> service) { service_ = std::move(service); }

  draft::PrintDraft draft;
  jobs::PrintTasks tasks;

 private:
  void draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  // The label layout's printed areas of the job's pages, worked out again
  // only when the set of pages changes.
  void measure_label_areas(const quarn_engine::document::Document& doc,
                           const std::vector<std::pair<double, double>>& sizes, const std::vector<std::string>& labels);
  // The preview images of the shown sheet and its neighbours, asked for
  // from the view's render pool within the preview's texture budget.
  void ask_previews(weft_ui::tk::Context& ctx, canvas::DocView& view, const std::vector<std::pair<double, double>>& sizes,
                    const std::vector<std::string>& labels);
  // The dialog's buttons in the frame just drawn: the printer's own
  // preferences page, then Print.
  void finish(dialogs::Pending& pending);

  services::Services& services_;
  // None: the system's spooler.
  std::shared_ptr<weft_print::platform::Platform> service_;
  bool confirmed_ = false;
  bool preferences_ = false;
  // Whether the stored paper has been taken into the draft.
  bool paper_restored_ = false;
};

}  // namespace quarn_desktop::workflows::print_ui
