#include "quarn_desktop/instance/election.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "instance/unix_socket.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::instance {
namespace {

namespace log = quarn_platform::log;
using detail::errno_text;

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kLockRetry{10};
constexpr std::chrono::milliseconds kClearRetry{50};
constexpr std::size_t kAnswerLimit = 16;

// Makes sure the socket's folder is a real folder of this user that nobody
// else can enter: a folder others can write would let them put a socket of
// their own where launches look for the running instance.
std::expected<void, std::string> prepare_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  struct stat link {};
  if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    return std::unexpected(std::string("it is a symbolic link"));
  }
  // Checked and tightened through the opened folder, so a swap after the
  // check above is refused too.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    if (errno == ENOTDIR || errno == ELOOP) return std::unexpected(std::string("it is not a folder"));
    return std::unexpected(errno_text(errno));
  }
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return std::unexpected(errno_text(errno));
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("it belongs to another user"));
  if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) return std::unexpected(errno_text(errno));
  return {};
}

// Takes the election lock, waiting while another launch holds it.
std::expected<UniqueFd, std::string> take_lock(const std::filesystem::path& path,
                                               std::chrono::milliseconds wait) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return UniqueFd();  // no lock file: the election runs unserialised
  const auto start = std::chrono::steady_clock::now();
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text(errno));
    if (std::chrono::steady_clock::now() - start >= wait) {
      return std::unexpected(std::string("another launch held it too long"));
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  return fd;
}

enum class Cleared { Gone, Retry };

// Removes a socket left behind by an instance that ended, but only when it
// is a socket of this user: anything else at that name is not ours to delete.
std::expected<Cleared, std::string> clear_stale(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Cleared::Gone;
    return std::unexpected(errno_text(errno));
  }
  if (!S_ISSOCK(st.st_mode)) return std::unexpected(std::string("it is not a socket"));
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("it belongs to another user"));
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Cleared::Gone;
  if (errno == EACCES || errno == EPERM) return Cleared::Retry;
  return std::unexpected(errno_text(errno));
}

// Sends the open request over a connected socket and waits for "ok\n".
std::expected<void, std::string> hand_over(int fd, std::span<const std::string> files,
                                           std::chrono::milliseconds timeout) {
  // The listener must be this user's own instance: files named to anyone
  // else would leak their names and never open.
  auto uid = detail::peer_uid(fd);
  if (!uid) return std::unexpected(errno_text(uid.error()));
  if (*uid != ::geteuid()) return std::unexpected(std::string("the listening process runs as another user"));

  nlohmann::json paths = nlohmann::json::array();
  for (const auto& file : files) {
    // A replacement character would name some other file.
    if (!quarn_platform::utf8::valid(file))
      return std::unexpected(std::string("a file name is not valid UTF-8"));
    paths.push_back(file);
  }
  nlohmann::json request = {{"open", std::move(paths)}};
  std::string line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!detail::send_all(fd, line)) return std::unexpected(errno_text(errno));
  auto answer = detail::read_line(fd, kAnswerLimit, timeout);
  if (answer && *answer == "ok\n") return {};
  if (!answer && answer.error().kind == detail::ReadFailure::Kind::System) {
    return std::unexpected(errno_text(answer.error().os_error));
  }
  return std::unexpected(std::string("the running quarn didn't confirm"));
}

std::string keep_session_name(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if (kept.size() == 32) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
      kept.push_back(c);
  }
  return kept;
}

std::optional<std::uint32_t> audit_session() {
  std::ifstream in("/proc/self/sessionid");
  std::string text;
  if (!(in >> text)) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // (uint32)-1 is the kernel's "no login session".
  if (ec != std::errc() || end != text.data() + text.size() || id == UINT32_MAX) return std::nullopt;
  return id;
}

}  // namespace

std::string socket_name(std::optional<std::uint32_t> session, std::optional<std::string_view> session_name,
                        bool portable) {
  std::string name;
  if (session) {
    name = "instance-s" + std::to_string(*session) + ".sock";
  } else if (std::string kept = session_name ? keep_session_name(*session_name) : std::string();
             !kept.empty()) {
    name = "instance-" + kept + ".sock";
  } else {
    name = "instance.sock";
  }
  return portable ? "portable-" + name : name;
}

std::string current_socket_name(bool portable) {
  const char* xdg = std::getenv("XDG_SESSION_ID");
  std::optional<std::string_view> session_name;
  if (xdg) session_name = xdg;
  return socket_name(audit_session(), session_name, portable);
}

std::filesystem::path lock_path(const std::filesystem::path& socket_path) {
  std::filesystem::path path = socket_path;
  path.replace_extension("lock");
  return path;
}

Outcome elect(const ElectionOptions& options, std::span<const std::string> files, bool plain_file_launch) {
  if (options.folder.empty()) return Neither{};
  const std::filesystem::path path = options.folder / options.socket_name;

  if (auto ready = prepare_folder(options.folder); !ready) {
    log::info(kLogTarget, "single instance off: can't use the folder {} ({})", options.folder.string(),
              ready.error());
    return Neither{};
  }
  if (!detail::fits_socket_address(path)) {
    log::info(kLogTarget, "single instance off: can't listen at {} (the path is too long for a local socket)",
              path.string());
    return Neither{};
  }

  // Held until this function returns, whatever the outcome.
  UniqueFd lock;
  if (auto taken = take_lock(lock_path(path), options.lock_wait)) {
    lock = std::move(*taken);
  } else {
    log::info(kLogTarget, "single instance: no election lock ({})", taken.error());
  }

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd peer = detail::stream_socket();
    if (!peer || !detail::set_timeouts(peer.get(), options.listener.io_timeout)) {
      log::info(kLogTarget, "single instance off: can't listen at {} ({})", path.string(), errno_text(errno));
      return Neither{};
    }
    if (detail::connect_to(peer.get(), path)) {
      if (!plain_file_launch) return Neither{};  // another instance listens; this one opens its own window
      if (auto sent = hand_over(peer.get(), files, options.listener.io_timeout); !sent) {
        log::warn(kLogTarget, "couldn't hand the files to the running quarn ({}); opening a new window",
                  sent.error());
        return Neither{};
      }
      return HandedOver{};
    }
    const int refused = errno;
    peer.reset();
    // Only a socket nobody listens on is stale. One whose listener is too
    // busy to accept in time still belongs to a running instance.
    if (refused != ECONNREFUSED && refused != ENOENT) {
      log::info(kLogTarget, "single instance off: can't reach {} ({})", path.string(), errno_text(refused));
      return Neither{};
    }
    auto cleared = clear_stale(path);
    if (!cleared) {
      log::info(kLogTarget, "single instance off: can't clear {} ({})", path.string(), cleared.error());
      return Neither{};
    }
    if (*cleared == Cleared::Retry) {
      std::this_thread::sleep_for(kClearRetry);
      continue;
    }

    if (auto ready = prepare_folder(options.folder); !ready) {
      log::info(kLogTarget, "single instance off: can't listen at {} ({})", path.string(), ready.error());
      return Neither{};
    }
    UniqueFd listening = detail::stream_socket();
    if (!listening) {
      log::info(kLogTarget, "single instance off: can't listen at {} ({})", path.string(), errno_text(errno));
      return Neither{};
    }
    if (!detail::bind_to(listening.get(), path)) {
      if (errno == EADDRINUSE) continue;  // another launch won the race
      log::info(kLogTarget, "single instance off: can't listen at {} ({})", path.string(), errno_text(errno));
      return Neither{};
    }
    if (::listen(listening.get(), SOMAXCONN) != 0) {
      log::info(kLogTarget, "single instance off: can't listen at {} ({})", path.string(), errno_text(errno));
      return Neither{};
    }

    auto inbox = std::make_shared<Inbox>();
    try {
      std::jthread thread = serve(std::move(listening), inbox, options.listener);
      return Listening{Server(std::move(inbox), std::move(thread))};
    } catch (const std::system_error& e) {
      log::warn(kLogTarget, "single instance off: no listener thread ({})", e.what());
      return Neither{};
    }
  }
  return Neither{};
}

}  // namespace quarn_desktop::instance
