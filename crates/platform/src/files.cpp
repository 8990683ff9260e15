#include "quarn_platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "quarn_platform/numbers.hpp"
#include "quarn_platform/staging.hpp"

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

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  int reset() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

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

// rename() that fails with EEXIST instead of replacing. renameat2 is refused
// by some file systems (and older kernels); link-then-unlink gives the same
// guarantee there.
int rename_no_replace(const char* from, const char* to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /* RENAME_NOREPLACE */) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is done, durability of the entry is a bonus
  ::close(fd);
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
    case Kind::Io:
      break;
  }
  return fmt::format("{}: {}", p, detail_);
}

std::expected<void, FileError> write_atomic(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes, Mode mode,
                                            StagingName staging_name) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = target.filename().string();
  if (name.empty()) return std::unexpected(FileError(FileError::Kind::NotRegular, target));

  mode_t bits = new_file_mode();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileError(FileError::Kind::NotRegular, target));
    if (mode == Mode::NeverReplace) return std::unexpected(FileError(FileError::Kind::Exists, target));
    bits = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return std::unexpected(io_error(target, errno));
  }

  auto suffixes = staging::staging_suffixes();
  std::filesystem::path staged;
  Fd fd;
  for (int attempt = 0; attempt < kStagingAttempts && fd.get() < 0; ++attempt) {
    const std::string suffix = staging::suffix_text(suffixes.next());
    staged = dir / (staging_name ? staging_name(name, suffix) : fmt::format(".{}.{}.tmp", name, suffix));
    int f = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f >= 0) {
      fd.adopt(f);
    } else if (errno != EEXIST) {
      return std::unexpected(io_error(dir, errno));
    }
  }
  if (fd.get() < 0) {
    return std::unexpected(
        FileError(FileError::Kind::Io, target, "every temporary file name tried is taken", 0, EEXIST));
  }

  auto fail = [&](int err) -> std::expected<void, FileError> {
    fd.reset();
    ::unlink(staged.c_str());
    return std::unexpected(io_error(target, err));
  };

  int err = 0;
  if (!write_all(fd.get(), bytes, err)) return fail(err);
  // The staging file stays private while it is written and only takes the
  // final bits once its content is complete.
  if (::fchmod(fd.get(), bits) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.reset() != 0) return fail(errno);

  int rc = mode == Mode::NeverReplace ? rename_no_replace(staged.c_str(), target.c_str())
                                      : ::rename(staged.c_str(), target.c_str());
  if (rc != 0) {
    err = errno;
    ::unlink(staged.c_str());
    if (err == EEXIST) return std::unexpected(FileError(FileError::Kind::Exists, target));
    return std::unexpected(io_error(target, err));
  }
  sync_dir(dir);
  return {};
}

std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              const ReadOptions& options) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise hang before
  // the type check below can refuse it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    int err = errno;
    if (err == ELOOP && !options.follow_links) return std::unexpected(FileError(FileError::Kind::Link, path));
    return std::unexpected(io_error(path, err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_error(path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileError(FileError::Kind::NotRegular, path));
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > options.max_bytes) {
    return std::unexpected(FileError(FileError::Kind::TooLarge, path, {}, options.max_bytes));
  }
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size));
  // The file may grow while it is read: the limit holds for what is read, not
  // only for what fstat said.
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(path, errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::uint64_t>(n) > options.max_bytes) {
      return std::unexpected(FileError(FileError::Kind::TooLarge, path, {}, options.max_bytes));
    }
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

}  // namespace quarn_platform::files
