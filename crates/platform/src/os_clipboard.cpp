#include "quarn_platform/os_clipboard.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace quarn_platform::os_clipboard {

namespace {

std::string os_text(int error) {
  return std::system_category().message(error);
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
    output.status = wait_for(pid);
    if (talk_error) return std::unexpected(std::move(*talk_error));
    if (output.status < 0) return std::unexpected(fmt::format("couldn't wait for {}", program));
    return output;
  }
};

TextReader& text_reader() {
  static TextReader reader;
  return reader;
}

std::expected<Backend, std::string> backend_of(const Tools& tools) {
  if (tools.backend) return *tools.backend;
  return session_backend();
}

std::expected<void, std::string> copy_typed(std::vector<std::uint8_t> bytes, const char* mime,
                                            const Tools& tools) {
  auto backend = backend_of(tools);
  if (!backend) return std::unexpected(backend.error());
  ToolRun run;
  if (*backend == Backend::Wayland)
    run.argv = {"wl-copy", "--type", mime};
  else
    run.argv = {"xclip", "-selection", "clipboard", "-t", mime, "-i"};
  run.input = std::move(bytes);
  std::lock_guard guard(lock());
  auto out = tools.runner->run(run);
  if (!out) return std::unexpected(std::move(out.error()));
  if (out->status != 0)
    return std::unexpected(fmt::format("{} couldn't put the data on the clipboard (exit status {})",
                                       run.argv.front(), out->status));
  return {};
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::mutex& lock() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Runner> system_runner() {
  static const std::shared_ptr<Runner> runner = std::make_shared<SystemRunner>();
  return runner;
}

std::expected<Backend, std::string> session_backend() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("WAYLAND_DISPLAY")) return Backend::Wayland;
  if (set("DISPLAY")) return Backend::X11;
  return std::unexpected(std::string("the system clipboard is not available on this system"));
}

void set_text_reader(TextReader reader) {
  std::lock_guard guard(lock());
  text_reader() = std::move(reader);
}

bool has_text() {
  std::lock_guard guard(lock());
  const TextReader& reader = text_reader();
  if (!reader) return false;
  std::optional<std::string> text;
  try {
    text = reader();
  } catch (const std::exception&) {
    return false;
  }
  return text && !text->empty();
}

std::expected<void, std::string> copy_png(std::span<const std::uint8_t> png, const Tools& tools) {
  return copy_typed(std::vector<std::uint8_t>(png.begin(), png.end()), "image/png", tools);
}

std::expected<std::vector<std::uint8_t>, std::string> read_png(const Tools& tools) {
  auto backend = backend_of(tools);
  if (!backend) return std::unexpected(backend.error());
  ToolRun run;
  if (*backend == Backend::Wayland)
    run.argv = {"wl-paste", "--no-newline", "--type", "image/png"};
  else
    run.argv = {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"};
  run.capture = true;
  run.max_output = kMaxImageBytes;
  std::lock_guard guard(lock());
  auto out = tools.runner->run(run);
  if (!out) return std::unexpected(std::move(out.error()));
  if (out->truncated) return std::unexpected(std::string("the clipboard image is too large"));
  // Both tools fail when the clipboard offers no PNG.
  if (out->status != 0 || out->out.empty())
    return std::unexpected(std::string("the clipboard holds no image"));
  return std::move(out->out);
}

std::expected<void, std::string> copy_files(std::span<const std::filesystem::path> files,
                                            const Tools& tools) {
  if (files.empty()) return std::unexpected(std::string("no files to put on the clipboard"));
  std::string list = uri_list(files);
  return copy_typed(std::vector<std::uint8_t>(list.begin(), list.end()), "text/uri-list", tools);
}

std::string uri_list(std::span<const std::filesystem::path> files) {
  std::string out;
  for (const auto& file : files) {
    std::error_code ec;
    std::filesystem::path full = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
    if (ec) full = file;
    out += "file://";
    for (unsigned char c : full.native()) {
      if (unreserved(c))
        out += static_cast<char>(c);
      else
        out += fmt::format("%{:02X}", c);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quarn_platform::os_clipboard
