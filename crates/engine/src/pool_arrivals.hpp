#pragma once
// A page came in from a render pool: set by the pool's waker, waited on by
// the thread that reads the pool's results. Waiting on it rather than polling
// on a timer keeps that thread asleep between pages.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarn_engine::detail {

struct PoolArrivals {
  std::mutex mutex;
  std::condition_variable changed;
  bool arrived = false;

  void notify() {
    {
      std::lock_guard lock(mutex);
      arrived = true;
    }
    changed.notify_one();
  }
  // Returns once a page came in or `longest` passed: the pool notices a
  // worker that stopped or a page past its time only when it is asked.
  void wait(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, longest, [&] { return arrived; });
    arrived = false;
  }
};

}  // namespace quarn_engine::detail
