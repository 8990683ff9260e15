#pragma once
// The running instance's side of the single-instance hand-over: the listener
// thread that accepts later launches' open requests, the inbox it fills, and
// the poll function through which the UI thread takes the paths once a frame.
//
// The window is reached only through WindowRequests, so this module needs
// nothing of the GUI toolkit.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/instance/socket.hpp"

namespace quarn_desktop::instance {

inline constexpr const char* kLogTarget = "quarn::single_instance";

// Paths received from other launches and not yet taken by the UI. Shared by
// the listener thread and the UI thread; each holds the mutex only while it
// appends or takes.
class Inbox {
 public:
  using Waker = std::function<void()>;

  // Appends the paths in order and calls the waker, all under the mutex. The
  // waker only posts a repaint request; it must not block or re-enter.
  void push(std::vector<std::string> paths);
  // Takes every pending path, oldest first.
  std::vector<std::string> take();
  void set_waker(Waker waker);

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;
  Waker waker_;
};

// What the hand-over asks of the window. request_repaint is called from the
// listener thread; the others from the UI thread inside the poll function.
class WindowRequests {
 public:
  virtual ~WindowRequests() = default;
  virtual void request_repaint() = 0;
  // Leave the minimised state and take the keyboard focus.
  virtual void restore_and_focus() = 0;
  // Ask for the user's attention in the informational manner.
  virtual void request_attention() = 0;
};

// Called every frame: one batch of paths when any arrived, otherwise none.
using PollFn = std::function<std::optional<std::vector<std::string>>()>;

struct ListenerOptions {
  // Receive and send time-out of each accepted connection; a peer must also
  // deliver its whole request within this time, so a trickling peer cannot
  // hold the listener either.
  std::chrono::milliseconds io_timeout{5000};
};

// Starts the listener thread "single-instance" on a bound, listening Unix
// stream socket. It serves one connection at a time until the returned
// thread is asked to stop (the owner's destructor does that). Throws
// std::system_error when no thread can be started.
std::jthread serve(UniqueFd listening, std::shared_ptr<Inbox> inbox, ListenerOptions options = {});

// The handle of the instance that won the election. The entry point owns it
// for the whole run; the listener thread stops when it is destroyed.
class Server {
 public:
  Server(std::shared_ptr<Inbox> inbox, std::jthread listener)
      : inbox_(std::move(inbox)), listener_(std::move(listener)) {}

  const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

  // Installs a waker that asks the window to repaint and returns the poll
  // function for the frame loop. Called once by the start-up sequence.
  static PollFn connect(Server& server, std::shared_ptr<WindowRequests> window, bool request_attention);

 private:
  std::shared_ptr<Inbox> inbox_;
  std::jthread listener_;
};

}  // namespace quarn_desktop::instance
