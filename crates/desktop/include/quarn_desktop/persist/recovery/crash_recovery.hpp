#pragma once
// The application's side of the recovery store: autosave on a 60-second
// cadence, the snapshots offered at start, reopening or discarding them, and
// removing a document's snapshot when it is saved, closed, reloaded or the
// program exits cleanly.
//
// CrashRecovery holds the application object's recovery fields; what it needs
// of the application and the engine (opening bytes as a tab, the engine's
// snapshots and counters, toasts, repaints) it asks through RecoveryHost. The
// recovery dialog needs only offered(), recover() and discard_recovered().

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/persist/recovery/store.hpp"

namespace quarn_desktop::persist::recovery {

// The engine's document identifier (its numeric value).
using DocId = std::uint64_t;

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// One document the engine hands out for autosave: it has unsaved changes and
// its change counter moved since its last snapshot. Handing it out marks the
// document as snapshotted.
struct Snapshot {
  DocId doc = 0;
  std::string name;
  std::optional<std::string> path;
  SharedBytes bytes;
};

// A toast's English template ("Couldn't recover {name}: {e}") and the values
// of its placeholders; the application translates and fills it.
struct Toast {
  std::string text;
  std::vector<std::pair<std::string, std::string>> args;
  bool operator==(const Toast&) const = default;
};

class RecoveryHost {
 public:
  virtual ~RecoveryHost() = default;

  // Whether a GUI toolkit context is attached (reopens then go through the
  // document-open worker instead of opening on this thread).
  virtual bool has_gui_context() const = 0;
  // Opens bytes as a new focused tab without a file path.
  virtual std::expected<void, std::string> open_bytes_with_focus(SharedBytes bytes, std::string name) = 0;
  // Queues a reopen on the document-open worker: it reads `meta.key` from
  // `store` and calls finish_recovery(meta) once the document is open.
  virtual std::expected<void, std::string> schedule_recovery_open(RecoveryStore store, RecoveryMeta meta) = 0;
  // The document of the last tab, if any tab is open.
  virtual std::optional<DocId> last_tab_doc() const = 0;
  // Marks a reopened document as the recovered, changed version of `path`:
  // file path set (or cleared), unsaved flag set (kept through undo and redo),
  // change counter advanced and the last-snapshot counter set to it.
  virtual void mark_recovered(DocId doc, const std::optional<std::string>& path) = 0;
  // Whether any open tab has unsaved work (changes or unfinished typing).
  virtual bool any_unsaved_work() const = 0;
  // The engine's snapshots for this autosave (Session::autosave_snapshots).
  virtual std::vector<Snapshot> autosave_snapshots() = 0;
  // A snapshot of `doc` could not be written: forget that it was taken, so
  // the document stays pending and the next autosave writes it again.
  virtual void snapshot_failed(DocId doc) = 0;
  // Whether a document has unsaved changes not yet snapshotted.
  virtual bool has_pending_snapshot() const = 0;
  virtual void request_repaint_after(std::chrono::steady_clock::duration delay) = 0;
  virtual void notify(Toast toast) = 0;
  virtual void open_recovery_dialog() = 0;

  // Clocks, replaceable by tests.
  virtual std::chrono::steady_clock::time_point steady_now() const {
    return std::chrono::steady_clock::now();
  }
  virtual std::chrono::system_clock::time_point system_now() const {
    return std::chrono::system_clock::now();
  }
};

// Snapshots are written at most this often.
inline constexpr std::chrono::seconds kAutosaveInterval{60};

class CrashRecovery {
 public:
  explicit CrashRecovery(RecoveryHost& host) : host_(host) {}

  // Start-up with a store for the recovery folder: claims it, lists what an
  // ended instance left and opens the dialog when there is something.
  void enable_recovery(RecoveryStore store);

  // The snapshots offered at start, newest first, less those already
  // recovered or discarded.
  const std::vector<RecoveryMeta>& offered() const { return offered_snapshots_; }

  void recover(const std::vector<std::string>& keys);
  void discard_recovered(const std::vector<std::string>& keys);
  void finish_recovery(const RecoveryMeta& meta);
  void forget_recovery(DocId doc);
  void shutdown_recovery();

  // A quit the user confirmed without saving closes the document's tab: its
  // snapshot stays for the next start (closing forgets nothing), and from now
  // on exit removes no snapshot at all, as if the tab were still open with
  // its unsaved work.
  void keep_for_next_start(DocId doc);
  // The quit was called off: the kept snapshots belong to this run again, and
  // exit decides from the tabs then open.
  void quit_called_off();

  // Writes a snapshot of every document that changed since its last one.
  void autosave_now();
  // Once per frame: autosaves when the interval has passed and asks for the
  // repaint that makes the next due frame happen while the user is idle.
  void frame_tick();

  const std::optional<RecoveryStore>& store() const { return recovery_; }
  const std::map<DocId, std::string>& keys() const { return recovery_keys_; }

 private:
  RecoveryHost& host_;
  std::optional<RecoveryStore> recovery_;
  std::vector<RecoveryMeta> offered_snapshots_;
  std::map<DocId, std::string> recovery_keys_;
  // Snapshots of the tabs a confirmed quit closed without saving.
  std::map<DocId, std::string> kept_keys_;
  bool keep_at_exit_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_autosave_;
};

}  // namespace quarn_desktop::persist::recovery
