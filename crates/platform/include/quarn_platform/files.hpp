#pragma once
// The two file helpers every writer and reader of outside files goes through.
//
// write_atomic: the bytes go to a private (0600) staging file beside the
// target, which takes the replaced file's permission bits, is flushed to disk
// and then renamed over the target; on any failure the target is untouched
// and the staging file is removed. With Mode::NeverReplace the final step
// refuses an existing target instead of replacing it. The staging file is
// named ".{name}.{suffix}.tmp" unless the caller names it.
//
// read_file: reads a file named by a user, an agent or a document, refusing
// anything that is not a regular file (a FIFO or device would block or never
// end), optionally refusing a final symbolic link, and checking the size
// limit before reading.
//
// The "_at" forms work beneath an open folder: every step of the path is
// resolved by the kernel inside it, so a link swapped in between a caller's
// check and the use cannot lead the read or write out of it.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_platform::files {

class MappedFile;

class FileError {
 public:
  enum class Kind {
    Io,          // the system refused an operation; detail holds its reason
    NotFound,
    Exists,      // never-replace write onto an existing file
    NotRegular,  // a folder, FIFO, device or socket
    Link,        // a final symbolic link where links are refused
    TooLarge,    // larger than the caller's limit
    Outside,     // the path leads out of the folder it must stay beneath
  };

  FileError(Kind kind, std::filesystem::path path, std::string detail = {}, std::uint64_t limit = 0,
            int os_error = 0)
      : kind_(kind), path_(std::move(path)), detail_(std::move(detail)), limit_(limit), os_error_(os_error) {}

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& detail() const { return detail_; }
  std::uint64_t limit() const { return limit_; }
  // The errno of the failed system call (ENOENT for NotFound); EEXIST for an
  // Io error when every staging name tried was taken; 0 otherwise.
  int os_error() const { return os_error_; }
  std::string message() const;
  // The reason alone, for a message that names the file itself: the
  // system's error text when a system call failed ("No such file or
  // directory"), otherwise this module's own words ("not a regular file").
  std::string reason() const;

 private:
  Kind kind_;
  std::filesystem::path path_;
  std::string detail_;
  std::uint64_t limit_;
  int os_error_;
};

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) adopt(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void adopt(int fd);
  // Closes the descriptor; the result of close(), 0 when there was none.
  int reset();

 private:
  int fd_;
};

// Opens `relative` beneath the folder `dir` with open(2) `flags` (O_CLOEXEC
// is added): no step may leave the folder, whether by "..", an absolute path
// or a link leading out (Kind::Outside), and the kernel's magic links are
// refused. Where the kernel cannot resolve beneath a folder, the path is
// walked one name at a time and any link on the way is refused. An empty
// path or "." opens `dir` itself. `shown` names the file in errors.
std::expected<Fd, FileError> open_beneath(int dir, const std::filesystem::path& relative, int flags,
                                          mode_t mode = 0, const std::filesystem::path& shown = {});

// The folder `relative` beneath `dir` (as open_beneath), opened for reading
// its entries and for use as the folder of the "_at" calls; with `create`
// the missing folders on the way are made.
std::expected<Fd, FileError> open_folder_beneath(int dir, const std::filesystem::path& relative, bool create,
                                                 const std::filesystem::path& shown = {});

enum class Mode { Replace, NeverReplace };

// The staging file's name from the target's file name and one attempt's
// suffix (16 lower-case hex digits).
using StagingName = std::string (*)(std::string_view name, std::string_view suffix);

std::expected<void, FileError> write_atomic(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes, Mode mode = Mode::Replace,
                                            StagingName staging_name = nullptr);

// As write_atomic, for the file `name` (one name, no folder) in the open
// folder `dir`: the staging file is made, and renamed, there. `shown` names
// the target in errors.
std::expected<void, FileError> write_atomic_at(int dir, std::string_view name, std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& shown, Mode mode = Mode::Replace,
                                               StagingName staging_name = nullptr);

// One file of a batch: its name in the batch's folder and its content.
struct BatchFile {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

struct BatchResult {
  std::size_t placed = 0;            // files written, from the first, in order
  std::optional<FileError> error;  // why the file after them was not
  bool stopped = false;            // the caller's OnPlaced ended the batch
};

// Told of each file of a batch just after it took its name (its index in
// the batch); false ends the batch there.
using OnPlaced = std::function<bool(std::size_t index)>;

// Writes many files into the open folder `dir` with the guarantees of
// write_atomic_at for each (a reader sees no file or the whole file under a
// name, NeverReplace leaves an existing file alone), but flushes the files
// to disk together and the folder once, instead of waiting on the disk two
// times per file. Files are placed in order and the batch stops at the
// first failure: the files placed before it stay, nothing else is left
// behind. `shown_dir` names the folder in errors. `on_placed` hears of each
// file as it is placed, before the next takes its name; when it says stop,
// the files after it are not placed either and leave nothing behind.
BatchResult write_atomic_batch_at(int dir, std::span<const BatchFile> batch, const std::filesystem::path& shown_dir,
                                  Mode mode = Mode::Replace, StagingName staging_name = nullptr,
                                  const OnPlaced& on_placed = {});

// The bytes of an open descriptor from where it stands to its end, read
// straight into the vector rather than through a buffer that is copied
// again: `expected` (what fstat said) sizes the first read, and the file may
// still grow or shrink meanwhile. More than `max_bytes` fails with EFBIG;
// other failures give read's errno.
std::expected<std::vector<std::uint8_t>, int> read_to_end(int fd, std::uint64_t expected,
                                                          std::uint64_t max_bytes = UINT64_MAX);

struct ReadOptions {
  std::uint64_t max_bytes = UINT64_MAX;
  bool follow_links = true;  // false: a final symbolic link is refused
  // true: a longer file gives its first max_bytes bytes instead of a
  // refusal, for readers whose own check refuses by size and says why.
  bool keep_head = false;
};

std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              const ReadOptions& options = {});

// Whether read_file would get past opening the file and checking what it
// names (missing, a folder, no permission), without reading a byte: the
// same errors, for a caller that must answer at once and reads later.
std::expected<void, FileError> check_readable(const std::filesystem::path& path, const ReadOptions& options = {});

// As read_file for `relative` beneath the folder `dir` (as open_beneath).
std::expected<std::vector<std::uint8_t>, FileError> read_file_at(int dir, const std::filesystem::path& relative,
                                                                 const ReadOptions& options = {},
                                                                 const std::filesystem::path& shown = {});

// A file's bytes for a reader that may look at a few of them: a regular
// file of at least `map_from` bytes is mapped (MappedFile), so that only
// the pages read are in memory, and only until let go; a smaller one, or
// one that cannot be mapped, is read whole into `bytes`. The same checks
// and refusals as read_file (keep_head is not for mapping).
struct FileBytes {
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const MappedFile> mapping;
};
std::expected<FileBytes, FileError> map_file(const std::filesystem::path& path, std::uint64_t map_from,
                                             const ReadOptions& options = {});
// As map_file for `relative` beneath the folder `dir` (as open_beneath).
std::expected<FileBytes, FileError> map_file_at(int dir, const std::filesystem::path& relative, std::uint64_t map_from,
                                                const ReadOptions& options = {},
                                                const std::filesystem::path& shown = {});

// ---- Staging files left by writers that did not finish ----
//
// Every staging file is locked (flock) by its writer while it is written,
// and listed where a signal handler can find it. SIGTERM and SIGINT remove
// the listed files before the process ends; a writer killed outright leaves
// its file, and the first write of a later process into that folder removes
// staging files that are more than an hour old and that no process holds.

// Installs the handlers for SIGTERM and SIGINT. A signal that was ignored
// stays ignored; a handler that was installed before still runs after the
// files are removed. Call once, early in main.
void install_staging_cleanup();

// Removes this program's stale staging files in `dir` now: those named as
// its writers name them, more than an hour old, and not locked by a
// writer. The number removed.
std::size_t remove_stale_staging(int dir);

namespace testing {
// Called after a write's bytes are on disk and before the staging file is
// renamed over the target; nullptr for none.
void set_before_rename_hook(void (*hook)());
// Makes the opens beneath a folder walk the path as on kernels without
// openat2 (true), or use openat2 where the kernel has it (false).
void walk_beneath_folders(bool walk);
// Forgets which folders were already swept, so the next write into any
// folder sweeps it again.
void forget_swept_folders();
}  // namespace testing

}  // namespace quarn_platform::files
