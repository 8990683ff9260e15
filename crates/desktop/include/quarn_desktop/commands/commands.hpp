#pragma once
// Running a command by its identifier, choosing tools and modes, the right
// panel, and the pinned tools of the home screen. Menus, the home screen's
// cards, the All Tools list, the palette and the control channel all end in
// run_command. What these operations need from the canvas, the pickers and the
// command dispatcher goes through a Host whose defaults do nothing harmful, so
// the decisions here stand on their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/doc_state.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::commands {

// What giving one command came to. The control channel reports it, so a
// failure is never passed off as a command that ran.
enum class Outcome : std::uint8_t {
  Done,          // carried out or started
  Declined,      // the action found nothing to do and said so, or had nothing to report
  Unknown,       // not an id of the command table: nothing happens, nothing is said
  Refused,       // not enabled now; the reason was shown
  NotAvailable,  // this build has no action for it; that was shown
  Failed,        // stopped by an error, which was shown; the documents are as they were
  Stopped,       // an internal error the guard caught stopped it; that was shown, the documents are as they were
};

// "Done", "Declined", "Unknown", "Refused", "NotAvailable", "Failed", "Stopped".
std::string_view outcome_name(Outcome outcome);

struct Executed {
  Outcome outcome = Outcome::Unknown;
  // What the user was told: the refusal, the failure or the action's own
  // toast; empty when nothing was said.
  std::string message;
  bool ran() const { return outcome == Outcome::Done; }
  // What `QuarnApp::execute` answers: it ran, or an internal error stopped
  // it, which was told, and the program goes on as after a command.
  bool carried_out() const { return ran() || outcome == Outcome::Stopped; }
  bool operator==(const Executed&) const = default;
};

// Runs a command's body under the engine's guard. An internal failure it
// catches (message m) is told to the user through `tell`, which answers
// the text shown, and comes back as Stopped: never as a command that ran
// to its end, though the program goes on as if it had been carried out.
Executed run_guarded(const std::function<Executed()>& body,
                     const std::function<std::string(const std::string& m)>& tell);

// The refusal for a command whose rule does not hold, in the UI language.
// Without an active document every rule but the undo and redo steps asks
// for one first.
std::string refusal_text(const quarn_engine::commands::EnableRule& rule, bool document_active);

// The pages a page command acts on: the selected pages in ascending order,
// else the current page alone; nothing without a document.
std::vector<std::size_t> target_pages(const std::set<std::size_t>& selected, std::optional<std::size_t> current);

// The shortcut in the UI language: "Ctrl+Shift+S" (the command and the
// control flag both read Ctrl).
std::string shortcut_label(const weft_ui::tk::Context& ctx, const quarn_engine::commands::Shortcut& shortcut);
// The translated template with "{key}" filled by the shortcut label of the
// command `id`; empty there when the id is unknown or has no shortcut.
std::string command_tip(const weft_ui::tk::Context& ctx, std::string_view templ, std::string_view id);

struct FileFilter {
  std::string name;                     // display text
  std::vector<std::string> extensions;  // without the dot; matched in any letter case
  bool operator==(const FileFilter&) const = default;
};

// A request for one existing file; once the chosen file is open, `command`
// runs on it.
struct FileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::string command;
  bool operator==(const FileRequest&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;
  // The document of the active tab; none on the home screen.
  virtual std::optional<quarn_engine::doc_state::DocId> active_tab() const { return std::nullopt; }
  // Whether the command can run now. Nothing is wired to run yet.
  virtual bool command_enabled(const quarn_engine::commands::CommandSpec&) const { return false; }
  // Dispatches a command of the table; by default it says the command is
  // not built yet.
  virtual void execute(std::string_view id);
  virtual void toast(std::string text) { (void)text; }
  // A file dialog is showing (or its answer is not taken yet).
  virtual bool picker_open() const { return false; }
  virtual void show_picker(FileRequest request);
  // Shows the request after the dialogs before it. True when the queue
  // itself tells the user it waits (no second toast then).
  virtual bool queue_picker(FileRequest request) {
    (void)request;
    return false;
  }
  // Opens or closes the page-organise grid of the active tab's view.
  virtual void set_organize(bool open) { (void)open; }
  // Finishes the paragraph being edited on the active tab and applies the
  // resulting edit, if any.
  virtual void finish_text_edit() {}
  virtual bool combine_open() const { return false; }
};

// "`{command}` is not available yet".
std::string not_available_text(std::string_view command);

// Whether a command's enabling rule needs an open document. Three rules do
// not: Always, the rule of Undo and Revert, and the rule of Redo.
bool needs_document(const quarn_engine::commands::EnableRule& rule);

// The catalogue item that runs this command, first in catalogue order.
const quarn_engine::catalog::ToolItem* catalogue_item(std::string_view command);

// The request that asks for a PDF (or a file to convert) before the command
// runs: its label without trailing "…" as the title.
FileRequest file_first_request(const quarn_engine::commands::CommandSpec& spec);

// Whether giving the command asks for a file first: a tool of the catalogue
// that needs a document, given while none is open and it can't run.
bool asks_for_file_first(const quarn_engine::commands::CommandSpec& spec, bool document_open, bool enabled);

void run_command(Host& host, std::string_view id);

void select_tool(state::ToolState& s, Host& host, std::string_view tool);
// `full` (mode bar, left panel, All Tools) also sets the active tool and the
// left panel; the dispatcher passes false to adjust only what the mode needs.
void switch_mode(state::ToolState& s, Host& host, state::Mode mode, bool full);
void expand_all_tools(state::ToolState& s, Host& host);
void toggle_side_panel(state::ToolState& s);
void choose_right_panel(state::ToolState& s, std::optional<state::RightPanel> panel);
bool is_preparing(const state::ToolState& s);

// Pins a tool group to the home screen; true when it was added.
bool pin_tool(std::vector<std::string>& pinned, Host& host, std::string_view group);
void unpin_tool(std::vector<std::string>& pinned, Host& host, std::string_view group);

}  // namespace quarn_desktop::commands
