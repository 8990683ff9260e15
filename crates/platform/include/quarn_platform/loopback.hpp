#pragma once
// Stream sockets on this machine's loopback address: a listener on
// 127.0.0.1 at a port the system chooses, accepting only local peers; a
// client connection with a time-out; sending every byte without the
// broken-pipe signal; and reading lines with a bound on their length and an
// optional deadline. The sending and reading halves work on any stream
// socket, Unix ones included.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "quarn_platform/files.hpp"

namespace quarn_platform::loopback {

using Clock = std::chrono::steady_clock;

struct Listener {
  files::Fd socket;
  std::uint16_t port = 0;
};

// A close-on-exec listening socket bound to 127.0.0.1 on a free port.
std::expected<Listener, std::error_code> listen(int backlog);

// The next connection on `listener`, close-on-exec. A peer that is not at
// 127.0.0.1 is closed at once and gives an empty descriptor; a failed
// accept gives its errno.
std::expected<files::Fd, int> accept_local(int listener);

// Connects to 127.0.0.1 at `port` within `timeout`; the errno of the
// failure otherwise (ETIMEDOUT when the time ran out).
std::expected<files::Fd, int> connect(std::uint16_t port, std::chrono::milliseconds timeout);

// SO_RCVTIMEO or SO_SNDTIMEO (`option`); false with errno set on failure.
bool set_timeout(int fd, int option, std::chrono::milliseconds timeout);

// Sends every byte with MSG_NOSIGNAL, so a peer that went away fails the
// send instead of ending the process; false with errno set on failure.
bool send_all(int fd, std::string_view bytes);

// The reading half of a connection: buffered, so bytes past one line are
// kept for the next, with an optional deadline for everything read.
class LineReader {
 public:
  enum class End { Line, Eof, Timeout, TooLong, Failed };

  // Reads from `fd`, which the caller keeps open.
  explicit LineReader(int fd) : fd_(fd) {}

  // From now on every read ends by `deadline` (none: reads wait as long as
  // the socket does).
  void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }

  // The next line without its line feed and one carriage return before it.
  // The bytes before the end of the stream count as a last line; Eof when
  // the stream ends before any byte. TooLong as soon as more than `limit`
  // bytes (0: no limit) come before a line feed, before more is read.
  End line(std::string& out, std::size_t limit);

  // Bytes read into `into`: 0 at the end of the stream, -1 on a failure
  // (see error()), -2 when the deadline passed.
  ssize_t receive(char* into, std::size_t size);

  // The errno of the last Failed read.
  int error() const { return error_; }

 private:
  int fd_;
  std::optional<Clock::time_point> deadline_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  int error_ = 0;
};

}  // namespace quarn_platform::loopback
