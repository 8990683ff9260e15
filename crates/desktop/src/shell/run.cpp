/*
 * Drives the window from its first frame until a close is agreed, then saves and shuts the
 * application down. Each pass of the loop settles a pending close, sleeps if nothing needs
 * drawing, draws one frame, and carries out the requests the application left in FrameRequests.
 * Termination signals join the same path through an atomic flag and a pipe whose watcher thread
 * wakes the loop. HandOverWindow gives other threads a way to wake it too, and lets the
 * application reach the window once one is attached.
 */
#include "quarn_desktop/shell/run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::shell {

namespace {

constexpr const char* kTarget = "quarn::shell";

// SIGTERM and SIGINT become a close request: the handler only writes a byte
// to a pipe; a watcher thread reads it and wakes the loop, which treats it
// like the close button.
std::atomic<int> signal_pipe_write{-1};
std::atomic<bool> signal_close{false};

// Runs in signal context, so it keeps to atomics and write, which is async-signal-safe. The flag
// is stored before the byte is written, so the loop finds it set when it wakes.
extern "C" void on_close_signal(int) {
  signal_close.store(true);
  const int fd = signal_pipe_write.load();
  if (fd >= 0) {
    const char byte = 's';
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
}

// Owns the pipe, the replaced signal actions and the watcher thread for as long as it lives. The
// handler and the flag are global, so there should be one of these at a time.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> wake) {
    int fds[2];
    // Without a pipe the signals keep their former actions, and write_ stays -1, which tells the
    // destructor that there is nothing to undo.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
    signal_close.store(false);
    // The descriptor is published before the handlers are installed, so the first signal already
    // has a pipe to write to.
    signal_pipe_write.store(write_);
    struct sigaction sa {};
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &old_term_);
    sigaction(SIGINT, &sa, &old_int_);
    watcher_ = quarn_platform::thread::spawn("quarn-signals", [this, wake = std::move(wake)] {
      char byte = 0;
      while (true) {
        const ssize_t n = ::read(read_, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        // The destructor's 'q', a closed pipe or a read error ends the thread; any other byte came
        // from the handler and wakes the loop.
        if (n <= 0 || byte == 'q') return;
        wake();
      }
    });
  }
  ~SignalWatch() {
    if (write_ < 0) return;
    // The old actions return before the descriptor is withdrawn, so later signals no longer come
    // to this handler.
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGINT, &old_int_, nullptr);
    signal_pipe_write.store(-1);
    const char quit = 'q';
    [[maybe_unused]] ssize_t n = ::write(write_, &quit, 1);
    // Joined here rather than by the member's own destructor, which would run only after the
    // descriptors had been closed under the reading thread.
    if (watcher_.joinable()) watcher_.join();
    ::close(read_);
    ::close(write_);
  }

 private:
  int read_ = -1, write_ = -1;
  struct sigaction old_term_ {}, old_int_ {};
  std::jthread watcher_;
};

weft_ui::shell::ResizeEdge edge_of(platform::window_controls::ResizeDirection d) {
  using D = platform::window_controls::ResizeDirection;
  using E = weft_ui::shell::ResizeEdge;
  switch (d) {
    case D::North: return E::North;
    case D::South: return E::South;
    case D::East: return E::East;
    case D::West: return E::West;
    case D::NorthEast: return E::NorthEast;
    case D::SouthEast: return E::SouthEast;
    case D::NorthWest: return E::NorthWest;
    case D::SouthWest: return E::SouthWest;
  }
  // Reached only by a value outside the eight directions above.
  return E::South;
}

// A move or resize the window manager would not take leaves the window
// where it is; said once, not on every drag.
void refused(std::string_view what) {
  // One flag serves moves and resizes alike: after a refused move, a refused resize is not logged
  // either.
  static bool said = false;
  if (std::exchange(said, true)) return;
  quarn_platform::log::warn(kTarget, "the window manager takes no {} request; the window stays as it is", what);
}

void carry_out_control(weft_ui::shell::Window& window, const platform::window_controls::WindowRequest& request) {
  namespace r = platform::window_controls::request;
  if (std::holds_alternative<r::Minimize>(request)) window.minimise();
  if (std::holds_alternative<r::Maximize>(request)) window.maximise();
  if (std::holds_alternative<r::Restore>(request)) window.unmaximise();
  // The same as the system's close action: the application may still refuse it.
  if (std::holds_alternative<r::Close>(request)) window.request_close();
  if (std::holds_alternative<r::StartMove>(request) && !window.start_move()) refused("move");
  if (const auto* resize = std::get_if<r::BeginResize>(&request))
    if (!window.begin_resize(edge_of(resize->direction))) refused("resize");
}

// The order matters where requests meet in one frame. Attention is cancelled before it is
// requested, so a new request survives, and minimising comes last, so that restoring does not undo
// it.
void carry_out(weft_ui::shell::Window& window, const FrameRequests& out) {
  for (const auto& request : out.controls) carry_out_control(window, request);
  if (out.title) window.set_title(*out.title);
  if (out.full_screen) window.set_full_screen(*out.full_screen);
  // A size that is zero or negative in either direction is ignored.
  if (out.inner_size && (*out.inner_size)[0] > 0 && (*out.inner_size)[1] > 0)
    window.set_inner_size((*out.inner_size)[0], (*out.inner_size)[1]);
  if (out.restore_and_focus) {
    window.restore();
    window.focus();
  }
  if (out.attention_reset) window.cancel_attention();
  if (out.attention) window.request_attention();
  if (out.minimise) window.minimise();
}

}  // namespace

// Only wake_ is guarded, since request_repaint may come from another thread. The methods that use
// window_ take no lock and belong on the window's own thread.
void HandOverWindow::attach(weft_ui::shell::Window& window) {
  window_ = &window;
  std::lock_guard lock(wake_mutex_);
  wake_ = window.waker();
}

// Does nothing before a window is attached. No wake-up is lost by that, as run draws its first
// frame without waiting.
void HandOverWindow::request_repaint() {
  std::lock_guard lock(wake_mutex_);
  if (wake_) wake_();
}

void HandOverWindow::restore_and_focus() {
  if (!window_) return;
  window_->restore();
  window_->focus();
}

void HandOverWindow::request_attention() {
  if (window_) window_->request_attention();
}

// Showing comes last, so the window appears with its size, place and title already set.
void apply_window_options(weft_ui::shell::Window& window, const weft_ui::shell::WindowOptions& options) {
  if (options.min_size) window.set_min_size((*options.min_size)[0], (*options.min_size)[1]);
  if (options.width > 0 && options.height > 0) window.set_inner_size(options.width, options.height);
  if (options.position) window.set_position((*options.position)[0], (*options.position)[1]);
  window.set_title(options.title);
  if (options.visible) window.show();
}

// Returns 0 once the close is agreed. The clock can be supplied by the caller and decides when
// saves and repaints are due, though the wait itself is left to the window.
int run(weft_ui::shell::Window& window, LoopApp& app, const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto now = options.clock ? options.clock : [] { return Clock::now(); };
  std::optional<SignalWatch> signals;
  if (options.close_on_signal) signals.emplace(window.waker());

  Clock::time_point next_save = now() + options.save_interval;
  std::uint64_t frames = 0;
  bool again = true;              // the last frame asked for another at once
  Clock::time_point redraw_at = Clock::time_point::max();  // a repaint asked for later
  bool app_closes = false;        // the application itself asked to close
  while (true) {
    // The exchange clears the flag as it reads it, so one signal does not ask again after the
    // application has refused.
    if (signal_close.exchange(false)) window.request_close();
    if (window.should_close()) {
      // When the application itself asked to close, it is not asked a second time.
      if (app_closes || app.close_requested()) break;
      // The application asks about unsaved work first; its answer closes later.
      window.cancel_close();
      // Forces a frame at once, so a question the application now puts to the user shows without
      // waiting for another event.
      again = true;
    }
    if (!again && !app.wants_frames()) {
      // Sleeps until the nearer deadline: with a save due in 10 s and a repaint in 0.2 s, it waits
      // 0.2 s. A deadline already past gives a timeout of zero.
      Clock::time_point until = next_save;
      if (redraw_at < until) until = redraw_at;
      const double timeout = std::chrono::duration<double>(until - now()).count();
      const bool arrived = window.wait_events(std::max(timeout, 0.0));
      const bool redraw_due = now() >= redraw_at;
      if (!arrived && !redraw_due) {
        if (now() >= next_save) {
          app.save();
          next_save = now() + options.save_interval;
        }
        continue;  // idle: no frame
      }
      // A close (button or signal) is answered before anything is drawn.
      if (window.should_close() || signal_close.load()) continue;
    }
    FrameRequests out;
    const weft_ui::tk::FrameOutput frame = window.frame([&](weft_ui::tk::Ui& ui) { app.frame(ui, out); });
    ++frames;
    if (frames == 1) quarn_platform::log::info(kTarget, "first frame drawn");
    carry_out(window, out);
    if (out.close) {
      app_closes = true;
      // The next pass meets this request at the top of the loop and leaves, because app_closes is
      // set.
      window.request_close();
    }
    again = frame.repaint;
    // A delayed repaint holds for one frame only; each frame that still wants one must ask again.
    redraw_at = Clock::time_point::max();
    if (frame.repaint_after)
      redraw_at = now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*frame.repaint_after));
    if (options.after_frame) options.after_frame(frames);
    // Saves during steady drawing as well, when the idle branch above is not reached.
    if (now() >= next_save) {
      app.save();
      next_save = now() + options.save_interval;
    }
  }
  app.save();
  app.shutdown();
  return 0;
}

}  // namespace quarn_desktop::shell
