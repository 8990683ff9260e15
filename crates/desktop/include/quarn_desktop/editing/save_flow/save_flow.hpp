#pragma once
// Saving, closing and reverting documents as a part of the window: the save
// commands (to the document's own file or one the save dialog asks for), the
// question about a file another program changed, the unsaved-work prompt of
// a close, a close all or a quit, and the revert question. All of it runs on
// the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/editing/close.hpp"
#include "quarn_desktop/editing/save.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_desktop::session_tabs {
class SessionTabs;
}

namespace quarn_desktop::editing::save_flow {

class SaveFlow {
 public:
  using DocId = quarn_engine::doc_state::DocId;

  // What saving and closing reach of the window beyond its services.
  struct Neighbours {
    // Commits the typing of the view showing the document (it becomes the
    // active tab when it has something to commit); false stops the save.
    std::function<bool(DocId)> commit_typing_in;
    // Brings the views in step with the tabs, and the views themselves, one
    // per tab in the tabs' order.
    std::function<void()> sync_views;
    std::function<std::vector<canvas::DocView>&()> views;
    // Drops what a view was doing with its input (after a revert).
    std::function<void(canvas::DocView&)> forget_view_input;
    std::function<bool(std::size_t)> has_unsaved_work;
    std::function<bool()> any_unsaved_work;
    std::function<void(std::size_t)> close_tab;
    // The dialog slot and the save prompt's keyboard selection.
    std::function<dialogs::DialogState&()> dialog_state;
    // The document's recovery copy is no longer needed once it is saved.
    std::function<void(DocId)> forget_recovery;
    // A quit closes the document's tab without saving: its recovery copy
    // stays for the next start. The quit called off: exit decides again.
    std::function<void(DocId)> keep_recovery;
    std::function<void()> quit_called_off;
    // A saved file is known to exist.
    std::function<void(const std::string&)> file_written;
    // The window may close: recovery stops and the application quits.
    std::function<void()> quit;
    std::function<quarn_desktop::session_tabs::SessionTabs&()> session_tabs;
  };

  SaveFlow(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  SaveFlow(const SaveFlow&) = delete;
  SaveFlow& operator=(const SaveFlow&) = delete;

  // ---- Saving ----
  // Save (or Save As) of the tab's document with nothing to do afterwards.
  void save_view(std::size_t tab, bool save_as);
  // Saves to the document's own file, or to one the save dialog asks for,
  // and runs `then` once the file is written and the document reopened.
  void save_then(std::size_t tab, bool save_as, editing::save::Continuation then);
  // True when the document was saved now and `then` ran; false when it was
  // not saved, or the save waits for the user's word about a changed file.
  bool save_doc_to_then(DocId doc, const std::string& target, bool save_as, editing::save::Continuation then);
  // The save itself: true once the file is written and the document lives
  // in it; every failure has been shown.
  bool save_doc_to(DocId doc, const std::string& target, bool save_as);
  // Files written by save_doc_to so far, for a save command's outcome.
  std::uint64_t saves_done() const { return saves_done_; }

  // ---- Closing ----
  // Closes the view unless it holds unsaved work, which is never dropped
  // unasked.
  void request_close_tab(std::size_t tab);
  // Closes every tab without unsaved work (last to first), then asks about
  // the others one by one.
  void close_all();
  // Asks about unsaved work before the window closes.
  void ask_before_quit() { close_flow.pending = editing::close::Quit{}; }
  // Carries out the save prompt's answer for the pending close.
  void resolve_close(editing::close::Answer answer);
  // The unsaved-work question of the pending close, drawn; its answer, to
  // be carried out once the dialog layer has drawn. None while it waits.
  std::optional<editing::close::Answer> prompt(weft_ui::tk::Context& ctx);
  // True once, after a close flow ended and the window may close.
  bool take_window_close() { return std::exchange(window_close_wanted_, false); }

  // ---- Reverting ----
  // Reopens the active tab's document from its saved bytes.
  void revert_active();

  // ---- The save and revert dialogs ----
  static constexpr std::array kDialogs{state::DialogKind::Revert, state::DialogKind::OverwriteChanged};
  // Adds the revert and changed-file questions to the registry.
  void register_dialogs(dialogs::Registry& registry);
  // Acts on what they chose this frame, after the dialog layer has drawn
  // them; `shown` is the dialog open before it drew.
  void finish_dialogs(std::optional<state::Dialog> shown);

  std::optional<editing::save::PendingOverwrite> pending_overwrite;
  editing::close::State close_flow;  // the close waiting for the user's answer

 private:
  // After a tab of a quit or close all was closed: asks about the next tab
  // with unsaved work, or lets the window close once none is left.
  void continue_close(const editing::close::PendingClose& close);
  void allow_window_close();

  services::Services& services_;
  Neighbours neighbours_;
  dialogs::Pending save_choices_;
  bool window_close_wanted_ = false;
  std::uint64_t saves_done_ = 0;
};

}  // namespace quarn_desktop::editing::save_flow
