#pragma once
// Shared pieces of the single-instance tests: a private temporary folder,
// a log recorder, raw socket clients and a child process running as another
// user (the tests run as root, so a real foreign peer needs setuid).

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "quarn_platform/log.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace instance_test {

using quarn_testkit::TempDir;

class LogRecorder {
 public:
  LogRecorder() {
    quarn_platform::log::set_filter("debug");
    quarn_platform::log::set_sink([this](const quarn_platform::log::Record& r) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(r.target) + ": " + std::string(r.message));
    });
  }
  ~LogRecorder() {
    quarn_platform::log::set_sink({});
    // Back to the program's own default, which keeps quarn's info lines:
    // later tests in the same process read them.
    quarn_platform::log::set_filter("warn,quarn*=info");
  }
  bool contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline uid_t nobody_uid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}
inline gid_t nobody_gid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

inline sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

// Connects, sends `request` and returns everything the other end answers
// before closing; "<no connection>" when the connection fails.
inline std::string send_request(const std::filesystem::path& path, const std::string& request) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = address_of(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "<no connection>";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// A bound, listening socket at `path` that nobody accepts on.
inline int listen_raw(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = address_of(path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs `body` in a child process whose user is "nobody" and returns its exit
// status; 100 when the child could not change its user. `body` must only
// make plain system calls: the parent has other threads.
inline int as_nobody(const std::function<int()>& body) {
  const uid_t uid = nobody_uid();
  const gid_t gid = nobody_gid();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace instance_test
