#pragma once
// What a feature of the desktop (redaction, links, stamps, OCR, Combine, …)
// may reach of the application: the open documents and the front view, the
// preferences, notices, the file pickers, the edit road, the command table
// and the dialog slot. The application implements it; a feature holds a
// reference to it and owns its own state, so that a feature's header is read
// by the feature, the application's member list and the feature's tests, not
// by every file of the program.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/notify/notify.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_cos/bytes.hpp"
#include "quarn_engine/edit.hpp"

// The views are named only by pointer here: the page view's header is read
// by the features that draw or move a view, not by every one that holds the
// services.
namespace quarn_desktop::canvas {
struct DocView;
}
namespace weft_ui::tk {
class Context;
class RepaintSignal;
}

namespace quarn_desktop::services {

class Services {
 public:
  virtual ~Services() = default;

  // The engine session with every open document, the tabs, the front tab
  // and the notices.
  virtual open::AppState& documents() = 0;
  // The view of the tab in front; null when no tab is in front or no view
  // shows its document.
  virtual canvas::DocView* front_view() = 0;
  // The view that shows the document; null when none does.
  virtual canvas::DocView* view_showing(quarn_engine::doc_state::DocId doc) = 0;
  virtual prefs::Preferences& preferences() = 0;
  // The mode, the tools and the panels: a feature's command picks the
  // canvas tool it works with.
  virtual state::ToolState& tool_state() = 0;
  // The toolkit context of the frame being run (the system clipboard's
  // way out); null outside a frame.
  virtual weft_ui::tk::Context* frame_context() = 0;
  virtual platform::pickers::Pickers& file_pickers() = 0;
  // What the pickers ask of the application, handed to them with each
  // request.
  virtual platform::pickers::Host& picker_host() = 0;
  // The panel shown on the right (none when it is closed), and showing
  // another one or closing it.
  virtual std::optional<state::RightPanel> right_panel() const = 0;
  virtual void choose_right_panel(std::optional<state::RightPanel> panel) = 0;

  // Notices: the text as given, looked up in the UI language, or looked up
  // with its {name} fields filled in.
  virtual void notify(std::string text) = 0;
  virtual void notify_tr(std::string_view english) = 0;
  virtual void notify_fmt(std::string_view english, const notify::Pairs& pairs) = 0;

  // Applies an edit to the front tab's document as one undo step and
  // refreshes its views; false when it was refused (the reason is shown).
  virtual bool apply_edit(quarn_engine::edit::Edit edit) = 0;
  // Commits the front tab's waiting edits and form-field typing before a
  // feature acts on its document; false stops it, the typed text kept.
  virtual bool commit_form_typing() = 0;
  // Asks for another frame now, or after `delay`; nothing outside a frame.
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::steady_clock::duration delay) = 0;
  // What wakes the frame loop from another thread; null outside a frame.
  virtual std::shared_ptr<weft_ui::tk::RepaintSignal> repaint_signal() = 0;
  // Carries out a command of the table on the UI thread, as the menus do.
  virtual void run_command(std::string_view id) = 0;
  // Opens the bytes as a new, unsaved, active tab named `name` and shows
  // `message` (looked up in the UI language); false, with the notice, when
  // they do not open.
  virtual bool open_created(const std::string& name, std::shared_ptr<const quarn_cos::Contents> bytes,
                            std::string_view message) = 0;
  // The same without a notice: why the bytes did not open ("the file is not
  // a readable PDF: ..."), for a caller that words the failure itself.
  virtual std::expected<void, std::string> open_created_bytes(const std::string& name,
                                                              std::shared_ptr<const quarn_cos::Contents> bytes) = 0;
  // Shows the dialog in place of the one shown.
  virtual void open_dialog(state::Dialog dialog) = 0;
  // The dialog slot's change count: a callback that outlives the dialog it
  // was made for compares it before it acts.
  virtual std::uint64_t dialog_generation() const = 0;
  // Asks for one file (to open or to save as `ask` says); `chosen` runs
  // with the picked path, never after a cancel. A request for the front
  // tab's document is dropped when that document closed or changed before
  // the answer came.
  virtual void ask_file(platform::pickers::Ask ask, bool for_front_document,
                        std::function<void(const std::filesystem::path&)> chosen) = 0;
  // The same through the file dialog always, even while the tests' preset
  // answer stands in for it elsewhere.
  virtual void ask_file_dialog(platform::pickers::Ask ask, bool for_front_document,
                               std::function<void(const std::filesystem::path&)> chosen) = 0;

  // The front tab's document; null on the home screen.
  const quarn_engine::document::Document* front_document() {
    const open::AppState& docs = documents();
    if (!docs.active || *docs.active >= docs.tabs.size()) return nullptr;
    return docs.session.get(docs.tabs[*docs.active].doc);
  }
  // The view showing the document draws what it holds now, after a
  // feature changed it outside the edit road.
  void document_changed(quarn_engine::doc_state::DocId doc);
  // The toast shown now, for a command's outcome; empty when none shows.
  std::string toast_text() {
    const open::AppState& docs = documents();
    return docs.notices.toast ? docs.notices.toast->text : std::string();
  }
};

}  // namespace quarn_desktop::services
