#pragma once
// Running the desktop program as a user runs it: a private X server, a home
// of its own for every run, and a run that keeps going in the background.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../quarn-cli/tests/run_util.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/paths.hpp"

namespace launch_support {

namespace fs = std::filesystem;
inline const std::string kQuarn = quarn_testkit::paths::quarn_exe();

// The X server window runs use: ctest's private one (DISPLAY), else one
// started here for the whole run. Xvfb picks a free display itself.
class XServer {
 public:
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display_ = d;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = pid_ ? ::read(fds[0], buf, sizeof buf - 1) : 0;
    ::close(fds[0]);
    if (n > 1) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - 1));
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

inline const std::string& x_display() {
  static XServer server;
  return server.display();
}

// A home of its own for every program run: the user's folders and the log
// filter point into a private temporary folder, restored afterwards. Runs
// have no X display unless a test gives them one, so a launch that needs
// the window ends at once with the window system's error.
class Home {
 public:
  Home() {
    (void)x_display();  // found (or started) before DISPLAY is cleared
    std::string tmpl = (fs::temp_directory_path() / "quarn-launch-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("LOCALAPPDATA", (root_ / "local").string());
    set("QUARN_LOG", std::nullopt);
    set("QUARN_RENDERER", std::nullopt);
    set("DISPLAY", std::nullopt);
  }
  void with_display() { set("DISPLAY", x_display()); }
  ~Home() { fs::remove_all(root_); }
  void set(const char* name, std::optional<std::string> value) { env_.set(name, std::move(value)); }
  const fs::path& root() const { return root_; }
  fs::path logs() const { return root_ / "config" / "QUARN" / "data" / "logs"; }

 private:
  quarn_testkit::Env env_;
  fs::path root_;
};

// A program run that keeps going in the background, its standard error in a
// file the test reads.
class Running {
 public:
  Running(const Home& home, const std::string& name, const std::vector<std::string>& args)
      : err_(home.root() / (name + ".err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {kQuarn};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kQuarn.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Running() {
    if (pid_ > 0) stop();
  }
  std::string err() const { return cli_test::slurp(err_); }
  pid_t pid() const { return pid_; }
  // Waits until standard error holds `text` or the program ended; setup
  // only, bounded so a broken program fails the test instead of hanging it.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (err().find(text) != std::string::npos) return true;
      if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = 0;
        return err().find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // Asks the program to end as a desktop session does, and answers its exit status.
  int stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, &status_, 0);
      pid_ = 0;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  // Ends the program at once, for a run left asking a question.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      pid_ = 0;
    }
  }

 private:
  fs::path err_;
  pid_t pid_ = 0;
  int status_ = -1;
};

inline constexpr const char* kFirstFrame = "first frame drawn";

}  // namespace launch_support
