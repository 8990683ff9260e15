#pragma once
// Named threads. Linux keeps at most 15 bytes of a thread's name in the
// kernel; the full name is kept per thread for log lines.

#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace quarn_platform::thread {

// Names the calling thread: the full name for logs, a truncated copy for the
// kernel (visible in /proc/self/task/*/comm and debuggers).
void set_current_name(std::string_view name);

// The calling thread's full name; "main" for the first thread of the process
// and "thread-<id>" for a thread that was never named.
std::string current_name();

// Starts a std::jthread that names itself before running `fn`; `fn` may
// take the thread's std::stop_token.
template <typename Fn>
std::jthread spawn(std::string name, Fn&& fn) {
  return std::jthread([name = std::move(name), fn = std::forward<Fn>(fn)](std::stop_token stop) mutable {
    set_current_name(name);
    if constexpr (std::is_invocable_v<std::decay_t<Fn>&, std::stop_token>) {
      fn(std::move(stop));
    } else {
      fn();
    }
  });
}

}  // namespace quarn_platform::thread
