#pragma once
// The client's side of a loopback TCP connection: requests written as
// lines, replies read as lines through a buffer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_platform/files.hpp"
#include "quarn_platform/loopback.hpp"

namespace quarn_cli::ui {

class Connection {
 public:
  // Connects to 127.0.0.1 at `port` within `timeout`, which then bounds
  // every later read of a line; the errno of the failure otherwise.
  static std::expected<Connection, int> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

  // Writes `text` and a line feed; the system's text on failure.
  std::expected<void, std::string> write_line(std::string_view text);

  // The next line without its line feed and a carriage return before it;
  // the bytes before the end of the stream count as a last line. Nothing
  // when the stream ends before any byte. A line longer than `max_line`
  // bytes is refused before more of it is read.
  std::expected<std::optional<std::string>, std::string> read_line(std::size_t max_line);

 private:
  Connection(quarn_platform::files::Fd fd, std::chrono::milliseconds timeout)
      : socket_(std::move(fd)), reader_(socket_.get()),
        timeout_(timeout) {}

  quarn_platform::files::Fd socket_;
  // Reads the socket above, which moves with it.
  quarn_platform::loopback::LineReader reader_;
  std::chrono::milliseconds timeout_;
};

}  // namespace quarn_cli::ui
