#pragma once
// The accessibility workflow of the window: the checker's options, its
// results and the rules skipped per document, the search for untagged
// content, the HTML report, automatic tagging and the figures' alternate
// text. A check reads the document in the frame: the checker is bounded and
// answers within the frame's time for the files the program opens.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/workflows/a11y_ui.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class Registry;
struct Pending;
}  // namespace quarn_desktop::dialogs
namespace quarn_desktop::tools::tags_ui {
struct State;
}

namespace quarn_desktop::workflows::a11y_ui {

class Accessibility {
 public:
  static constexpr std::array kDialogs{state::DialogKind::AccessibilityOptions, state::DialogKind::AltText};

  // Asks for a folder titled as given and writes the files there, the
  // outcome a notice: the file workflows' writer.
  using WriteFiles = std::function<void(std::vector<files::OutputFile>, std::string)>;

  // `tags` is the Tags view, where a tag chosen in the results is selected.
  Accessibility(services::Services& services, tools::tags_ui::State& tags, WriteFiles write_files)
      : services_(services), tags_(tags), write_files_(std::move(write_files)) {}
  void register_dialogs(dialogs::Registry& registry);

  // Checks the active document with the checker options and shows the
  // results view; the skipped rules of the document stay skipped.
  void run_check();
  void find_untagged_content();
  // Writes the HTML report of the active document into a folder the user
  // picks, replacing a report of the same name there; checks first when
  // the stored report is another document's.
  void show_report();
  // Goes to the page of the tab's view and highlights the rectangle.
  void show_on_page(std::size_t tab, std::size_t page, std::optional<quarn_a11y::Box> rect);
  bool autotag_form_fields();
  bool autotag_text();
  // Lists the active document's figures into a new draft and opens the
  // alternate-text dialog.
  void start_alt_text();
  // What the results view asked for.
  void act(A11yAction action);

  A11yState results;  // the results view
  CheckerOptions checker;
  std::vector<std::pair<quarn_engine::doc_state::DocId, quarn_a11y::Rule>> skipped;  // per document, for the run
  std::optional<AltDraft> alt_draft;

 private:
  void save_alt_text();
  // The shown figure's picture, drawn again when another figure is shown.
  void load_alt_preview(weft_ui::tk::Context& ctx);
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending);
  void apply(state::Dialog dialog);

  // Selects the tag in the Tags view and shows its place; a tag the
  // document no longer has only shows the place.
  void select_tag(const action::ShowTag& asked);

  services::Services& services_;
  tools::tags_ui::State& tags_;
  WriteFiles write_files_;
  bool check_asked_ = false;     // the options dialog's Start Checking
  bool alt_save_asked_ = false;  // the alternate-text dialog's Save
};

}  // namespace quarn_desktop::workflows::a11y_ui
