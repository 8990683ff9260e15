// The listener thread of the running instance (declared in inbox.hpp).
#include "quarn_desktop/instance/inbox.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "instance/unix_socket.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::instance {
namespace {

namespace log = quarn_platform::log;

constexpr std::size_t kRequestLimit = 1024 * 1024;
constexpr std::chrono::milliseconds kPauseAfterFailure{100};
constexpr std::string_view kNotAnOpenRequest = "not an open request";

// The paths of a valid request: an object whose "open" holds a non-empty
// array of non-empty strings. A path must also be absolute and free of NUL:
// a relative one would be resolved against this process's folder and a NUL
// would silently cut the name short, both opening some other file.
std::expected<std::vector<std::string>, std::string> parse_request(std::string_view line) {
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n')) {
    line.remove_suffix(1);
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at ..." without its tag;
    // a number past a double's range throws out_of_range, as "number
    // overflow parsing ...".
    std::string_view what = e.what();
    if (auto close = what.find("] "); what.starts_with('[') && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    return std::unexpected(std::string(what));
  }
  if (!value.is_object()) return std::unexpected(std::string(kNotAnOpenRequest));
  auto open = value.find("open");
  if (open == value.end() || !open->is_array() || open->empty()) {
    return std::unexpected(std::string(kNotAnOpenRequest));
  }
  std::vector<std::string> paths;
  for (const auto& item : *open) {
    if (!item.is_string()) return std::unexpected(std::string(kNotAnOpenRequest));
    const auto& path = item.get_ref<const std::string&>();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
      return std::unexpected(std::string(kNotAnOpenRequest));
    }
    paths.push_back(path);
  }
  return paths;
}

std::expected<void, std::string> handle(int connection, Inbox& inbox, const ListenerOptions& options) {
  // Only a launch of this same user may hand files over: anyone else who can
  // reach the socket must not make this window open files of their choosing.
  auto uid = detail::peer_uid(connection);
  if (!uid) return std::unexpected(detail::errno_text(uid.error()));
  if (*uid != ::geteuid()) return std::unexpected(std::string("the connecting process runs as another user"));

  if (!detail::set_timeouts(connection, options.io_timeout))
    return std::unexpected(detail::errno_text(errno));
  auto line = detail::read_line(connection, kRequestLimit, options.io_timeout);
  if (!line) {
    switch (line.error().kind) {
      case detail::ReadFailure::Kind::TimedOut:
        return std::unexpected(std::string("the request did not arrive in time"));
      case detail::ReadFailure::Kind::TooLong:
        return std::unexpected(std::string("the request is longer than 1 MiB"));
      case detail::ReadFailure::Kind::System:
        break;
    }
    return std::unexpected(detail::errno_text(line.error().os_error));
  }
  // A launch that only checks whether an instance listens connects and
  // closes without a word: nothing was asked, so nothing failed.
  if (line->empty()) return {};
  auto paths = parse_request(*line);
  if (!paths) return std::unexpected(std::move(paths.error()));
  inbox.push(std::move(*paths));
  if (!detail::send_all(connection, "ok\n")) return std::unexpected(detail::errno_text(errno));
  return {};
}

enum class Woken { Stop, Ready, Nothing };

// Waits for a connection on `listening` (none when it is -1) or a stop
// signalled on `wake`; -1 waits without limit.
Woken wait_for(int listening, int wake, int timeout_ms) {
  pollfd fds[2] = {{wake, POLLIN, 0}, {listening, POLLIN, 0}};
  const nfds_t count = listening >= 0 ? 2 : 1;
  if (::poll(fds, count, timeout_ms) <= 0) return Woken::Nothing;
  if (fds[0].revents != 0) return Woken::Stop;
  return count == 2 && fds[1].revents != 0 ? Woken::Ready : Woken::Nothing;
}

}  // namespace

std::jthread serve(UniqueFd listening, std::shared_ptr<Inbox> inbox, ListenerOptions options) {
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) throw std::system_error(errno, std::generic_category(), "eventfd");

  return quarn_platform::thread::spawn(
      "single-instance", [listening = std::move(listening), wake = std::move(wake), inbox = std::move(inbox),
                          options](std::stop_token stop) {
        std::stop_callback on_stop(stop, [fd = wake.get()] {
          std::uint64_t one = 1;
          [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
        });
        auto failed = [&](std::string_view error) {
          log::warn(kLogTarget, "single instance: a launch's request failed ({})", error);
          wait_for(-1, wake.get(), static_cast<int>(kPauseAfterFailure.count()));
        };
        while (!stop.stop_requested()) {
          const Woken woken = wait_for(listening.get(), wake.get(), -1);
          if (woken == Woken::Stop) break;
          if (woken == Woken::Nothing) continue;
          UniqueFd connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
          if (!connection) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            failed(detail::errno_text(errno));
            continue;
          }
          if (auto done = handle(connection.get(), *inbox, options); !done) {
            connection.reset();  // no answer: the launch opens its own window
            failed(done.error());
          }
        }
      });
}

}  // namespace quarn_desktop::instance
