#include "quarn_platform/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quarn_platform::loopback {

namespace {

sockaddr_in local_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Milliseconds left until `deadline` for poll(), at least 1 while any is left.
int poll_wait(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

std::expected<Listener, std::error_code> listen(int backlog) {
  auto os_error = [] { return std::unexpected(std::error_code(errno, std::system_category())); };
  files::Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return os_error();
  sockaddr_in address = local_address(0);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return os_error();
  if (::listen(socket.get(), backlog) != 0) return os_error();
  socklen_t size = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return os_error();
  return Listener{std::move(socket), ntohs(address.sin_port)};
}

std::expected<files::Fd, int> accept_local(int listener) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  int fd;
  do {
    fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  files::Fd socket(fd);
  if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return files::Fd();
  return socket;
}

std::expected<files::Fd, int> connect(std::uint16_t port, std::chrono::milliseconds timeout) {
  files::Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected(errno);
  const sockaddr_in address = local_address(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(errno);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
      pollfd pfd{socket.get(), POLLOUT, 0};
      const int ready = ::poll(&pfd, 1, poll_wait(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return std::unexpected(errno);
      if (ready > 0) break;
      if (Clock::now() >= deadline) return std::unexpected(ETIMEDOUT);
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::unexpected(errno);
    if (error != 0) return std::unexpected(error);
  }
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  return socket;
}

bool set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

LineReader::End LineReader::line(std::string& out, std::size_t limit) {
  auto take = [&](std::size_t length, std::size_t skip) {
    out.assign(buffer_, 0, length);
    buffer_.erase(0, length + skip);
    scanned_ = 0;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return End::Line;
  };
  char chunk[65536];
  while (true) {
    const std::size_t nl = buffer_.find('\n', scanned_);
    if (nl != std::string::npos) {
      if (limit != 0 && nl > limit) return End::TooLong;
      return take(nl, 1);
    }
    scanned_ = buffer_.size();
    if (limit != 0 && buffer_.size() > limit) return End::TooLong;
    const ssize_t n = receive(chunk, sizeof chunk);
    if (n == -2) return End::Timeout;
    if (n < 0) return End::Failed;
    if (n == 0) return buffer_.empty() ? End::Eof : take(buffer_.size(), 0);
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

ssize_t LineReader::receive(char* into, std::size_t size) {
  while (true) {
    if (deadline_) {
      if (Clock::now() >= *deadline_) return -2;
      pollfd pfd{fd_, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, poll_wait(*deadline_));
      if (ready < 0 && errno != EINTR) {
        error_ = errno;
        return -1;
      }
      if (ready <= 0) continue;  // the deadline check above decides
    }
    const ssize_t n = ::recv(fd_, into, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // A socket time-out of its own (SO_RCVTIMEO) counts as the deadline.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
    if (errno == ESHUTDOWN) return 0;
    error_ = errno;
    return -1;
  }
}

}  // namespace quarn_platform::loopback
