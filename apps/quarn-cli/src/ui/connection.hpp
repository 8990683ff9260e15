#pragma once
// The client's side of a loopback TCP connection: requests written on one
// handle, replies read as lines through a buffer on a second handle of the
// same socket.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_platform/files.hpp"

namespace quarn_cli::ui {

class Connection {
 public:
  // Connects to 127.0.0.1 at `port`; the errno of the failure otherwise.
  static std::expected<Connection, int> connect_loopback(std::uint16_t port);

  // Sets the time-out of every later read and makes the reading handle;
  // the system's text when either fails.
  std::expected<void, std::string> prepare(std::chrono::milliseconds read_timeout);

  // Writes `text` and a line feed; the system's text on failure.
  std::expected<void, std::string> write_line(std::string_view text);

  // The next line without its line feed and a carriage return before it;
  // the bytes before the end of the stream count as a last line. Nothing
  // when the stream ends before any byte. A line longer than `max_line`
  // bytes is refused before more of it is read.
  std::expected<std::optional<std::string>, std::string> read_line(std::size_t max_line);

 private:
  explicit Connection(quarn_platform::files::Fd fd) : write_(std::move(fd)) {}

  quarn_platform::files::Fd write_;
  quarn_platform::files::Fd read_;
  // Bytes read past the last line handed out.
  std::string pending_;
};

}  // namespace quarn_cli::ui
