#pragma once
// Named threads. Linux keeps at most 15 bytes of a thread's name in the
// kernel; the full name is kept per thread for log lines.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarn_platform::thread {

// Names the calling thread: the full name for logs, a truncated copy for the
// kernel (visible in /proc/self/task/*/comm and debuggers).
void set_current_name(std::string_view name);

// The calling thread's full name; "main" for the first thread of the process
// and "?" for a thread that was never named (log lines show it so).
std::string current_name();

// The processors the process may run on (its affinity mask, which a
// container or `taskset` narrows), at least 1; the machine's count where
// the mask cannot be read.
unsigned usable_cpus();

// Tells the processor this thread is spinning on a value another thread
// will change (a lock that spins before it sleeps), so the spin costs its
// sibling less.
inline void cpu_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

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

namespace detail {
void detached_started();
void detached_ended();
}  // namespace detail

// Starts a thread that nobody joins, named `name`, running `fn`. The thread
// counts as running until `fn` has returned and everything it holds has been
// released, which is what the process's end asks (end_of_main). Throws
// what starting a thread throws.
template <typename Fn>
void spawn_detached(std::string name, Fn&& fn) {
  detail::detached_started();
  try {
    std::thread([name = std::move(name), fn = std::forward<Fn>(fn)]() mutable {
      struct Ended {
        ~Ended() { detail::detached_ended(); }
      } ended;
      set_current_name(name);
      // Moved into this scope so that what it holds goes before the thread
      // counts as ended.
      auto run = std::move(fn);
      run();
    }).detach();
  } catch (...) {
    detail::detached_ended();
    throw;
  }
}

// What `main` returns `status` through. While a thread started by
// spawn_detached has not ended, the static objects it may still use must
// outlive it: the standard streams are flushed and the process ends at once
// with `status` (std::_Exit), without destroying them.
int end_of_main(int status);

// Calls fn(i) once for every i in [0, count), on up to `threads` threads
// (fewer where the machine has fewer cores or there are fewer items), the
// calling thread among them, named `name`-1, -2, ...; returns once all are
// done. A thread that cannot be started leaves its share to the others.
// The first exception fn throws ends the handing out of items and is
// thrown here once every thread has stopped.
void share_out(std::size_t count, std::size_t threads, std::string_view name,
               const std::function<void(std::size_t)>& fn);

// share_out begun in the background: the helper threads start on the items
// at once while the caller goes on with other work, and finish() has the
// caller take its share of what is left, waits for the helpers and throws
// the first failure. Dropped unfinished, it hands out no more items and
// waits for those being done.
class SharedWork {
 public:
  SharedWork(std::size_t count, std::size_t threads, std::string_view name, std::function<void(std::size_t)> fn);
  SharedWork(const SharedWork&) = delete;
  SharedWork& operator=(const SharedWork&) = delete;
  ~SharedWork();
  void finish();

 private:
  void work();

  std::size_t count_;
  std::function<void(std::size_t)> fn_;
  std::atomic<std::size_t> next_{0};
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  // Last, so the helpers stop before what they use goes.
  std::vector<std::jthread> helpers_;
};

}  // namespace quarn_platform::thread
