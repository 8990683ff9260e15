/*
 * Notices when an open document's file changes on disk, and reloads it or tells the host. A
 * background thread runs Watcher::tick over a list of files, compares stamps of size and times,
 * and reads a changed file once it has held still and looks complete. On the UI thread,
 * watch_files sends the list through a channel and takes finished reports from Shared under its
 * mutex. A generation number per document lets it drop reports made for a state that known_as has
 * since replaced.
 */
#include "quarn_desktop/platform/file_watch/file_watch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <string_view>
#include <thread>

#include "quarn_platform/channel.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::platform::file_watch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kTarget = "quarn_desktop::platform::file_watch";
constexpr auto kBusyInterval = std::chrono::milliseconds(40);
constexpr auto kIdleInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t kTailBytes = 1024;

// Counts in units of 100 ns: 2 s and 350 ns give 20,000,000 + 3 = 20,000,003, and the last 50 ns
// are dropped.
std::int64_t ticks(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 10'000'000 + t.tv_nsec / 100;
}

std::optional<Stamp> stamp_of(int dirfd, const char* path, int flags) {
  struct statx st {};
  if (::statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return std::nullopt;
  }
  if (!S_ISREG(st.stx_mode)) return std::nullopt;
  Stamp s;
  s.len = st.stx_size;
  // Where no creation time is recorded, the status-change time stands in, so there even a change
  // of permissions alters the stamp.
  s.created = (st.stx_mask & STATX_BTIME) ? ticks(st.stx_btime) : ticks(st.stx_ctime);
  s.modified = ticks(st.stx_mtime);
  return s;
}

// Reads exactly `count` bytes at `offset`, retrying interrupted and short
// reads; false when the file ends early or a read fails.
bool read_exact(int fd, std::uint8_t* out, std::uint64_t count, std::uint64_t offset) {
  while (count > 0) {
    ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    count -= static_cast<std::uint64_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool holds_eof_marker(std::span<const std::uint8_t> tail) {
  constexpr std::string_view marker = "%%EOF";
  return std::search(tail.begin(), tail.end(), marker.begin(), marker.end()) != tail.end();
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<Stamp> Stamp::at(const fs::path& path) {
  return stamp_of(AT_FDCWD, path.c_str(), 0);
}

// Replaces the list, but a file already watched for the same document keeps its half-finished
// observation in `seen`. The old `known` is carried over when the new entry brings none; otherwise
// the next look would take a change not yet reported as the starting point.
void Watcher::set(std::vector<Watched> list) {
  std::vector<Entry> next;
  next.reserve(list.size());
  for (Watched& w : list) {
    Entry e{std::move(w.path), w.known, std::nullopt, w.doc, w.generation};
    auto old = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& o) { return o.doc == e.doc && o.path == e.path; });
    if (old != entries_.end()) {
      e.seen = old->seen;
      if (!e.known) e.known = old->known;
    }
    next.push_back(std::move(e));
  }
  entries_ = std::move(next);
}

// A changed file has to pass two looks: the first records its stamp in `seen`, and the next must
// find the same stamp. A file whose stamp keeps moving is therefore not read yet. `busy` asks the
// loop for the short interval.
Watcher::Tick Watcher::tick() {
  Tick out;
  for (Entry& e : entries_) {
    std::optional<Stamp> now = Stamp::at(e.path);
    if (!now) {
      // A missing file is not reported, as a program replacing it may have removed the old one
      // first. `known` stays, so a file that appears later is compared with the old stamp.
      e.seen.reset();
      continue;
    }
    if (!e.known) e.known = now;
    if (*now == *e.known) {
      e.seen.reset();
      continue;
    }
    if (!e.seen || *e.seen != *now) {
      e.seen = now;
      out.busy = true;
      continue;
    }
    // Cleared before the steps that can fail, so after a failure the file must again hold still
    // for two looks.
    e.seen.reset();

    // O_NONBLOCK: should a FIFO have taken the file's place since the look
    // above, opening it must not wait for a writer.
    Fd file{::open(e.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
      out.busy = true;
      continue;
    }
    // Stamps the opened file itself, as the path may name another one since the look above.
    std::optional<Stamp> held = stamp_of(file.fd, "", AT_EMPTY_PATH);
    if (!held || *held != *now) {
      out.busy = true;
      continue;
    }
    // For a file of 5000 bytes the tail is the 1024 bytes from offset 3976; a file of 300 bytes is
    // read whole.
    std::uint64_t tail_len = std::min(now->len, kTailBytes);
    std::vector<std::uint8_t> tail(tail_len);
    if (!read_exact(file.fd, tail.data(), tail_len, now->len - tail_len)) {
      out.busy = true;
      continue;
    }
    if (now->len < 5 || !holds_eof_marker(tail)) {
      e.known = now;  // not a complete PDF: only a later change is a candidate
      continue;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    try {
      bytes->resize(now->len);
    } catch (const std::bad_alloc&) {
      // Too big for memory: taking the stamp as known keeps the thread from trying the same
      // contents at the next look.
      e.known = now;
      continue;
    } catch (const std::length_error&) {
      e.known = now;
      continue;
    }
    // The path is stamped once more after the read, because a write during it could leave old and
    // new parts mixed in `bytes`.
    if (!read_exact(file.fd, bytes->data(), now->len, 0) || Stamp::at(e.path) != now) {
      out.busy = true;
      continue;
    }
    e.known = now;
    out.changes.push_back(
        Changed{e.path, *now, std::make_shared<const quarn_cos::Contents>(std::move(*bytes)), e.doc, e.generation});
  }
  return out;
}

// `changes`: the thread appends, the UI thread takes the whole list.
struct FileWatch::Shared {
  std::mutex mutex;
  std::vector<Changed> changes;
};

// The UI thread's end of the watch thread: the list channel and the thread
// itself, joined when the link goes so no watcher outlives the application
// object.
class FileWatch::Link {
 public:
  using List = std::vector<Watched>;

  static std::unique_ptr<Link> start(std::shared_ptr<Shared> shared, std::function<void()> repaint) {
    auto [sender, receiver] = quarn_platform::channel::unbounded<List>();
    std::unique_ptr<Link> link(new Link(std::move(sender)));
    try {
      link->thread_ = quarn_platform::thread::spawn(
          "quarn-watch", [rx = std::move(receiver), shared = std::move(shared),
                          repaint = std::move(repaint)]() mutable { run(rx, *shared, repaint); });
    } catch (const std::system_error&) {
      return nullptr;
    }
    return link;
  }

  ~Link() {
    // The channel must close before the join, because a thread with nothing to watch waits in
    // recv() without a deadline. Left to the members' own destruction, thread_ would be joined
    // first, while sender_ is still open.
    sender_.close();
    if (thread_.joinable()) thread_.join();
  }

  bool send(List list) { return sender_.send(std::move(list)); }

 private:
  explicit Link(quarn_platform::channel::Sender<List> sender) : sender_(std::move(sender)) {}

  static void run(quarn_platform::channel::Receiver<List>& rx, Shared& shared, std::function<void()>& repaint) {
    // An escaped fault ends the thread; the receiver closes with it, so the
    // UI thread's next send fails and starts a new one.
    try {
      loop(rx, shared, repaint);
    } catch (...) {
      quarn_platform::log::warn(kTarget, "file watch stopped: {}",
                                quarn_platform::exception_text(std::current_exception()));
    }
  }

  // The files are polled: a look every 250 ms, every 40 ms while one is
  // changing, and one at once whenever a new list arrives. With nothing to
  // watch the thread only waits for a list.
  static void loop(quarn_platform::channel::Receiver<List>& rx, Shared& shared, std::function<void()>& repaint) {
    Watcher watcher;
    std::optional<Clock::time_point> deadline;
    for (;;) {
      std::optional<List> list = deadline ? rx.recv_for(*deadline - Clock::now()) : rx.recv();
      if (list) {
        // Lists that have piled up are applied in turn, so the newest one holds.
        watcher.set(std::move(*list));
        while (auto more = rx.try_recv()) watcher.set(std::move(*more));
      } else if (rx.is_closed()) {
        return;
      }
      if (watcher.entries().empty()) {
        deadline.reset();
        continue;
      }
      Watcher::Tick result = watcher.tick();
      if (!result.changes.empty()) {
        {
          std::lock_guard lock(shared.mutex);
          for (auto& c : result.changes) shared.changes.push_back(std::move(c));
        }
        if (repaint) repaint();
      }
      deadline = Clock::now() + (result.busy ? kBusyInterval : kIdleInterval);
    }
  }

  quarn_platform::channel::Sender<List> sender_;
  std::jthread thread_;
};

FileWatch::FileWatch() : shared_(std::make_shared<Shared>()) {}
FileWatch::~FileWatch() = default;

// Records the stamp of the contents now loaded and starts a new generation. The generation moves
// on even without a stamp, so watch_files drops reports already under way.
std::uint64_t FileWatch::known_as(DocId doc, std::optional<Stamp> stamp) {
  if (stamp) {
    known_[doc] = *stamp;
    base_[doc] = *stamp;
  }
  return ++generations_[doc];
}

// Compares with base_, which known_as alone sets, and not with known_, which also moves on when a
// change on disk is reported. A file that can't be stamped doesn't count as different.
bool FileWatch::disk_differs(DocId doc, const fs::path& path) const {
  auto it = base_.find(doc);
  if (it == base_.end()) return false;
  std::optional<Stamp> now = Stamp::at(path);
  return now && *now != it->second;
}

bool FileWatch::send_to_watcher(WatchHost& host, const std::vector<Watched>& list) {
  if (!link_) {
    if (list.empty() || !host.has_gui_context()) return true;
    link_ = Link::start(shared_, host.repaint_handle());
    if (!link_) return false;
  }
  if (!link_->send(list)) {
    // The thread has ended. Without a link the next call starts another, and since the failure
    // leaves sent_ as it was, watch_files tries the list again.
    link_.reset();
    return false;
  }
  return true;
}

void FileWatch::watch_files(WatchHost& host) {
  std::vector<WatchHost::View> views = host.views();
  // Gives a position in `views`, while the host's calls take the view's own `index`.
  auto first_view = [&](DocId doc) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i].doc == doc) return i;
    }
    return std::nullopt;
  };

  // 1. An explicit Reload from the disk-change notice.
  if (std::optional<DocId> doc = std::exchange(reload_request, std::nullopt)) {
    if (auto i = first_view(*doc); i && views[*i].path) {
      // Stamped before reading: a write that comes in between leaves an older stamp on record, so
      // it is still noticed as a change.
      std::optional<Stamp> stamp = Stamp::at(*views[*i].path);
      auto bytes = quarn_platform::files::read_file(*views[*i].path);
      if (!bytes) {
        host.notify("Couldn't read {name}: {e}",
                    {{"name", views[*i].display_name}, {"e", bytes.error().message()}});
      } else {
        known_as(*doc, stamp);
        host.reload_view(views[*i].index,
                         std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
      }
    }
  }

  // 2. The list of watched documents.
  std::vector<Watched> list;
  // With reloading switched off the list stays empty, which leaves the thread waiting without
  // polling.
  if (host.reload_changed_files()) {
    for (const auto& v : views) {
      if (!v.path) continue;
      Watched w;
      w.path = *v.path;
      if (auto k = known_.find(v.doc); k != known_.end()) w.known = k->second;
      w.doc = v.doc;
      if (auto g = generations_.find(v.doc); g != generations_.end()) w.generation = g->second;
      list.push_back(std::move(w));
    }
  }

  // 3. Forget documents no view shows any more.
  std::set<DocId> shown;
  for (const auto& v : views) shown.insert(v.doc);
  auto forget = [&](auto& map) {
    std::erase_if(map, [&](const auto& kv) { return !shown.count(kv.first); });
  };
  forget(known_);
  forget(base_);
  forget(generations_);

  // 4. Send only what differs from the last list sent.
  if (list != sent_ && send_to_watcher(host, list)) sent_ = std::move(list);

  // 5. The thread's reports.
  std::vector<Changed> changes;
  {
    std::lock_guard lock(shared_->mutex);
    changes.swap(shared_->changes);
  }
  for (Changed& c : changes) {
    auto i = first_view(c.doc);
    if (!i || !views[*i].path || *views[*i].path != c.path) continue;
    auto g = generations_.find(c.doc);
    if (g == generations_.end() ? c.generation != 0 : g->second != c.generation) continue;
    // A document shown in two views is listed twice and can be reported twice. The first report
    // moves known_ to the stamp, so the second ends here at the latest.
    if (auto k = known_.find(c.doc); k != known_.end() && k->second == c.stamp) continue;
    if (host.current_bytes_equal(c.doc, *c.bytes)) {
      known_as(c.doc, c.stamp);  // only the times changed
      continue;
    }
    known_[c.doc] = c.stamp;
    if (host.has_unsaved_work(views[*i].index)) {
      host.set_disk_changed(views[*i].index);
    } else {
      host.reload_view(views[*i].index, std::move(c.bytes));
    }
  }
}

}  // namespace quarn_desktop::platform::file_watch
