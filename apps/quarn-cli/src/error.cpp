/*
 * Words failures for the user and writes whole lines to the standard streams. A failed write comes
 * back as an errno: for standard output it is wrapped in a CliError, which can then be recognised
 * as a broken pipe or put into words, and for standard error it is dropped. Each stream has its
 * own lock, held for the text and its newline, so lines from different threads do not mix.
 */
#include "quarn_cli/error.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/staging.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace quarn_cli {
namespace {

std::mutex& stdout_lock() {
  static std::mutex m;
  return m;
}
std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

// 0 or the errno of the failed write.
int write_all(int fd, std::string_view a, std::string_view b) {
  for (std::string_view part : {a, b}) {
    while (!part.empty()) {
      ssize_t n = ::write(fd, part.data(), part.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A write may take only part of the text: if 3 of 10 bytes went out, the loop goes on with
      // the other 7.
      part.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return 0;
}

}  // namespace

std::string system_error_text(int code) { return quarn_platform::staging::system_text(code); }

std::string file_error_text(const quarn_platform::files::FileError& error) {
  using Kind = quarn_platform::files::FileError::Kind;
  // A nonzero system code decides the text; the kind counts only without one.
  if (error.os_error() != 0) return system_error_text(error.os_error());
  switch (error.kind()) {
    case Kind::NotFound: return system_error_text(ENOENT);
    case Kind::Exists: return system_error_text(EEXIST);
    case Kind::NotRegular: return "not a regular file";
    case Kind::Link: return "is a symbolic link";
    case Kind::TooLarge: return fmt::format("larger than the limit of {} bytes", error.limit());
    case Kind::Outside: return "leads outside the folder it must stay in";
    case Kind::Io: break;
  }
  return error.detail();
}

bool CliError::is_broken_pipe() const {
  auto* s = std::get_if<Stdout>(&value_);
  // EPIPE in the generic category, as stdout_line stores it, matches this condition.
  return s && s->error == std::errc::broken_pipe;
}

std::string CliError::message() const {
  if (auto* m = std::get_if<Message>(&value_)) return m->text;
  return "stdout: " + system_error_text(std::get<Stdout>(value_).error.value());
}

// Written straight to the descriptor: nothing is buffered, so every line is
// flushed when this returns and a failure is seen at once.
std::expected<void, CliError> stdout_line(std::string_view text) {
  std::lock_guard lock(stdout_lock());
  if (int err = write_all(STDOUT_FILENO, text, "\n"))
    return std::unexpected(CliError::stdout_failed(std::error_code(err, std::generic_category())));
  return {};
}

std::string note_line(std::uint64_t page, std::string_view note) {
  // A note that names its page keeps it and the argument is ignored: page 3 with "page 5: x" gives
  // "warning: page 5: x".
  if (note.starts_with("page ")) return fmt::format("warning: {}", note);
  return fmt::format("warning: page {}: {}", page, note);
}

void stderr_line(std::string_view text) {
  std::lock_guard lock(stderr_lock());
  (void)write_all(STDERR_FILENO, text, "\n");
}

}  // namespace quarn_cli
