#pragma once
// The error every command returns, and the one way commands print lines on
// standard output (each line flushed as it goes, so output pipes well).

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <expected>

namespace quarn_platform::files {
class FileError;
}

namespace quarn_cli {

class CliError {
 public:
  struct Message {
    std::string text;
  };
  struct Stdout {
    std::error_code error;
  };

  CliError(const char* text) : value_(Message{text}) {}
  CliError(std::string text) : value_(Message{std::move(text)}) {}
  static CliError stdout_failed(std::error_code error) { return CliError(Stdout{error}); }

  bool is_stdout() const { return std::holds_alternative<Stdout>(value_); }
  // True for a standard output whose reader went away.
  bool is_broken_pipe() const;
  // The text itself, or "stdout: {system error}".
  std::string message() const;

 private:
  explicit CliError(Stdout s) : value_(std::move(s)) {}
  std::variant<Message, Stdout> value_;
};

// "{system text} (os error {code})", the form every system failure takes in
// messages.
std::string system_error_text(int code);

// Why a file could not be read or written, in the same form: the system's
// text when the system refused, else this program's own reason (a folder or
// device where a file belongs, a file over its limit). The path is not in it;
// messages put it in front as "{path}: {reason}".
std::string file_error_text(const quarn_platform::files::FileError& error);

// Writes text and one line feed on standard output and flushes, under the
// output lock.
std::expected<void, CliError> stdout_line(std::string_view text);

// Writes text and one line feed on standard error; failures are ignored.
void stderr_line(std::string_view text);

// The warning line for one of a page's notes (RenderedPage::notes): "warning:
// page 2: image Im0 was skipped: ...", or "warning: page 2 is too complex to
// read (...)" for a note that names its page itself.
std::string note_line(std::uint64_t page, std::string_view note);

}  // namespace quarn_cli
