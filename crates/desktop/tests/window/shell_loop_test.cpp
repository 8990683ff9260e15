// The frame loop in a real window: idle means no frames, a wake from another
// thread draws one, the close handshake, a frame's window commands, SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "quarn_desktop/shell/run.hpp"

extern char** environ;

namespace QUARN_TEST_FILE {


namespace {

namespace shell = quarn_desktop::shell;
using Clock = std::chrono::steady_clock;

// An X server for a run outside ctest (which supplies one): Xvfb picks a
// free display itself and writes its number to a pipe.
class XServer {
 public:
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    ::close(fds[1]);
    char buf[16] = {};
    const ssize_t n = pid_ ? ::read(fds[0], buf, sizeof buf - 1) : 0;
    ::close(fds[0]);
    if (n > 0) setenv("DISPLAY", (":" + std::string(buf, static_cast<std::size_t>(n - 1))).c_str(), 1);
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
};

std::unique_ptr<weft_ui::shell::Window> open_window(bool visible = false) {
  static XServer server;
  auto opened = weft_ui::shell::Window::open({"loop test", 320, 200, visible});
  EXPECT_TRUE(opened) << (opened ? "" : opened.error());
  return opened ? std::move(*opened) : nullptr;
}

// An application whose every answer the test chooses and counts.
struct FakeApp : shell::LoopApp {
  std::function<void(int frame, shell::FrameRequests&)> on_frame;
  std::function<void(int saves)> on_save;
  std::function<bool(int asked)> on_close = [](int) { return true; };
  bool busy = false;
  int frames = 0, saves = 0, asked = 0, shutdowns = 0;

  void frame(weft_ui::tk::Ui& ui, shell::FrameRequests& out) override {
    ++frames;
    ui.label("loop");
    if (on_frame) on_frame(frames, out);
  }
  void save() override {
    ++saves;
    if (on_save) on_save(saves);
  }
  bool close_requested() override { return on_close(++asked); }
  bool wants_frames() const override { return busy; }
  void shutdown() override { ++shutdowns; }
};

TEST(ShellLoop, IdleWindowDrawsNoFramesWhileSavesComeDue) {
  auto window = open_window();
  ASSERT_TRUE(window);
  FakeApp app;
  // Every reading of the clock is 40 s later: each wait is due at once and
  // each pass owes a save, so time passes without any event arriving.
  Clock::time_point t{};
  shell::RunOptions options;
  options.clock = [&t] { return t += std::chrono::seconds(40); };
  options.close_on_signal = false;
  app.on_save = [&](int saves) {
    if (saves == 5) window->request_close();
  };
  EXPECT_EQ(shell::run(*window, app, options), 0);
  EXPECT_EQ(app.frames, 1);  // the first frame only
  EXPECT_EQ(app.saves, 6);   // five due, one at exit
  EXPECT_EQ(app.shutdowns, 1);

  // The same with an application that animates: a frame every pass.
  window->cancel_close();
  FakeApp busy;
  busy.busy = true;
  busy.on_save = [&](int saves) {
    if (saves == 5) window->request_close();
  };
  EXPECT_EQ(shell::run(*window, busy, options), 0);
  EXPECT_GE(busy.frames, 5);
}

TEST(ShellLoop, WakeFromAnotherThreadDrawsAFrame) {
  auto window = open_window();
  ASSERT_TRUE(window);
  FakeApp app;
  std::jthread other;
  shell::RunOptions options;
  options.close_on_signal = false;
  options.save_interval = std::chrono::seconds(60);
  // A wake that never arrives ends at the first save with one frame drawn.
  app.on_save = [&](int) { window->request_close(); };
  options.after_frame = [&](std::uint64_t frame) {
    if (frame == 1) other = std::jthread([wake = window->waker()] { wake(); });
    if (frame == 2) window->request_close();
  };
  shell::run(*window, app, options);
  EXPECT_EQ(app.frames, 2);
}

TEST(ShellLoop, CloseWaitsForTheApplicationsAnswer) {
  auto window = open_window();
  ASSERT_TRUE(window);
  FakeApp app;
  shell::RunOptions options;
  options.close_on_signal = false;
  app.on_close = [](int) { return false; };  // "save your changes?" first
  app.busy = true;                           // the question animates in
  int asked_at_close = -1;
  app.on_frame = [&](int frame, shell::FrameRequests& out) {
    if (frame == 1) window->request_close();  // the close button
    if (frame == 3) {
      asked_at_close = app.asked;
      out.close = true;  // the user answered; the application closes
    }
  };
  EXPECT_EQ(shell::run(*window, app, options), 0);
  EXPECT_EQ(asked_at_close, 1);
  EXPECT_EQ(app.asked, 1);  // its own close is not asked about again
  EXPECT_EQ(app.frames, 3);
  EXPECT_EQ(app.shutdowns, 1);
}

TEST(ShellLoop, FrameRequestsReachTheWindow) {
  auto window = open_window(true);
  ASSERT_TRUE(window);
  FakeApp app;
  shell::RunOptions options;
  options.close_on_signal = false;
  bool full_after = false;
  std::string title_after;
  bool asking_after = false, asking_after_reset = true;
  app.busy = true;
  app.on_frame = [&](int frame, shell::FrameRequests& out) {
    if (frame == 1) {
      out.title = "c.pdf - QUARN";
      out.full_screen = true;
      out.attention = true;
    }
    if (frame == 2) {
      full_after = window->full_screen();
      title_after = window->title();
      asking_after = window->attention_requested();
      out.full_screen = false;
      out.attention_reset = true;
    }
    if (frame == 3) {
      asking_after_reset = window->attention_requested();
      out.close = true;
    }
  };
  shell::run(*window, app, options);
  EXPECT_TRUE(full_after);
  EXPECT_EQ(title_after, "c.pdf - QUARN");
  EXPECT_FALSE(window->full_screen());
  EXPECT_TRUE(asking_after);
  EXPECT_FALSE(asking_after_reset) << "the window still asks for attention after the reset";
}

TEST(ShellLoop, TerminationSignalAsksLikeTheCloseButton) {
  auto window = open_window();
  ASSERT_TRUE(window);
  FakeApp app;
  shell::RunOptions options;  // signals on
  options.after_frame = [](std::uint64_t frame) {
    if (frame == 1) ::raise(SIGTERM);
  };
  EXPECT_EQ(shell::run(*window, app, options), 0);
  EXPECT_EQ(app.asked, 1);
  EXPECT_EQ(app.shutdowns, 1);
  // The handler is gone with the loop.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
