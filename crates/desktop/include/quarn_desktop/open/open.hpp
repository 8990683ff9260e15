#pragma once
// The road from a request to open a file to a document tab: whether the
// file is already open (focus its tab), already on its way (merge into the
// pending open), read at once before the first frame, or handed to the
// document-open worker; and, when a prepared document comes back, adding it
// to the engine session as a new tab. Everything here runs on the UI thread.
//
// The application object is not built yet, so these operations take
// AppState: the part of it that opening, links and notices read and write.
// Work that belongs to modules not built yet (the canvas's views, commands,
// the image converter, recovery) goes through OpenHost.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/notify/notify.hpp"
#include "quarn_desktop/open/open_worker.hpp"
#include "quarn_desktop/persist/recovery/store.hpp"
#include "quarn_desktop/platform/file_watch/file_watch.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop {

enum class OpenOutcome { Opened, Focused, Pending, Failed };

using DocId = quarn_engine::doc_state::DocId;
using RemoteDestination = quarn_render::inspect::model::RemoteDestination;
using FileStamp = platform::file_watch::Stamp;

// Two pages side by side, and continuous scrolling, for a new or existing tab.
struct Display {
  bool two_pages = false;
  bool continuous = true;
  bool operator==(const Display&) const = default;
};

struct OpenRequest {
  std::string name;
  std::optional<std::string> path;
  std::optional<persist::recovery::RecoveryMeta> recovery;
  open::open_worker::Input input;
  std::optional<FileStamp> stamp;
  std::optional<RemoteDestination> remote_destination;
  std::optional<std::string> command;
  bool focus = true;
};

// One document the worker is opening, in the order the jobs were queued.
struct PendingOpen {
  open::open_worker::Receiver receiver;
  std::string name;
  std::optional<std::string> path;
  std::optional<persist::recovery::RecoveryMeta> recovery;
  std::optional<FileStamp> stamp;
  std::optional<RemoteDestination> remote_destination;
  std::uint64_t job = 0;
  std::optional<std::string> command;
  std::optional<Display> display;  // set by later requests for the same file
  bool focus = true;
};

namespace open {

// A document tab; the document itself lives in the engine session.
struct Tab {
  DocId doc;
  std::string name;  // the display name shown on the tab
};

struct LinkPrompt {
  std::string address;
  std::uint8_t who = 0;
};

struct PendingRemoteLink {
  std::filesystem::path path;
  RemoteDestination destination;
  DocId source;
};

// What opening asks of modules that are not built here. Every member has a
// harmless answer, so a host only overrides what it provides.
class OpenHost {
 public:
  virtual ~OpenHost() = default;
  // The tab's view takes the display (each part changes only when it differs).
  virtual void set_display(std::size_t /*tab*/, const Display& /*display*/) {}
  virtual void execute(const std::string& /*command*/) {}
  // A dialog, a prompt or a file picker is showing now. Asked before each
  // arrival is finished, since finishing one (its command) may open one.
  virtual bool busy() const { return false; }
  // The converter of images and text files: none when the bytes are not one
  // it takes, else the new document or why not.
  virtual std::optional<std::expected<DocId, std::string>> open_converted(const std::string& name,
                                                                          const std::optional<std::string>& path,
                                                                          const open::open_worker::SharedBytes& bytes);
  virtual void go_to_dest(std::size_t /*tab*/, const RemoteDestination::Page& /*dest*/) {}
  virtual void finish_recovery(const persist::recovery::RecoveryMeta& /*meta*/, DocId /*doc*/) {}
  // The rest of finishing an open that the canvas and panels do for a new
  // tab: initial and remembered view, side panel, mode, open scripts.
  virtual void tab_added(std::size_t /*tab*/, bool /*focus*/) {}
  virtual void settle_launch_layout() {}
  // A save dialog for an attachment's bytes, shown or queued by the pickers.
  virtual void save_attachment(std::string /*suggested_name*/, open::open_worker::SharedBytes /*bytes*/) {}
  // Starts the system's default program for a vetted address.
  virtual std::expected<void, std::string> launch_default_program(const std::string& address);
};

struct AppState {
  quarn_engine::session::Session session;
  std::vector<Tab> tabs;
  std::optional<std::size_t> active;  // none: the home screen
  notify::Notices notices;

  std::vector<PendingOpen> pending;
  std::optional<open::open_worker::OpenWorker> worker;
  std::uint64_t job_counter = 0;
  open::open_worker::Prepare worker_prepare;  // empty: the engine's own
  open::open_worker::ContextRef gui;          // none before the first frame
  // A dialog, a prompt or a file dialog is showing.
  bool modal_showing = false;
  bool user_engaged = false;
  std::optional<DocId> last_display_doc;

  std::vector<prefs::RecentFile> recent;
  std::uint32_t recent_limit = 12;
  platform::file_watch::FileWatch watch;

  std::optional<LinkPrompt> link_prompt;
  std::optional<PendingRemoteLink> remote_link;

  std::shared_ptr<OpenHost> host = std::make_shared<OpenHost>();

  // The tab that shows `doc`, if any.
  std::optional<std::size_t> tab_of(DocId doc) const;
};

// The opener's argument list: the address is one element of its own and
// reaches no shell.
std::vector<std::string> default_program_argv(std::string_view address);

// Applies a linked PDF's destination to the last tab, the one it opened in.
void apply_remote_destination(AppState& app, const RemoteDestination& destination);

// The display name of a file: its last path component, invalid UTF-8
// replaced; the whole path when it has none.
std::string file_display_name(const std::filesystem::path& path);

OpenOutcome open_path_request(AppState& app, const std::filesystem::path& path,
                              std::optional<std::string> command, std::optional<Display> display);
// As open_path_request, but a file that cannot be read fails at once with
// the reason, where the queued route would only say so later: for callers
// that answer with the outcome.
OpenOutcome open_path_checked(AppState& app, const std::filesystem::path& path);
OpenOutcome open_path(AppState& app, const std::filesystem::path& path);
OpenOutcome open_path_with_display(AppState& app, const std::filesystem::path& path, Display display);
OpenOutcome open_recent(AppState& app, const std::filesystem::path& path);

// Queues one request on the worker (started on first use); the job number,
// or the refusal text with no pending open recorded.
std::expected<std::uint64_t, std::string> schedule_open(AppState& app, OpenRequest request);

std::expected<DocId, std::string> open_bytes_with_focus(AppState& app, const std::string& name,
                                                        std::optional<std::string> path,
                                                        std::vector<std::uint8_t> bytes, bool focus);
std::expected<DocId, std::string> try_open(AppState& app, const std::string& name, std::optional<std::string> path,
                                           open::open_worker::SharedBytes bytes, bool focus);
std::expected<DocId, std::string> finish_open(AppState& app, const std::string& name,
                                              std::optional<std::string> path, std::uint64_t size,
                                              quarn_engine::open::PreparedDocument prepared, bool focus);

// The frame loop's open-results step: hands the GUI context to the worker,
// polls every pending open without blocking, in list order, and handles each
// answer; entries without one stay, ahead of entries added meanwhile.
void poll_pending(AppState& app);

}  // namespace open
}  // namespace quarn_desktop
