#include "connection.hpp"

#include <fmt/format.h>

#include <cerrno>

#include "quarn_cli/error.hpp"

namespace quarn_cli::ui {

namespace loopback = quarn_platform::loopback;

std::expected<Connection, int> Connection::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto fd = loopback::connect(port, timeout);
  if (!fd) return std::unexpected(fd.error());
  return Connection(std::move(*fd), timeout);
}

std::expected<void, std::string> Connection::write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  // A desktop program that went away must end this command with an error,
  // not with a signal.
  if (!loopback::send_all(socket_.get(), line)) return std::unexpected(system_error_text(errno));
  return {};
}

std::expected<std::optional<std::string>, std::string> Connection::read_line(std::size_t max_line) {
  reader_.set_deadline(loopback::Clock::now() + timeout_);
  std::string line;
  switch (reader_.line(line, max_line)) {
    case loopback::LineReader::End::Line: return line;
    case loopback::LineReader::End::Eof: return std::optional<std::string>();
    case loopback::LineReader::End::TooLong:
      return std::unexpected(fmt::format("the app's reply is longer than {} bytes on one line", max_line));
    // A silent app fails as a socket time-out does.
    case loopback::LineReader::End::Timeout: return std::unexpected(system_error_text(EAGAIN));
    case loopback::LineReader::End::Failed: break;
  }
  return std::unexpected(system_error_text(reader_.error()));
}

}  // namespace quarn_cli::ui
