#include "quarn_platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "quarn_platform/log.hpp"

extern char** environ;

namespace quarn_platform::process {

namespace {

std::string os_text(int error) { return std::system_category().message(error); }

// Collects the exit status of a child nobody waits for. A thread that cannot
// be started leaves the pid to be reaped by whoever waits for any child; that
// only costs a zombie entry, never a wrong result.
void reap_in_background(int pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    log::warn("quarn::process", "couldn't start a thread to collect process {}: {}", pid, e.what());
  }
}

}  // namespace

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) reap_in_background(pid_);
    pid_ = other.pid_;
    other.pid_ = 0;
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0) reap_in_background(pid_);
}

std::expected<int, std::string> Child::wait() {
  if (pid_ <= 0) return std::unexpected(std::string("no process to wait for"));
  int status = 0;
  int pid = pid_;
  pid_ = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(fmt::format("couldn't wait for process {}: {}", pid, os_text(errno)));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

void Child::detach() {
  if (pid_ > 0) reap_in_background(pid_);
  pid_ = 0;
}

std::expected<Child, std::string> spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty() || argv.front().empty()) return std::unexpected(std::string("couldn't start a program: no program named"));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    // An argument with a NUL inside would be cut short silently.
    if (a.find('\0') != std::string::npos)
      return std::unexpected(fmt::format("couldn't start {}: an argument contains a NUL character", argv.front()));
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.quiet) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  // glibc starts the child with CLONE_VFORK and reports a failed exec here,
  // so a missing program is an error and not a child that exits 127.
  int rc = ::posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(fmt::format("couldn't start {}: {}", argv.front(), os_text(rc)));
  return Child(static_cast<int>(pid));
}

std::expected<void, std::string> start_detached(const std::vector<std::string>& argv, const SpawnOptions& options) {
  auto child = spawn(argv, options);
  if (!child) return std::unexpected(std::move(child.error()));
  child->detach();
  return {};
}

}  // namespace quarn_platform::process
