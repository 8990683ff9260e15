#include "quarn_platform/files.hpp"

#include "quarn_platform/mapped_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "quarn_platform/numbers.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_platform::files {
namespace {

constexpr int kStagingAttempts = 16;

std::string errno_text(int err) { return std::strerror(err); }

FileError io_error(const std::filesystem::path& path, int err) {
  if (err == ENOENT) return FileError(FileError::Kind::NotFound, path, {}, 0, ENOENT);
  return FileError(FileError::Kind::Io, path, errno_text(err), 0, err);
}

// The permission bits a newly created file would get: 0666 less the umask.
// Read from /proc so the process-wide umask is never changed, not even
// briefly (umask() would race with other threads creating files); read once,
// since a command writing thousands of files must not read /proc for each.
mode_t read_new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      std::string_view digits = std::string_view(line).substr(6);
      while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
      // An unreadable value falls back like a missing line does.
      const auto mask = numbers::parse_int<unsigned>(digits, 8);
      if (!mask) break;
      return 0666 & ~static_cast<mode_t>(*mask);
    }
  }
  return 0644;
}

mode_t new_file_mode() {
  static const mode_t mode = read_new_file_mode();
  return mode;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// renameat() that fails with EEXIST instead of replacing. renameat2 is
// refused by some file systems (and older kernels); link-then-unlink gives
// the same guarantee there.
int rename_no_replace(int dir, const char* from, const char* to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, dir, from, dir, to, 1u /* RENAME_NOREPLACE */) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::linkat(dir, from, dir, to, 0) != 0) return -1;
  ::unlinkat(dir, from, 0);
  return 0;
}

std::atomic<void (*)()> before_rename_hook{nullptr};

// ---- The staging files being written, for the signal handler ----
//
// Fixed slots in static storage: the handler may neither allocate nor lock.
// A slot is free (0), being filled (1), listed (2) or claimed by the
// handler (3). Enough for a batch's largest round of files with room for
// the single writes of other threads.
constexpr std::size_t kMaxRound = 1024;
constexpr std::size_t kSlots = kMaxRound + 64;
constexpr std::size_t kNameBytes = 256;

struct Slot {
  std::atomic<int> state{0};
  int dir = -1;
  char name[kNameBytes] = {};
};

Slot slots[kSlots];
// Where the search for a free slot starts: after the last one taken, so a
// batch listing a thousand files does not walk the ones it took before.
std::atomic<std::size_t> next_slot{0};

// The slot listing `name` in `dir`, or -1 when every slot is taken (the
// file is then only found by a later sweep).
int list_staging(int dir, std::string_view name) {
  if (name.size() >= kNameBytes) return -1;
  const std::size_t first = next_slot.load(std::memory_order_relaxed);
  for (std::size_t n = 0; n < kSlots; ++n) {
    const std::size_t i = (first + n) % kSlots;
    int free = 0;
    if (!slots[i].state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
    slots[i].dir = dir;
    std::memcpy(slots[i].name, name.data(), name.size());
    slots[i].name[name.size()] = '\0';
    slots[i].state.store(2, std::memory_order_release);
    next_slot.store(i + 1, std::memory_order_relaxed);
    return static_cast<int>(i);
  }
  return -1;
}

void unlist_staging(int slot) {
  if (slot < 0) return;
  int listed = 2;
  // A slot the handler claimed stays claimed: the process is ending.
  slots[slot].state.compare_exchange_strong(listed, 0, std::memory_order_acq_rel);
}

struct sigaction previous_term {}, previous_int {};

void remove_listed_staging(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  for (auto& slot : slots) {
    int listed = 2;
    if (slot.state.compare_exchange_strong(listed, 3, std::memory_order_acq_rel)) ::unlinkat(slot.dir, slot.name, 0);
  }
  const struct sigaction& previous = sig == SIGTERM ? previous_term : previous_int;
  const bool chained = (previous.sa_flags & SA_SIGINFO) ||
                       (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
  if (chained) {
    errno = saved;
    if (previous.sa_flags & SA_SIGINFO)
      previous.sa_sigaction(sig, info, context);
    else
      previous.sa_handler(sig);
    // The process may go on: the claimed slots are free again.
    for (auto& slot : slots) {
      int claimed = 3;
      slot.state.compare_exchange_strong(claimed, 0, std::memory_order_acq_rel);
    }
    return;
  }
  // The default action, so the parent sees the process ended by the signal.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
  errno = saved;
}

// ---- Stale staging files ----

constexpr std::time_t kStaleSeconds = 60 * 60;

bool lower_hex(std::string_view text) {
  if (text.size() != 16) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The three forms this program's writers use: ".{name}.{suffix}.tmp",
// ".{name}.quarn-{suffix}.tmp" and ".{name}.{suffix}.quarn-tmp".
bool staging_name_form(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  auto hex_before = [&](std::string_view end, std::string_view before) {
    if (!name.ends_with(end)) return false;
    std::string_view rest = name.substr(0, name.size() - end.size());
    if (rest.size() < 1 + 1 + before.size() + 16) return false;
    std::string_view suffix = rest.substr(rest.size() - 16);
    rest.remove_suffix(16);
    return lower_hex(suffix) && rest.ends_with(before) && rest.size() > before.size() + 1;
  };
  return hex_before(".tmp", ".") || hex_before(".tmp", ".quarn-") || hex_before(".quarn-tmp", ".");
}

std::mutex swept_mutex;
std::set<std::pair<dev_t, ino_t>> swept;

// A folder is swept by the first write of this process into it: once is
// enough to clear what earlier processes left, and a command that writes
// thousands of files into one folder must not list it for each.
void sweep_once(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return;
  {
    std::lock_guard lock(swept_mutex);
    if (!swept.insert({st.st_dev, st.st_ino}).second) return;
  }
  remove_stale_staging(dir);
}

}  // namespace

std::string FileError::message() const {
  std::string p = path_.string();
  switch (kind_) {
    case Kind::NotFound:
      return fmt::format("{} does not exist", p);
    case Kind::Exists:
      return fmt::format("{} already exists", p);
    case Kind::NotRegular:
      return fmt::format("{} is not a regular file", p);
    case Kind::Link:
      return fmt::format("{} is a symbolic link", p);
    case Kind::TooLarge:
      return fmt::format("{} is larger than the limit of {} bytes", p, limit_);
    case Kind::Outside:
      return fmt::format("{} leads outside the folder it must stay in", p);
    case Kind::Io:
      break;
  }
  return fmt::format("{}: {}", p, detail_);
}

std::string FileError::reason() const {
  switch (kind_) {
    case Kind::NotFound:
      return errno_text(ENOENT);
    case Kind::Exists:
      return errno_text(EEXIST);
    case Kind::NotRegular:
      return "not a regular file";
    case Kind::Link:
      return "a symbolic link";
    case Kind::TooLarge:
      return fmt::format("larger than the limit of {} bytes", limit_);
    case Kind::Outside:
      return "leads outside the folder it must stay in";
    case Kind::Io:
      break;
  }
  return detail_.empty() && os_error_ != 0 ? errno_text(os_error_) : detail_;
}

void Fd::adopt(int fd) {
  reset();
  fd_ = fd;
}

int Fd::reset() {
  int rc = 0;
  if (fd_ >= 0) rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

namespace {

std::atomic<bool> openat2_missing{false};

FileError open_error(const std::filesystem::path& shown, int err, int flags) {
  if (err == EXDEV) return FileError(FileError::Kind::Outside, shown, {}, 0, EXDEV);
  if (err == ELOOP && (flags & O_NOFOLLOW)) return FileError(FileError::Kind::Link, shown, {}, 0, ELOOP);
  return io_error(shown, err);
}

// The walk for kernels without openat2: each folder on the way is opened
// from the one before without following a link, so every descriptor is a
// real folder beneath `dir`.
std::expected<Fd, FileError> walk_beneath(int dir, const std::filesystem::path& relative, int flags, mode_t mode,
                                          const std::filesystem::path& shown) {
  std::vector<std::string> names;
  for (const auto& part : relative) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    if (name == ".." || name == "/") return std::unexpected(FileError(FileError::Kind::Outside, shown, {}, 0, EXDEV));
    names.push_back(name);
  }
  if (names.empty()) {
    int f = ::openat(dir, ".", flags | O_CLOEXEC);
    if (f < 0) return std::unexpected(open_error(shown, errno, flags));
    return Fd(f);
  }
  Fd held;
  int at = dir;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    int f = ::openat(at, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) {
      int err = errno;
      // A link met with O_DIRECTORY reads as "not a folder"; say what it is.
      struct stat st {};
      if (err == ENOTDIR && ::fstatat(at, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        err = ELOOP;
      return std::unexpected(open_error(shown, err, O_NOFOLLOW));
    }
    held.adopt(f);
    at = f;
  }
  int f = ::openat(at, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (f < 0) return std::unexpected(open_error(shown, errno, O_NOFOLLOW));
  return Fd(f);
}

std::expected<Fd, FileError> beneath(int dir, const std::filesystem::path& relative, int flags, mode_t mode,
                                     const std::filesystem::path& shown) {
  if (relative.is_absolute()) return std::unexpected(FileError(FileError::Kind::Outside, shown, {}, 0, EXDEV));
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = relative.empty() ? "." : relative.c_str();
    // EAGAIN: a rename elsewhere raced with a ".." step; the kernel asks
    // for another try.
    for (int attempt = 0; attempt < 16; ++attempt) {
      long f = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
      if (f >= 0) return Fd(static_cast<int>(f));
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    if (errno != ENOSYS) return std::unexpected(open_error(shown, errno, flags));
    openat2_missing.store(true, std::memory_order_relaxed);
  }
  return walk_beneath(dir, relative, flags, mode, shown);
}

}  // namespace

std::expected<Fd, FileError> open_beneath(int dir, const std::filesystem::path& relative, int flags, mode_t mode,
                                          const std::filesystem::path& shown) {
  return beneath(dir, relative, flags, mode, shown.empty() ? relative : shown);
}

std::expected<Fd, FileError> open_folder_beneath(int dir, const std::filesystem::path& relative, bool create,
                                                 const std::filesystem::path& shown_given) {
  const std::filesystem::path& shown = shown_given.empty() ? relative : shown_given;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY;
  auto opened = beneath(dir, relative, kFlags, 0, shown);
  if (opened || !create || opened.error().kind() != FileError::Kind::NotFound) return opened;
  // Make the missing folders one at a time, each beneath the one before.
  Fd at;
  int current = dir;
  for (const auto& part : relative) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    auto next = beneath(current, part, kFlags, 0, shown);
    if (!next && next.error().kind() == FileError::Kind::NotFound) {
      if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(io_error(shown, errno));
      next = beneath(current, part, kFlags, 0, shown);
    }
    if (!next) return next;
    at = std::move(*next);
    current = at.get();
  }
  if (!at) return beneath(dir, ".", kFlags, 0, shown);
  return at;
}

std::expected<void, FileError> write_atomic(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes, Mode mode,
                                            StagingName staging_name) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = target.filename().string();
  if (name.empty()) return std::unexpected(FileError(FileError::Kind::NotRegular, target));
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    // A missing folder is named; anything else in the way (a file standing
    // where the folder should be) is the target's error.
    const int err = errno;
    return std::unexpected(io_error(err == ENOENT ? dir : target, err));
  }
  return write_atomic_at(folder.get(), name, bytes, target, mode, staging_name);
}

namespace {

// A staging file whose content is written and whose final permission bits
// are set, waiting to be flushed and renamed onto its target.
struct Staged {
  Fd fd;
  std::string staged;
  int slot = -1;
};

// The most files of a batch staged at once. Each holds a descriptor until
// it is flushed, so a round takes at most a quarter of the descriptors the
// process may open; a longer batch is flushed and placed a round at a time.
std::size_t round_size() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxRound;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 32, kMaxRound);
}

// Removes a staging file that will not be placed; a second call does nothing.
void discard(int dir, Staged& s) {
  s.fd.reset();
  if (!s.staged.empty()) ::unlinkat(dir, s.staged.c_str(), 0);
  unlist_staging(s.slot);
  s.staged.clear();
  s.slot = -1;
}

// The first half of an atomic write: checks the target and writes the bytes
// to a fresh private staging file beside it, not yet flushed.
std::expected<Staged, FileError> stage(int dir, const std::string& name, std::span<const std::uint8_t> bytes,
                                       const std::filesystem::path& target, Mode mode, StagingName staging_name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::unexpected(FileError(FileError::Kind::NotRegular, target));

  mode_t bits = new_file_mode();
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, 0) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileError(FileError::Kind::NotRegular, target));
    if (mode == Mode::NeverReplace) return std::unexpected(FileError(FileError::Kind::Exists, target));
    bits = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return std::unexpected(io_error(target, errno));
  }

  sweep_once(dir);

  auto suffixes = staging::staging_suffixes();
  Staged s;
  for (int attempt = 0; attempt < kStagingAttempts && !s.fd; ++attempt) {
    const std::string suffix = staging::suffix_text(suffixes.next());
    s.staged = staging_name ? staging_name(name, suffix) : fmt::format(".{}.{}.tmp", name, suffix);
    int f = ::openat(dir, s.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f >= 0) {
      s.fd.adopt(f);
    } else if (errno != EEXIST) {
      std::filesystem::path shown_dir = target.parent_path();
      return std::unexpected(io_error(shown_dir.empty() ? std::filesystem::path(".") : shown_dir, errno));
    }
  }
  if (!s.fd) {
    return std::unexpected(
        FileError(FileError::Kind::Io, target, "every temporary file name tried is taken", 0, EEXIST));
  }
  // The lock tells a later sweep that a live writer holds the file; the
  // listing lets the signal handler remove it.
  ::flock(s.fd.get(), LOCK_EX | LOCK_NB);
  s.slot = list_staging(dir, s.staged);

  int err = 0;
  // The staging file stays private while it is written and only takes the
  // final bits once its content is complete.
  if (!write_all(s.fd.get(), bytes, err) || (::fchmod(s.fd.get(), bits) != 0 && (err = errno, true))) {
    discard(dir, s);
    return std::unexpected(io_error(target, err));
  }
  return s;
}

// Makes the staged content durable and closes the file, so a crash after
// the rename can never leave a short file under the final name.
// `flushed` is the errno of a flush already done, or -1 when not yet done.
std::expected<void, FileError> flush(int dir, Staged& s, const std::filesystem::path& target, int flushed = -1) {
  int err = flushed < 0 ? (::fsync(s.fd.get()) != 0 ? errno : 0) : flushed;
  if (err == 0 && s.fd.reset() != 0) err = errno;
  if (err != 0) {
    discard(dir, s);
    return std::unexpected(io_error(target, err));
  }
  return {};
}

// The second half: moves the flushed staging file onto its name.
std::expected<void, FileError> place(int dir, Staged& s, const std::string& name, const std::filesystem::path& target,
                                     Mode mode) {
  if (auto hook = before_rename_hook.load()) hook();
  int rc = mode == Mode::NeverReplace ? rename_no_replace(dir, s.staged.c_str(), name.c_str())
                                      : ::renameat(dir, s.staged.c_str(), dir, name.c_str());
  if (rc != 0) {
    const int err = errno;
    discard(dir, s);
    if (err == EEXIST) return std::unexpected(FileError(FileError::Kind::Exists, target));
    return std::unexpected(io_error(target, err));
  }
  unlist_staging(s.slot);
  s.staged.clear();
  s.slot = -1;
  return {};
}

// Flushes the files of a group from a few threads at once. Each flush of a
// file whose data is already written still waits for the disk to empty its
// cache; flushes waiting side by side share that wait, where one after
// another each pays it. Returns each file's errno, 0 for success.
std::vector<int> flush_together(const std::vector<Staged>& group) {
  constexpr std::size_t kFlushers = 8;
  std::vector<int> errors(group.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < group.size(); k = next++)
      if (::fsync(group[k].fd.get()) != 0) errors[k] = errno;
  };
  std::vector<std::jthread> flushers;
  try {
    for (std::size_t t = 1; t < std::min(kFlushers, group.size()); ++t)
      flushers.push_back(thread::spawn("file-flush", work));
  } catch (const std::system_error&) {
    // No thread to spare: this thread flushes the rest alone.
  }
  work();
  flushers.clear();  // joins
  return errors;
}

}  // namespace

std::expected<void, FileError> write_atomic_at(int dir, std::string_view name_view, std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& target, Mode mode,
                                               StagingName staging_name) {
  const std::string name(name_view);
  auto staged = stage(dir, name, bytes, target, mode, staging_name);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (auto flushed = flush(dir, *staged, target); !flushed) return flushed;
  if (auto placed = place(dir, *staged, name, target, mode); !placed) return placed;
  ::fsync(dir);  // best effort: the rename is done, durability of the entry is a bonus
  return {};
}

BatchResult write_atomic_batch_at(int dir, std::span<const BatchFile> batch, const std::filesystem::path& shown_dir,
                                  Mode mode, StagingName staging_name, const OnPlaced& on_placed) {
  const std::size_t most = round_size();
  BatchResult result;
  std::vector<Staged> round;
  round.reserve(std::min(batch.size(), most));
  auto shown = [&](std::size_t i) { return shown_dir / batch[i].name; };
  for (std::size_t start = 0; start < batch.size() && !result.error && !result.stopped; start += round.size()) {
    round.clear();
    // A file that cannot be staged ends the batch, but the ones staged
    // before it are still placed, as one write after another would.
    std::optional<FileError> refused;
    for (std::size_t i = start; i < batch.size() && round.size() < most; ++i) {
      auto staged = stage(dir, batch[i].name, batch[i].bytes, shown(i), mode, staging_name);
      if (!staged) {
        // Out of descriptors: the files staged so far make this round, and
        // this one is staged again once they are closed.
        const int err = staged.error().os_error();
        if (!round.empty() && (err == EMFILE || err == ENFILE)) break;
        refused = std::move(staged.error());
        break;
      }
      // Start the write-back of every file of the round before waiting on
      // any: the flushes below then mostly find their data on disk already.
      ::sync_file_range(staged->fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
      round.push_back(std::move(*staged));
    }
    // No name appears before its file's bytes are on disk: the whole round
    // is flushed first, and the files flushed before a failed flush are
    // still placed.
    const std::vector<int> flush_errors = flush_together(round);
    std::optional<FileError> unflushed;
    std::size_t flushed = 0;
    for (; flushed < round.size(); ++flushed) {
      if (auto done = flush(dir, round[flushed], shown(start + flushed), flush_errors[flushed]); !done) {
        unflushed = std::move(done.error());
        break;
      }
    }
    for (std::size_t k = 0; k < flushed; ++k) {
      if (auto placed = place(dir, round[k], batch[start + k].name, shown(start + k), mode); !placed) {
        result.error = std::move(placed.error());
        break;
      }
      ++result.placed;
      if (on_placed && !on_placed(start + k)) {
        result.stopped = true;
        break;
      }
    }
    if (!result.error && !result.stopped && unflushed) result.error = std::move(unflushed);
    // Whatever was not placed leaves nothing behind.
    for (auto& s : round) discard(dir, s);
    if (!result.error && !result.stopped && refused) result.error = std::move(refused);
  }
  // One flush of the folder makes every new entry durable.
  if (result.placed > 0) ::fsync(dir);
  return result;
}

namespace {

// Makes the pages of a large buffer the caller is about to fill resident in
// one request: faulted in one page at a time, as filling it does, they cost
// a fifth more than the read itself (a 10 MB file: 2,500 faults). Only a
// hint; where the kernel cannot, the pages come as they are touched.
void make_resident(std::uint8_t* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kWorthIt = std::size_t{1} << 20;
  if (size < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

std::expected<std::vector<std::uint8_t>, int> read_to_end(int fd, std::uint64_t expected, std::uint64_t max_bytes) {
  // One byte past what is expected, so that the read which finds the end
  // needs no growth; the file may also have grown since it was measured.
  // The limit holds for what is read, not only for what fstat said.
  const std::uint64_t ceiling = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  const auto first_size = static_cast<std::size_t>(std::min(expected, ceiling - 1) + 1);
  std::vector<std::uint8_t> out;
  out.reserve(first_size);
  make_resident(out.data(), first_size);
  out.resize(first_size);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() >= ceiling) return std::unexpected(EFBIG);
      const std::uint64_t grown = std::max<std::uint64_t>(out.size() * 2, 1 << 16);
      out.resize(static_cast<std::size_t>(std::min(grown, ceiling)));
    }
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > max_bytes) return std::unexpected(EFBIG);
  out.resize(filled);
  return out;
}

namespace {

// The rest of a read once the file is open: the checks on what the
// descriptor names, then the bytes; with `mapped`, a file of at least
// `map_from` bytes is mapped into it instead of read.
// What an open descriptor names, when it is a regular file: the one check
// of what a name leads to, for reading and for asking whether it could be
// read.
std::expected<struct stat, FileError> regular_file(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(io_error(path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileError(FileError::Kind::NotRegular, path));
  return st;
}

std::expected<std::vector<std::uint8_t>, FileError> read_open(Fd fd, const std::filesystem::path& path,
                                                              const ReadOptions& options,
                                                              std::shared_ptr<const MappedFile>* mapped = nullptr,
                                                              std::uint64_t map_from = 0) {
  auto st = regular_file(fd.get(), path);
  if (!st) return std::unexpected(st.error());
  auto size = static_cast<std::uint64_t>(st->st_size);
  if (mapped != nullptr && !options.keep_head && size >= map_from && size <= options.max_bytes) {
    // A file that cannot be mapped is read instead.
    if (auto made = MappedFile::map(fd.get())) {
      *mapped = std::move(*made);
      return std::vector<std::uint8_t>();
    }
  }
  if (options.keep_head) {
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    // Sized by what fstat said, grown when the file has grown meanwhile,
    // never past the head that was asked for.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min(size, options.max_bytes)));
    std::size_t filled = 0;
    while (filled < options.max_bytes) {
      if (filled == out.size()) {
        const std::uint64_t grown = std::max<std::uint64_t>(out.size() * 2, 1 << 16);
        out.resize(static_cast<std::size_t>(std::min(grown, options.max_bytes)));
      }
      ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_error(path, errno));
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return out;
  }
  if (size > options.max_bytes) {
    return std::unexpected(FileError(FileError::Kind::TooLarge, path, {}, options.max_bytes));
  }
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);

  auto bytes = read_to_end(fd.get(), size, options.max_bytes);
  if (!bytes) {
    if (bytes.error() == EFBIG) return std::unexpected(FileError(FileError::Kind::TooLarge, path, {}, options.max_bytes));
    return std::unexpected(io_error(path, bytes.error()));
  }
  return std::move(*bytes);
}

// O_NONBLOCK: opening a FIFO without a writer would otherwise hang before
// the type check can refuse it.
int read_flags(const ReadOptions& options) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  return flags;
}

// Opens a file to read by its name; a link refused by the options reads as
// a link, any other failure as the system's error.
std::expected<Fd, FileError> open_to_read(const std::filesystem::path& path, const ReadOptions& options) {
  Fd fd(::open(path.c_str(), read_flags(options)));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP && !options.follow_links) return std::unexpected(FileError(FileError::Kind::Link, path));
    return std::unexpected(io_error(path, err));
  }
  return fd;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              const ReadOptions& options) {
  auto fd = open_to_read(path, options);
  if (!fd) return std::unexpected(fd.error());
  return read_open(std::move(*fd), path, options);
}

std::expected<void, FileError> check_readable(const std::filesystem::path& path, const ReadOptions& options) {
  auto fd = open_to_read(path, options);
  if (!fd) return std::unexpected(fd.error());
  if (auto st = regular_file(fd->get(), path); !st) return std::unexpected(st.error());
  return {};
}

std::expected<std::vector<std::uint8_t>, FileError> read_file_at(int dir, const std::filesystem::path& relative,
                                                                 const ReadOptions& options,
                                                                 const std::filesystem::path& shown_given) {
  const std::filesystem::path& shown = shown_given.empty() ? relative : shown_given;
  auto fd = open_beneath(dir, relative, read_flags(options), 0, shown);
  if (!fd) return std::unexpected(fd.error());
  // Read through the descriptor that was opened beneath the folder, never
  // by name again.
  return read_open(std::move(*fd), shown, options);
}

namespace {

std::expected<FileBytes, FileError> mapped_or_read(Fd fd, const std::filesystem::path& path, std::uint64_t map_from,
                                                   const ReadOptions& options) {
  FileBytes out;
  auto bytes = read_open(std::move(fd), path, options, &out.mapping, map_from);
  if (!bytes) return std::unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace

std::expected<FileBytes, FileError> map_file(const std::filesystem::path& path, std::uint64_t map_from,
                                             const ReadOptions& options) {
  auto fd = open_to_read(path, options);
  if (!fd) return std::unexpected(fd.error());
  return mapped_or_read(std::move(*fd), path, map_from, options);
}

std::expected<FileBytes, FileError> map_file_at(int dir, const std::filesystem::path& relative, std::uint64_t map_from,
                                                const ReadOptions& options, const std::filesystem::path& shown_given) {
  const std::filesystem::path& shown = shown_given.empty() ? relative : shown_given;
  auto fd = open_beneath(dir, relative, read_flags(options), 0, shown);
  if (!fd) return std::unexpected(fd.error());
  return mapped_or_read(std::move(*fd), shown, map_from, options);
}

void install_staging_cleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGTERM, SIGINT}) {
      struct sigaction& previous = sig == SIGTERM ? previous_term : previous_int;
      if (::sigaction(sig, nullptr, &previous) != 0) continue;
      // A signal the process was started ignoring (nohup, a background
      // job) keeps being ignored.
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_sigaction = remove_listed_staging;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(sig, &action, nullptr);
    }
  });
}

std::size_t remove_stale_staging(int dir) {
  Fd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return 0;
  DIR* entries = ::fdopendir(listing.get());
  if (!entries) return 0;
  listing.release();
  std::vector<std::string> candidates;
  while (dirent* e = ::readdir(entries))
    if (staging_name_form(e->d_name)) candidates.emplace_back(e->d_name);
  ::closedir(entries);

  const std::time_t now = std::time(nullptr);
  std::size_t removed = 0;
  for (const auto& name : candidates) {
    struct stat named {};
    if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    if (now - named.st_mtime < kStaleSeconds) continue;
    Fd f(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f) continue;
    // A live writer holds its lock for as long as it writes.
    if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only the file that was checked: the name must still be it.
    struct stat held {}, now_named {};
    if (::fstat(f.get(), &held) != 0 || ::fstatat(dir, name.c_str(), &now_named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (held.st_dev != now_named.st_dev || held.st_ino != now_named.st_ino) continue;
    if (::unlinkat(dir, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

namespace testing {
void set_before_rename_hook(void (*hook)()) { before_rename_hook.store(hook); }
void walk_beneath_folders(bool walk) { openat2_missing.store(walk); }
void forget_swept_folders() {
  std::lock_guard lock(swept_mutex);
  swept.clear();
}
}  // namespace testing

}  // namespace quarn_platform::files
