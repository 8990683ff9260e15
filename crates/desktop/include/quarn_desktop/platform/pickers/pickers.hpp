#pragma once
// File and folder pickers. A native dialog blocks the thread that shows it,
// so each picker runs on a "file-picker" thread of its own and the frame
// loop keeps drawing. At most one picker is open at a time: later requests
// wait in a queue. Answers come back through a shared list that the frame
// drains once per frame (poll_pickers), each handed to the one-shot action
// its requester supplied.
//
// The dialogs are zenity's, started with an argument list. A dialog that
// could not be shown (zenity missing, or failing) is reported as such and
// never taken for a cancel.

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

// Shows one dialog and waits for it: the chosen paths (empty when the user
// cancelled), or why no dialog could be shown.
class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  virtual std::expected<Paths, std::string> show(const Ask& ask) = 0;
};

// zenity's argument list for a request.
std::vector<std::string> zenity_arguments(const Ask& ask);
// The dialogs of zenity, run through `runner`.
std::shared_ptr<NativeDialogs> zenity_dialogs(std::shared_ptr<quarn_platform::process::Runner> runner =
                                                  quarn_platform::process::system_runner());

struct Waiting {
  PickOrigin origin;
  Ask ask;
  Action action;
};

struct Picked {
  PickOrigin origin;
  std::expected<Paths, std::string> paths;  // empty: cancelled
  Action action;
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
  std::shared_ptr<NativeDialogs> dialogs = zenity_dialogs();
  // The folder of the last answer, restored from and saved to the
  // preferences ("dialog_dir").
  std::optional<std::string> dialog_dir;

  bool open() const { return is_open->load(); }
  // Starts the "file-picker" thread for one dialog; the thread's start error.
  std::expected<void, std::string> spawn_worker(Ask ask, PickOrigin origin, Action action,
                                                std::shared_ptr<weft_ui::tk::RepaintSignal> repaint);
};

void ask(Pickers& pickers, Host& host, Ask ask, std::optional<DocId> document, Action action);
void ask_one(Pickers& pickers, Host& host, Ask ask, std::optional<DocId> document, OneAction action);
// Starts a picker now; never called while another is open.
void show_picker(Pickers& pickers, Host& host, Ask ask, PickOrigin origin, Action action);
// The frame step: delivers every answer in arrival order, then starts at
// most one waiting request.
void poll_pickers(Pickers& pickers, Host& host);

// The folder remembered for an answer whose first path is `first`.
std::optional<std::string> remembered_folder(const std::filesystem::path& first);

}  // namespace quarn_desktop::platform::pickers
