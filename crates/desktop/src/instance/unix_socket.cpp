/*
 * Wraps the socket calls with which a launch reaches a running instance and that instance answers.
 * Most helpers report failure through errno, so callers must read it before making another call,
 * while peer_uid and read_line carry the error number in their result. Addresses are built in one
 * place, which refuses paths that don't fit.
 */
#include "instance/unix_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarn_desktop::instance {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // With -1 stored, a second reset cannot close a descriptor that has since taken the same number.
  fd_ = -1;
}

namespace detail {
namespace {

bool make_address(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string& text = path.native();
  if (!fits_socket_address(path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

}  // namespace

std::string errno_text(int err) {
  return std::strerror(err);
}

bool fits_socket_address(const std::filesystem::path& path) {
  // Strictly less leaves room for the terminator: with a 108-byte sun_path, 107 bytes fit and 108
  // don't.
  return path.native().size() < sizeof(sockaddr_un::sun_path) &&
         path.native().find('\0') == std::string::npos;
}

UniqueFd stream_socket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool connect_to(int fd, const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!make_address(path, address)) return false;
  // The send timeout elect sets beforehand also bounds this call, so a full backlog ends in an
  // error other than ECONNREFUSED and the socket is not taken for a stale one.
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool bind_to(int fd, const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!make_address(path, address)) return false;
  // An existing file at the path gives EADDRINUSE, even a socket nobody listens on, which is why
  // elect clears it first.
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool set_timeouts(int fd, std::chrono::milliseconds timeout) {
  return quarn_platform::loopback::set_timeout(fd, SO_RCVTIMEO, timeout) &&
         quarn_platform::loopback::set_timeout(fd, SO_SNDTIMEO, timeout);
}

std::expected<uid_t, int> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::unexpected(errno);
  return cred.uid;
}

std::expected<std::string, ReadFailure> read_line(int fd, std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  constexpr std::size_t kBuffer = 8192;
  std::string line;
  char buffer[kBuffer];
  while (line.size() < max_bytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(ReadFailure{ReadFailure::Kind::TimedOut});
    pollfd pfd{fd, POLLIN, 0};
    // The cap keeps the wait within an int; a longer timeout just takes more rounds.
    int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{ReadFailure::Kind::System, errno});
    }
    if (ready == 0) continue;  // the deadline check above decides
    // A connection carries one request: whatever follows its line feed is
    // dropped with the connection.
    const std::size_t want = std::min(kBuffer, max_bytes - line.size());
    ssize_t n = ::recv(fd, buffer, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return std::unexpected(ReadFailure{ReadFailure::Kind::TimedOut});
      return std::unexpected(ReadFailure{ReadFailure::Kind::System, errno});
    }
    // The result may be empty or lack a line feed: handle takes an empty one as a mere probe,
    // while hand_over accepts nothing but the exact answer.
    if (n == 0) return line;  // end of stream
    std::size_t take = static_cast<std::size_t>(n);
    if (const void* feed = std::memchr(buffer, '\n', take)) {
      // If the buffer holds "ok", a line feed and "xy", the feed is at offset 2 and three bytes
      // are kept.
      take = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer) + 1;
      line.append(buffer, take);
      return line;
    }
    line.append(buffer, take);
  }
  return std::unexpected(ReadFailure{ReadFailure::Kind::TooLong});
}

}  // namespace detail
}  // namespace quarn_desktop::instance
