#pragma once
// The frame step that runs the keyboard shortcuts, decides which tab takes
// keyboard and pointer input, lets pending edits settle and then runs the
// commands the dispatcher deferred until they had.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::commands {

// A command held back until an edit settles: for no document (it runs only on
// the home screen) or for the document it was given on.
struct DeferredCommand {
  std::string command;
  std::optional<quarn_engine::doc_state::DocId> scope;
  bool operator==(const DeferredCommand&) const = default;
};

// What keeps input away from every tab although the window may have focus.
struct Blockers {
  bool palette_open = false;
  bool dialog_open = false;
  bool close_pending = false;
  bool password_prompt = false;
  bool link_prompt = false;
  bool remote_link_waiting = false;
  bool any() const {
    return palette_open || dialog_open || close_pending || password_prompt || link_prompt ||
           remote_link_waiting;
  }
};

// A tab's input for this frame.
struct TabInput {
  bool suspended = false;   // takes no keyboard or pointer input
  bool clear_keys = false;  // forget its pending keyboard state
  bool clear_drag = false;  // forget its pointer drag
  bool operator==(const TabInput&) const = default;
};

// Only the active tab takes input, and only while the window takes it.
std::vector<TabInput> input_owner(std::size_t tab_count, std::optional<std::size_t> active,
                                  bool window_takes_input);

// The deferred commands that may run now, in order: none unless the edits
// settled and no close is pending; a command for no document only on the
// home screen, one for a document only while its tab is the active one.
std::vector<std::string> runnable(const std::vector<DeferredCommand>& taken, bool edits_settled,
                                  bool close_pending, bool tab_active,
                                  std::optional<quarn_engine::doc_state::DocId> active_document);

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void shortcuts() {}
  // Commits the active tab's typing and applies its queued edit, in a frame
  // with deferred commands; false when that failed.
  virtual bool process_pending_edits() { return true; }
  // Puts what is typed into the active tab's form field into the document,
  // in a frame with deferred commands to run; false when it was refused.
  virtual bool commit_form_typing() { return true; }
  virtual void execute(const std::string& command) { (void)command; }
  virtual std::size_t tab_count() const { return 0; }
  virtual std::optional<std::size_t> active_tab() const { return std::nullopt; }
  virtual std::optional<quarn_engine::doc_state::DocId> tab_document(std::size_t tab) const {
    (void)tab;
    return std::nullopt;
  }
  virtual bool window_focused() const { return true; }
  virtual void set_tab_input(std::size_t tab, const TabInput& input) { (void)tab, (void)input; }
};

// The whole step. Commands deferred while it runs wait for the next frame.
void shortcuts_and_deferred(std::vector<DeferredCommand>& deferred, const Blockers& blockers,
                            FrameHost& host);

}  // namespace quarn_desktop::commands
