#pragma once
// Noticing when another program changes the file of an open document.
//
// A thread "quarn-watch" looks at the size and times of every watched file,
// waits until a changed file has looked the same twice in a row 40 ms apart
// and ends like a complete PDF, reads it whole and hands the bytes to the UI
// thread. It polls: a look every 250 ms while nothing changes, with no
// change notification from the system. The UI thread (FileWatch::watch_files,
// once a frame) reloads an unedited document from the new bytes, or marks
// its view so the canvas offers Reload.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"

namespace quarn_desktop::platform::file_watch {

// The engine's document identifier (its numeric value).
using DocId = std::uint64_t;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// What is known about a file without reading it. Only compared for equality.
struct Stamp {
  std::uint64_t len = 0;
  std::int64_t created = 0;  // birth time (status-change time where the file system keeps none), 100 ns units
  std::int64_t modified = 0;  // last-write time, 100 ns units

  bool operator==(const Stamp&) const = default;

  // The stamp of the regular file at `path` (a final link is followed);
  // none when it cannot be examined or is not a regular file.
  static std::optional<Stamp> at(const std::filesystem::path& path);
};

// One watched document as the UI thread sends it.
struct Watched {
  std::filesystem::path path;
  std::optional<Stamp> known;
  DocId doc = 0;
  std::uint64_t generation = 0;
  bool operator==(const Watched&) const = default;
};

// One report from the thread: a changed, settled, complete-looking file.
struct Changed {
  std::filesystem::path path;
  Stamp stamp;
  SharedBytes bytes;
  DocId doc = 0;
  std::uint64_t generation = 0;
};

// The thread's own list of entries.
class Watcher {
 public:
  struct Entry {
    std::filesystem::path path;
    std::optional<Stamp> known;
    std::optional<Stamp> seen;  // a changed state seen on the previous look
    DocId doc = 0;
    std::uint64_t generation = 0;
  };

  // Replaces the entries; one for the same document and path keeps its
  // `seen`, and its `known` when the new entry has none.
  void set(std::vector<Watched> list);

  struct Tick {
    std::vector<Changed> changes;
    bool busy = false;  // some file is changing: look again in 40 ms
  };
  // Looks at every entry once.
  Tick tick();

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// What watch_files needs of the application object and the engine.
class WatchHost {
 public:
  virtual ~WatchHost() = default;

  struct View {
    std::size_t index = 0;  // the view's index in the application object
    DocId doc = 0;
    std::optional<std::filesystem::path> path;  // the document's file, if it has one
    std::string display_name;
  };
  // The views in the application's order; only views whose document is in
  // the engine session. The view operations below take View::index.
  virtual std::vector<View> views() const = 0;
  virtual bool reload_changed_files() const = 0;
  virtual bool has_gui_context() const = 0;
  // Asks the GUI toolkit for a repaint; callable from any thread.
  virtual std::function<void()> repaint_handle() const = 0;
  virtual bool has_unsaved_work(std::size_t view) const = 0;
  // Whether the bytes the document was last loaded from or saved as equal these.
  virtual bool current_bytes_equal(DocId doc, std::span<const std::uint8_t> bytes) const = 0;
  // Makes the canvas show the disk-change notice on that view.
  virtual void set_disk_changed(std::size_t view) = 0;
  virtual void reload_view(std::size_t view, SharedBytes bytes) = 0;
  // A toast: English template and placeholder values.
  virtual void notify(std::string text, std::vector<std::pair<std::string, std::string>> args) = 0;
};

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Set by the canvas when the user presses Reload on the notice.
  std::optional<DocId> reload_request;

  // Records a stamp the program itself produced (open, save, reload) in
  // `known` and `base`, and advances the document's counter so reports made
  // from older lists are dropped. Returns the new counter.
  std::uint64_t known_as(DocId doc, std::optional<Stamp> stamp);

  // True only when the file is there now and differs from the stamp of the
  // program's last open or save.
  bool disk_differs(DocId doc, const std::filesystem::path& path) const;

  // Once a frame on the UI thread.
  void watch_files(WatchHost& host);

  const std::map<DocId, Stamp>& known() const { return known_; }
  const std::map<DocId, Stamp>& base() const { return base_; }
  bool thread_running() const { return link_ != nullptr; }

 private:
  struct Shared;
  class Link;
  bool send_to_watcher(WatchHost& host, const std::vector<Watched>& list);

  std::unique_ptr<Link> link_;  // the sending end; absent until the thread runs
  std::vector<Watched> sent_;
  std::shared_ptr<Shared> shared_;  // `changes`, shared with the thread
  std::map<DocId, Stamp> known_;
  std::map<DocId, Stamp> base_;
  std::map<DocId, std::uint64_t> generations_;
};

}  // namespace quarn_desktop::platform::file_watch
