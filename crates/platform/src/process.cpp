#include "quarn_platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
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

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The children to end when this program exits. Never destroyed: a detached
// worker may still be waiting for its child while the program exits.
struct Running {
  std::mutex mutex;
  std::set<pid_t> pids;
};

Running& running() {
  static Running* list = [] {
    auto* made = new Running;
    std::atexit([] {
      Running& r = running();
      std::lock_guard lock(r.mutex);
      for (pid_t pid : r.pids) ::kill(pid, SIGTERM);
    });
    return made;
  }();
  return *list;
}

// Takes a child off the list once it has ended but before it is collected:
// until then its pid cannot be reused, so a kill never reaches another process.
void forget_when_ended(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  Running& r = running();
  std::lock_guard lock(r.mutex);
  r.pids.erase(pid);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

class SystemRunner final : public Runner {
 public:
  std::expected<ToolOutput, std::string> run(const ToolRun& run) override {
    if (run.argv.empty() || run.argv.front().empty())
      return std::unexpected(std::string("couldn't start a program: no program named"));
    const std::string& program = run.argv.front();
    std::vector<char*> args;
    for (const auto& a : run.argv) {
      if (a.find('\0') != std::string::npos)
        return std::unexpected(
            fmt::format("couldn't start {}: an argument contains a NUL character", program));
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    // Standard input is a socket so that a tool that quits early gives
    // EPIPE on send (MSG_NOSIGNAL) instead of a SIGPIPE for the program.
    Fd in_parent, in_child, out_parent, out_child;
    if (run.input) {
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return std::unexpected(fmt::format("couldn't start {}: {}", program, os_text(errno)));
      in_parent.fd = sv[0];
      in_child.fd = sv[1];
      ::shutdown(sv[0], SHUT_RD);
    }
    if (run.capture) {
      int p[2];
      if (::pipe2(p, O_CLOEXEC) != 0)
        return std::unexpected(fmt::format("couldn't start {}: {}", program, os_text(errno)));
      out_parent.fd = p[0];
      out_child.fd = p[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (run.input)
      posix_spawn_file_actions_adddup2(&actions, in_child.fd, STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (run.capture)
      posix_spawn_file_actions_adddup2(&actions, out_child.fd, STDOUT_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    in_child.reset();
    out_child.reset();
    if (rc != 0) return std::unexpected(fmt::format("couldn't start {}: {}", program, os_text(rc)));
    if (run.end_with_program) {
      Running& r = running();
      std::lock_guard lock(r.mutex);
      r.pids.insert(pid);
    }

    std::optional<std::string> talk_error;
    if (run.input) {
      const auto& bytes = *run.input;
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        ssize_t n = ::send(in_parent.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          talk_error = fmt::format("couldn't hand the data to {}: {}", program, os_text(errno));
          break;
        }
        sent += static_cast<std::size_t>(n);
      }
      in_parent.reset();
    }
    ToolOutput output;
    if (run.capture) {
      std::uint8_t buffer[65536];
      for (;;) {
        ssize_t n = ::read(out_parent.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          talk_error = fmt::format("couldn't read what {} answered: {}", program, os_text(errno));
          break;
        }
        if (n == 0) break;
        std::size_t room = run.max_output - std::min(run.max_output, output.out.size());
        std::size_t take = std::min(room, static_cast<std::size_t>(n));
        output.out.insert(output.out.end(), buffer, buffer + take);
        if (take < static_cast<std::size_t>(n)) {
          // Stop reading; closing our end ends the tool's writes.
          output.truncated = true;
          break;
        }
      }
      out_parent.reset();
    }
    if (run.end_with_program) forget_when_ended(pid);
    output.status = wait_for(pid);
    if (talk_error) return std::unexpected(std::move(*talk_error));
    if (output.status < 0) return std::unexpected(fmt::format("couldn't wait for {}", program));
    return output;
  }
};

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

std::shared_ptr<Runner> system_runner() {
  static const std::shared_ptr<Runner> runner = std::make_shared<SystemRunner>();
  return runner;
}

}  // namespace quarn_platform::process
