#pragma once
// The scripts of the open documents as the window shows them: the
// JavaScript console and Document JavaScripts, the messages scripts raised
// that wait for the toast, and what every script run asked of the window.

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/workflows/js_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_js/model.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class Registry;
struct Pending;
}  // namespace quarn_desktop::dialogs

namespace quarn_desktop::workflows::js_ui {

class Scripts {
 public:
  static constexpr std::array kDialogs{state::DialogKind::JsConsole, state::DialogKind::DocumentJs};

  explicit Scripts(services::Services& services) : services_(services) {}
  void register_dialogs(dialogs::Registry& registry);

  // Runs the console's input against the active tab's document.
  void run_console();
  // Turns what scripts of `doc` said and asked for into console lines,
  // toasts and requests; printing and saving are carried out only while
  // `doc` is the active tab's, a page request moves `doc`'s own view.
  void handle_js(quarn_engine::doc_state::DocId doc, quarn_engine::js::JsOutput output);
  // Puts the next waiting message (or the count of those left out) into the
  // toast; whether it showed something.
  bool next_message();

  JsConsole console;
  DocJsDraft draft;
  // Messages of the forms' scripts waiting for the toast.
  std::deque<quarn_js::model::Message> messages;

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending);
  void apply();

  services::Services& services_;
  bool run_asked_ = false;
  std::optional<quarn_engine::edit::Edit> edit_;
  std::vector<quarn_engine::doc_state::DocId> off_told_;  // documents whose stopped scripts were told once
};

}  // namespace quarn_desktop::workflows::js_ui
