/*
 * Names threads, counts usable processors, ends a process that still has detached threads, and
 * runs indexed work on several threads. SharedWork hands out indices from one atomic counter,
 * next_, which the helpers and the thread calling finish draw from in the same loop. The first
 * exception is kept in failure_ and rethrown by finish once the helpers are joined.
 */
#include "quarn_platform/thread.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace quarn_platform::thread {
namespace {
thread_local std::optional<std::string> t_name;
// Trivially destroyed, so a detached thread may still count itself out while
// the process ends.
std::atomic<std::size_t> g_detached{0};
}  // namespace

namespace detail {
void detached_started() { g_detached.fetch_add(1, std::memory_order_relaxed); }
void detached_ended() { g_detached.fetch_sub(1, std::memory_order_release); }
}  // namespace detail

int end_of_main(int status) {
  // The acquire load pairs with the release in detached_ended, so a count back at zero also shows
  // what those threads wrote before it. While a thread is still counted, _Exit skips the static
  // destructors whose objects it may be using, which is why the streams are flushed by hand.
  if (g_detached.load(std::memory_order_acquire) == 0) return status;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

void set_current_name(std::string_view name) {
  t_name = std::string(name);
  // The kernel keeps 15 bytes and a terminator; cut at a UTF-8 boundary.
  std::string kernel(name.substr(0, 15));
  while (!kernel.empty() && (static_cast<unsigned char>(kernel.back()) & 0xC0) == 0x80) kernel.pop_back();
  if (!kernel.empty() && static_cast<unsigned char>(kernel.back()) >= 0xC0) kernel.pop_back();
  pthread_setname_np(pthread_self(), kernel.c_str());
}

unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string current_name() {
  if (t_name) return *t_name;
  // On Linux the main thread's id equals the process id.
  if (getpid() == static_cast<pid_t>(syscall(SYS_gettid))) return "main";
  return "?";
}

void share_out(std::size_t count, std::size_t threads, std::string_view name,
               const std::function<void(std::size_t)>& fn) {
  if (count == 0) return;
  SharedWork work(count, threads, name, [&fn](std::size_t i) { fn(i); });
  work.finish();
}

SharedWork::SharedWork(std::size_t count, std::size_t threads, std::string_view name,
                       std::function<void(std::size_t)> fn)
    : count_(count), fn_(std::move(fn)) {
  if (count == 0) return;
  const unsigned cpus = std::thread::hardware_concurrency();
  // The caller counts as one thread: 8 processors, threads 4 and count 10 give 4, so the loop
  // starts 3 helpers.
  threads = std::min<std::size_t>({cpus > 1 ? cpus : 1, std::max<std::size_t>(threads, 1), count});
  helpers_.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers_.push_back(spawn(std::string(name) + "-" + std::to_string(t), [this] { work(); }));
    } catch (const std::system_error&) {
      // Fewer helpers still complete the work, since finish draws indices too.
      break;
    }
  }
}

SharedWork::~SharedWork() {
  next_ = count_;
  for (auto& h : helpers_)
    if (h.joinable()) h.join();
}

void SharedWork::work() {
  try {
    for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) fn_(i);
  } catch (...) {
    std::lock_guard lock(failure_mutex_);
    if (!failure_) failure_ = std::current_exception();
    // Moving the counter to the end stops new indices; calls already running on other threads
    // finish.
    next_ = count_;
  }
}

void SharedWork::finish() {
  work();
  for (auto& h : helpers_)
    if (h.joinable()) h.join();
  helpers_.clear();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace quarn_platform::thread
