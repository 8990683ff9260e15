#pragma once
// The dialog layer of each frame: the prompts a document or the program asks
// on the user's behalf, then the one open dialog in its modal window with its
// common footer. Nothing here changes a document: the window's body writes
// what the user chose into the frame's Pending record, and the finishing step
// hands that to the application after the window was drawn.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/dialogs/prompts.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/persist/recovery/store.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs {

enum class RecoveryChoice : std::uint8_t { None, Discard, Recover };

// What the open dialog asked for in one frame. A fresh record is made every
// frame the dialog is drawn and dropped once it has been acted on. The edit
// slots and split plans of the dialogs that produce them join the record with
// those dialogs.
struct Pending {
  std::optional<std::size_t> revision_request;
  std::optional<std::string_view> command;  // a command to run after the results
  std::optional<state::Dialog> next_dialog;  // where to go if this one stays open
  // Number pages' edit, rebuilt every frame; the split plan the body offers
  // this frame, and the one its footer confirmed.
  std::optional<quarn_engine::edit::NumberPages> number_pages_edit;
  std::optional<files::SplitPlan> split_ready;
  std::optional<files::SplitPlan> split_to_run;

  // Deferred actions.
  bool apply = false;
  bool extract = false;
  bool rotate = false;
  bool number_pages = false;
  bool revert = false;
  bool overwrite = false;
  bool save_as_instead = false;
  bool summarize = false;
  bool replace_pages = false;

  bool close = false;
  RecoveryChoice recovery_choice = RecoveryChoice::None;
};

// The content width in points the frame gives a dialog's body: 520 unless
// the kind has its own (the later of two widths where a body widens itself).
float dialog_width(state::Dialog dialog);

// The common footer, a row of pill buttons from the right edge with the
// primary one rightmost; `draft_has_changes` is whether the properties draft
// differs from its document.
void dialog_footer(weft_ui::tk::Ui& ui, state::DialogKind kind, bool draft_has_changes, Pending& pending);

// The age of a snapshot saved at `saved` (UNIX seconds) at `now`: "just now",
// "{n} min ago" or "{n} h ago"; a time in the future counts as just now.
std::string recovery_age(std::uint64_t now, std::uint64_t saved);

// The body of the Recovery dialog: title, explanation, and one row per
// snapshot with its document's name and age. Its answer comes from the
// common footer.
void dialog_recovery(weft_ui::tk::Ui& ui, const std::vector<persist::recovery::RecoveryMeta>& offered,
                     std::uint64_t now);

// The kinds the dialog layer carries itself: Recovery's body, and the two
// with nothing to show, which close in the frame they open.
inline constexpr std::array kLayerDialogs{state::DialogKind::Recovery, state::DialogKind::Protect,
                                          state::DialogKind::Sign};

// What the dialog layer needs of the application. Every member has a
// harmless default, so a host overrides only what it has.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Who draws each kind; none: every body comes from draw_body.
  virtual const Registry* registry() const { return nullptr; }
  // The snapshots offered at start, less those already handled.
  virtual const std::vector<persist::recovery::RecoveryMeta>& offered() const;
  virtual void recover(const std::vector<std::string>& /*keys*/) {}
  virtual void discard_recovered(const std::vector<std::string>& /*keys*/) {}
  // Whether the document still has a view (a tab).
  virtual bool has_view(DocId /*doc*/) const { return false; }
  virtual void set_full_screen(bool /*on*/) {}
  // The save prompt is pending (its host draws it through save_prompt).
  virtual bool other_prompt_pending() const { return false; }
  // Draws the save-before-closing prompt, after the password prompt and
  // before the link prompts; its answer is the host's to carry out once the
  // dialogs have drawn.
  virtual void save_prompt(weft_ui::tk::Context& /*ctx*/) {}
  // The password an open waits for; none when nothing waits.
  virtual prompts::PasswordPrompt* password_prompt() { return nullptr; }
  // Goes on with the open with a copy of the typed password, or abandons it
  // with none.
  virtual void submit_password(std::optional<std::string> /*password*/) {}
  // Draws the body of a kind this layer has none for, filling `pending`;
  // without one the dialog closes, since there is nothing to show.
  virtual void draw_body(weft_ui::tk::Ui& /*ui*/, state::Dialog /*dialog*/, Pending& pending) {
    pending.close = true;
  }
  virtual std::chrono::system_clock::time_point system_now() const {
    return std::chrono::system_clock::now();
  }
  // Carries out what a dialog body confirmed this frame (edits, workflow
  // calls), before the close decision; may clear `pending.close` to keep
  // the dialog open.
  virtual void apply_results(state::Dialog /*dialog*/, Pending& /*pending*/) {}
  // The dialog closed: the drafts that belong to dialogs are dropped.
  virtual void dialog_closed() {}
  // Runs the command a dialog asked for once its results were applied.
  virtual void run_dialog_command(std::string_view /*id*/) {}
};

// The application fields the dialog layer reads and writes.
struct DialogState {
  std::optional<state::Dialog> dialog;  // the open dialog, none when closed
  std::optional<DocId> full_screen_request;
  // Counts the changes of the open dialog (one when it opens, closes or is
  // replaced), so that a caller can tell a dialog from the one before it.
  std::uint64_t generation = 0;
  std::optional<state::Dialog> last_seen;  // the dialog the count was taken at
  std::uint8_t save_prompt_choice = 2;     // the save prompt's keyboard selection
  // The kind of dialog last drawn, so that a word count put aside for
  // another dialog ends as a closed one does.
  std::optional<state::DialogKind> shown_kind;
};

// The per-frame step that counts a change of the open dialog.
void step_generation(DialogState& dialog_state);

// The per-frame step: with a dialog or prompt showing, or a modal left from
// the last frame, the pointer shows the default arrow (a cursor chosen under
// the backdrop must not show through); then the driver.
void show(weft_ui::tk::Context& ctx, DialogState& dialog_state, open::AppState& app, DialogHost& host);

// The driver: the password, link, remote-link and full-screen prompts, each
// acted on as soon as it is answered, then the open dialog's modal and its
// finishing.
void dialogs(weft_ui::tk::Context& ctx, DialogState& dialog_state, open::AppState& app, DialogHost& host);

// Acts on the frame's record after the modal was drawn: carries out a
// recovery choice and hands the rest to the host's results step; then
// closes the dialog (on the window's close request, the record's close flag,
// a revision request or a "protect." command) or moves on to the record's
// next dialog; last, runs the record's command.
void finish_dialog(DialogState& dialog_state, DialogHost& host, state::Dialog dialog, bool close_request,
                   Pending pending);

}  // namespace quarn_desktop::dialogs
