#include "connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "quarn_cli/error.hpp"

namespace quarn_cli::ui {

std::expected<Connection, int> Connection::connect_loopback(std::uint16_t port) {
  quarn_platform::files::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(errno);
  return Connection(std::move(fd));
}

std::expected<void, std::string> Connection::prepare(std::chrono::milliseconds read_timeout) {
  auto ms = read_timeout.count() < 1 ? 1 : read_timeout.count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  if (::setsockopt(write_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
    return std::unexpected(system_error_text(errno));
  read_ = quarn_platform::files::Fd(::fcntl(write_.get(), F_DUPFD_CLOEXEC, 0));
  if (!read_) return std::unexpected(system_error_text(errno));
  return {};
}

std::expected<void, std::string> Connection::write_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    // A desktop program that went away must end this command with an error,
    // not with a signal.
    ssize_t n = ::send(write_.get(), line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> Connection::read_line(std::size_t max_line) {
  auto too_long = [&] {
    return std::unexpected(fmt::format("the app's reply is longer than {} bytes on one line", max_line));
  };
  std::size_t scanned = 0;
  char chunk[1 << 16];
  for (;;) {
    auto lf = pending_.find('\n', scanned);
    if (lf != std::string::npos) {
      if (lf > max_line) return too_long();
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned = pending_.size();
    if (pending_.size() > max_line) return too_long();
    ssize_t n = ::recv(read_.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    if (n == 0) {
      if (pending_.empty()) return std::optional<std::string>();
      std::string line = std::move(pending_);
      pending_.clear();
      return line;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace quarn_cli::ui
