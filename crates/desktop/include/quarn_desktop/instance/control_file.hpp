#pragma once
// The control file that tells local clients where the UI control channel
// listens: {"pid":…,"port":…,"token":"…"} on one line. It carries a secret,
// so it is created private (0600) and stays so, through a temporary that is
// created exclusively without following links and renamed over the target;
// a reader sees the old file or the whole new one. The token never goes to
// a log record or an error text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "quarn_platform/error.hpp"

namespace quarn_desktop::instance {

enum class ControlFileErrorKind {
  NotAFileName,  // the path names no file ("dir/", "..")
  NoFreeName,    // every temporary name tried was taken
  System,        // the system refused a step; text() is its reason
};

class ControlFileError : public quarn_platform::Error<ControlFileErrorKind> {
 public:
  using Kind = ControlFileErrorKind;
  static ControlFileError not_a_file_name() { return {Kind::NotAFileName, {}}; }
  static ControlFileError no_free_name() { return {Kind::NoFreeName, {}}; }
  static ControlFileError system(int err);

  int os_error() const { return os_error_; }
  std::string message() const;

 private:
  ControlFileError(Kind kind, std::string text, int err = 0) : Error(kind, std::move(text)), os_error_(err) {}
  int os_error_ = 0;
};

// The file's text: compact, keys in the order pid, port, token, no line feed.
std::string control_file_text(std::uint32_t pid, std::uint16_t port, std::string_view token);

// Writes `text` to `path` atomically as described above.
std::expected<void, ControlFileError> write_control_file(const std::filesystem::path& path,
                                                         std::string_view text);

// The start-up failure's sentence, with `path` as written on the command line.
std::string control_failure_message(std::string_view path, const ControlFileError& error);
std::string control_failure_message(std::string_view path, std::string_view error);

}  // namespace quarn_desktop::instance
