/*
 * Publishes a process id, port and token as JSON by way of a temporary file in the target's own
 * folder. The text is written, flushed and closed there before a rename puts it in place, so a
 * reader of the target name finds either the old file or the complete new one. Once the temporary
 * exists, each failing step removes it and returns the system's error.
 */
#include "quarn_desktop/instance/control_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "quarn_platform/staging.hpp"

namespace quarn_desktop::instance {
namespace {

constexpr int kAttempts = 16;

// One write may take only part of the bytes, so the loop goes on with the rest. On failure errno
// is left for the caller to read.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ControlFileError ControlFileError::system(int err) {
  return {Kind::System, std::strerror(err), err};
}

std::string ControlFileError::message() const {
  switch (kind()) {
    case Kind::NotAFileName:
      return "not a file name";
    case Kind::NoFreeName:
      return "no free name for the control file's temporary copy";
    case Kind::System:
      break;
  }
  return text();
}

std::string control_file_text(std::uint32_t pid, std::uint16_t port, std::string_view token) {
  nlohmann::ordered_json value;
  value["pid"] = pid;
  value["port"] = port;
  value["token"] = std::string(token);
  // Invalid UTF-8 in the token becomes a replacement character, since a strict dump would throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, ControlFileError> write_control_file(const std::filesystem::path& path,
                                                         std::string_view text) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ControlFileError::not_a_file_name());
  const std::filesystem::path folder = path.parent_path();

  // The temporary holds the token from its first byte, so it is private
  // from its creation on and never widened: the file keeps mode 0600 after
  // the rename too, whatever the file it replaces allowed. O_EXCL and
  // O_NOFOLLOW together refuse any name that already exists, a planted
  // link included, so the token is never written through someone's link.
  auto suffixes = quarn_platform::staging::staging_suffixes();
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temporary = folder / fmt::format(".{}.{}.tmp", name.string(),
                                     quarn_platform::staging::suffix_text(suffixes.next()));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    // Saved first because lstat may overwrite errno.
    const int err = errno;
    struct stat st {};
    // EACCES alone is ambiguous: if the name exists, another suffix is tried, but if lstat can't
    // find it the error is returned at once, as more names would hardly help.
    const bool taken = err == EEXIST || (err == EACCES && ::lstat(temporary.c_str(), &st) == 0);
    if (!taken) return std::unexpected(ControlFileError::system(err));
  }
  if (fd < 0) return std::unexpected(ControlFileError::no_free_name());

  // The error number arrives by value, so close and unlink cannot change what is reported.
  auto fail = [&](int err) -> std::expected<void, ControlFileError> {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(ControlFileError::system(err));
  };
  if (!write_all(fd, text)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  // Cleared even when close failed, so that fail does not close a number another thread may have
  // been given since.
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

std::string control_failure_message(std::string_view path, std::string_view error) {
  return fmt::format(
      "--control {}: {}. Use a control file in a folder only you can write, such as ~/.quarn-control.json",
      path, error);
}

std::string control_failure_message(std::string_view path, const ControlFileError& error) {
  return control_failure_message(path, error.message());
}

}  // namespace quarn_desktop::instance
