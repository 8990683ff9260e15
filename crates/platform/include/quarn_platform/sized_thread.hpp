#pragma once
// Named threads with a stack size of their own. std::thread cannot choose its
// stack, and script engines parse and run deeply nested input on the stack,
// so their workers reserve far more than the default (address space only:
// the pages are committed as they are touched).

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace quarn_platform::thread {

class SizedThread {
 public:
  SizedThread() = default;
  SizedThread(SizedThread&& other) noexcept;
  SizedThread& operator=(SizedThread&& other) noexcept;
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;
  // Joins a thread that was neither joined nor detached, like std::jthread.
  ~SizedThread();

  bool joinable() const { return started_; }
  void join();
  // Lets the thread finish on its own; nothing waits for it.
  void detach();

 private:
  friend std::expected<SizedThread, std::string> spawn_sized(std::string, std::size_t, std::function<void()>);
  unsigned long handle_ = 0;  // pthread_t
  bool started_ = false;
};

// Starts a thread with `stack_bytes` of reserved stack that names itself
// (the full name for logs, at most 15 bytes for the kernel) and runs `fn`.
// Fails with the system's error text when the thread cannot be created.
std::expected<SizedThread, std::string> spawn_sized(std::string name, std::size_t stack_bytes,
                                                    std::function<void()> fn);

}  // namespace quarn_platform::thread
