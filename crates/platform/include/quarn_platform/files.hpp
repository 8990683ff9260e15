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

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_platform::files {

class FileError {
 public:
  enum class Kind {
    Io,          // the system refused an operation; detail holds its reason
    NotFound,
    Exists,      // never-replace write onto an existing file
    NotRegular,  // a folder, FIFO, device or socket
    Link,        // a final symbolic link where links are refused
    TooLarge,    // larger than the caller's limit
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

 private:
  Kind kind_;
  std::filesystem::path path_;
  std::string detail_;
  std::uint64_t limit_;
  int os_error_;
};

enum class Mode { Replace, NeverReplace };

// The staging file's name from the target's file name and one attempt's
// suffix (16 lower-case hex digits).
using StagingName = std::string (*)(std::string_view name, std::string_view suffix);

std::expected<void, FileError> write_atomic(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes, Mode mode = Mode::Replace,
                                            StagingName staging_name = nullptr);

struct ReadOptions {
  std::uint64_t max_bytes = UINT64_MAX;
  bool follow_links = true;  // false: a final symbolic link is refused
};

std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              const ReadOptions& options = {});

}  // namespace quarn_platform::files
