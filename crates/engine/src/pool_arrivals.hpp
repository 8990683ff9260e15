#pragma once
// A page came in from a render pool: set by the pool's waker, waited on by
// the thread that reads the pool's results. Waiting on it rather than polling
// on a timer keeps that thread asleep between pages.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quarn_engine::detail {

struct PoolArrivals {
  std::mutex mutex;
  std::condition_variable changed;
  // Pages come in since the last wait ended.
  std::size_t arrived = 0;
  // How many wake the waiter; the ones before come in without waking it.
  std::size_t wake_at = 1;

  void notify() {
    bool wake;
    {
      std::lock_guard lock(mutex);
      wake = ++arrived >= wake_at;
    }
    if (wake) changed.notify_one();
  }
  // Forgets the pages come in so far: the waiter is about to take them.
  void taking() {
    std::lock_guard lock(mutex);
    arrived = 0;
  }
  // Returns once a page came in or `longest` passed: the pool notices a
  // worker that stopped or a page past its time only when it is asked.
  void wait(std::chrono::milliseconds longest) { wait_for(1, longest); }
  // As wait, once `pages` came in (at least one) or `longest` passed;
  // whether they came in. Pages that came in since the last wait ended or
  // taking() count.
  bool wait_for(std::size_t pages, std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex);
    wake_at = pages == 0 ? 1 : pages;
    const bool came = changed.wait_for(lock, longest, [&] { return arrived >= wake_at; });
    arrived = 0;
    wake_at = 1;
    return came;
  }
};

}  // namespace quarn_engine::detail
