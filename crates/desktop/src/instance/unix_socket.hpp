#pragma once
// Small pieces both ends of the hand-over share.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "quarn_desktop/instance/socket.hpp"
#include "quarn_platform/loopback.hpp"

namespace quarn_desktop::instance::detail {

std::string errno_text(int err);

// Whether the path fits a Unix socket address (with its terminator).
bool fits_socket_address(const std::filesystem::path& path);

// A new Unix stream socket, close-on-exec; -1 on failure (errno set).
UniqueFd stream_socket();

// connect()/bind() to `path`; false with errno set on failure.
bool connect_to(int fd, const std::filesystem::path& path);
bool bind_to(int fd, const std::filesystem::path& path);

// SO_RCVTIMEO and SO_SNDTIMEO; false with errno set on failure.
bool set_timeouts(int fd, std::chrono::milliseconds timeout);

// The user id of the process at the other end, from SO_PEERCRED.
std::expected<uid_t, int> peer_uid(int fd);

// Sends every byte without the broken-pipe signal; false with errno set on failure.
using quarn_platform::loopback::send_all;

struct ReadFailure {
  enum class Kind { TimedOut, TooLong, System } kind;
  int os_error = 0;
};

// Reads one line, through the final line feed (kept) or up to the end of the
// stream, taking at most `max_bytes` from the socket. The whole line must
// arrive before `timeout` has passed, so a peer trickling bytes cannot hold
// the reader longer than a silent one. A line without a line feed that
// reaches `max_bytes` is TooLong.
std::expected<std::string, ReadFailure> read_line(int fd, std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout);

}  // namespace quarn_desktop::instance::detail
