#pragma once
// File and folder pickers. A native dialog blocks the thread that shows it,
// so each picker runs on a "file-picker" thread of its own and the frame
// loop keeps drawing. At most one picker is open at a time: later requests
// wait in a queue. Answers come back through a shared list that the frame
// drains once per frame (poll_pickers), each handed to the one-shot action
// its requester supplied.
//
// The dialogs are the desktop's own file chooser (the desktop portal, over
// the session bus) where one answers, else zenity's, else kdialog's, the
// programs started with an argument list; QUARN_FILE_PICKER names another
// order. A dialog that could not be shown is reported as such and never
// taken for a cancel; when none of them could be started at all, the
// window's own path field takes the request, so a file can always be named.

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/process.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::platform::file_filter {

// One file-type filter: its display name and extensions without the dot.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const Filter&) const = default;
};

}  // namespace quarn_desktop::platform::file_filter

namespace quarn_desktop::platform::pickers {

using DocId = quarn_engine::doc_state::DocId;
using Paths = std::vector<std::filesystem::path>;

// The dialog a requester describes.
struct Dialog {
  std::string title;
  std::vector<file_filter::Filter> filters;  // in the order added
  std::optional<std::filesystem::path> start_folder;
  std::optional<std::string> file_name;  // proposed name
  // The remembered folder replaces `start_folder` unless this is set: an
  // export belongs beside the document it was made from, wherever the last
  // dialog was.
  bool keep_start_folder = false;
};

// Appends one filter; its extensions match file names in any letter case.
Dialog& add_filter_any_case(Dialog& dialog, std::string name, std::vector<std::string> extensions);

struct Ask {
  enum class Kind : std::uint8_t { File, Files, Folder, Save };
  Kind kind = Kind::File;
  Dialog dialog;
};

// The document a request belongs to, with its change counter at the time
// of the request (none when no such document was open then).
struct DocOrigin {
  DocId doc;
  std::optional<std::uint64_t> changes;
};
using PickOrigin = std::optional<DocOrigin>;

// What the pickers need of the application object.
class Host {
 public:
  virtual ~Host() = default;
  // The change counter of an open document; none when it is not open.
  virtual std::optional<std::uint64_t> change_counter(DocId /*doc*/) const { return std::nullopt; }
  // The document of the active tab; none on the home screen.
  virtual std::optional<DocId> active_document() const { return std::nullopt; }
  // Documents are still being opened (they wait while a picker is open).
  virtual bool has_pending_opens() const { return false; }
  virtual void notify_tr(std::string_view /*english*/) {}
  virtual void notify_fmt(std::string_view /*english*/,
                          const std::vector<std::pair<std::string, std::string>>& /*p*/) {}
  // Wakes the frame loop; callable from any thread.
  virtual std::shared_ptr<weft_ui::tk::RepaintSignal> repaint() const { return nullptr; }
};

// Called on the UI thread, at most once, with the chosen paths.
using Action = std::move_only_function<void(Host&, Paths)>;
using OneAction = std::move_only_function<void(Host&, std::filesystem::path)>;

// Why no dialog was shown: the sentence, and whether nothing that shows
// dialogs could even be started (no portal, no program), as opposed to a
// dialog that started and failed.
struct NotShown {
  std::string text;
  bool none_started = false;
  NotShown(std::string t, bool none = false) : text(std::move(t)), none_started(none) {}  // NOLINT: a sentence is one
  bool operator==(const NotShown&) const = default;
};
using Shown = std::expected<Paths, NotShown>;

// Shows one dialog and waits for it: the chosen paths (empty when the user
// cancelled), or why no dialog could be shown.
class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  virtual Shown show(const Ask& ask) = 0;
};

// A file-name pattern for an extension in any letter case: "pdf" as
// "*.[pP][dD][fF]", since the dialogs compare patterns case-sensitively.
std::string any_case_pattern(std::string_view extension);

// zenity's and kdialog's argument lists for a request.
std::vector<std::string> zenity_arguments(const Ask& ask);
std::vector<std::string> kdialog_arguments(const Ask& ask);
// The dialogs of zenity and kdialog, run through `runner`. A program that
// could not be started answers NotShown with none_started set.
std::shared_ptr<NativeDialogs> zenity_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner =
                                                  quarn_platform::process::system_runner());
std::shared_ptr<NativeDialogs> kdialog_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner =
                                                   quarn_platform::process::system_runner());
// The desktop portal's file chooser on the session bus at `bus_address`
// (the session's own when empty). No bus, or no portal on it, answers
// NotShown with none_started set.
std::shared_ptr<NativeDialogs> portal_dialogs(std::string bus_address = {});

// Tries each in turn: the first that could be started answers. When none
// could, the answer is NotShown with none_started set, naming each reason.
std::shared_ptr<NativeDialogs> first_that_starts(std::vector<std::shared_ptr<NativeDialogs>> dialogs);

// The pickers to try, in order, from QUARN_FILE_PICKER's value: names from
// "portal", "zenity", "kdialog" and "field" (the window's own path field,
// which every machine has), separated by commas. Unset, empty or naming
// none of them: portal, zenity, kdialog. "field" alone tries nothing.
std::vector<std::string> picker_order(const char* setting);
// The dialogs for that order, started through `runner`.
std::shared_ptr<NativeDialogs> dialogs_for(const std::vector<std::string>& order,
                                           std::shared_ptr<quarn_platform::process::Runner> runner =
                                               quarn_platform::process::system_runner());
// The environment's choice.
std::shared_ptr<NativeDialogs> system_dialogs();

struct Waiting {
  PickOrigin origin;
  Ask ask;
  Action action;
};

struct Picked {
  PickOrigin origin;
  Shown paths;  // empty: cancelled
  Action action;
  Ask ask;      // for the path field, when no picker could start
};

// The window's own path field, standing in for a dialog that no picker
// could show. The request waits in it until the user names a path or
// cancels; meanwhile the picker counts as open.
struct PathField {
  Ask ask;
  PickOrigin origin;
  Action action;
  std::string why;   // why no picker could be shown
  std::string text;  // what the user typed
  std::optional<std::string> error;  // English, with {path} for the typed path
  bool confirm_replace = false;       // the next OK replaces the existing file
};

struct Answers {
  std::mutex mutex;
  std::vector<Picked> list;
};

// Held by the worker while its dialog runs: dropped while it still holds
// the open flag (the worker ended without an answer), it clears the flag and
// wakes the frame loop so that waiting requests go on.
class Showing {
 public:
  Showing(std::shared_ptr<std::atomic<bool>> is_open, std::shared_ptr<weft_ui::tk::RepaintSignal> repaint)
      : is_open_(std::move(is_open)), repaint_(std::move(repaint)) {}
  Showing(Showing&&) noexcept = default;
  Showing(const Showing&) = delete;
  Showing& operator=(const Showing&) = delete;
  Showing& operator=(Showing&&) = delete;
  ~Showing();
  // The answer was delivered: the flag stays set until the frame takes it.
  void release() { is_open_.reset(); }

 private:
  std::shared_ptr<std::atomic<bool>> is_open_;
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint_;
};

struct Pickers {
  std::deque<Waiting> waiting;
  std::shared_ptr<std::atomic<bool>> is_open = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  std::shared_ptr<NativeDialogs> dialogs = system_dialogs();
  std::optional<PathField> field;
  // The folder of the last answer, restored from and saved to the
  // preferences ("dialog_dir").
  std::optional<std::string> dialog_dir;

  bool open() const { return is_open->load(); }
  // Starts the "file-picker" thread for one dialog; the thread's start error.
  std::expected<void, std::string> spawn_worker(Ask ask, PickOrigin origin, Action action,
                                                std::shared_ptr<weft_ui::tk::RepaintSignal> repaint);
};

// Shows the picker, or queues the request while another is open; false
// when its worker could not be started (the request is then dropped, with a
// toast saying so).
bool ask(Pickers& pickers, Host& host, Ask ask, std::optional<DocId> document, Action action);
bool ask_one(Pickers& pickers, Host& host, Ask ask, std::optional<DocId> document, OneAction action);
// Starts a picker now; never called while another is open. False when its
// worker could not be started.
bool show_picker(Pickers& pickers, Host& host, Ask ask, PickOrigin origin, Action action);
// The frame step: delivers every answer in arrival order, then starts at
// most one waiting request.
void poll_pickers(Pickers& pickers, Host& host);

// The path field's OK: the typed path checked against the request (an
// existing file to open, an existing folder to choose, a folder to save
// into; a file to be replaced is confirmed by a second OK), then handed to
// the request's action as a picker's answer would be. A path that does not
// do sets the field's error and keeps it open. Relative paths start at the
// request's start folder, "~/" at the home folder.
void path_field_ok(Pickers& pickers, Host& host);
// Cancel: the request ends as a cancelled dialog does.
void path_field_cancel(Pickers& pickers);

// The folder remembered for an answer whose first path is `first`.
std::optional<std::string> remembered_folder(const std::filesystem::path& first);

}  // namespace quarn_desktop::platform::pickers
