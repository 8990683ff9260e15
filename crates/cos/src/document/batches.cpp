/*
 * Hands out index ranges through one atomic counter, which the calling thread and its helpers draw
 * from until it passes `count`, so a slow batch holds up only the thread that took it.
 */
#include "batches.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "quarn_platform/thread.hpp"

namespace quarn_cos::document {

namespace {

constexpr std::size_t kThreads = 4;

}  // namespace

void in_batches(std::size_t count, std::size_t batch, const std::string& name,
                const std::function<void(std::size_t, std::size_t)>& fn) {
  if (count == 0) return;
  batch = std::max<std::size_t>(batch, 1);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t from = next.fetch_add(batch); from < count; from = next.fetch_add(batch))
      fn(from, std::min(count, from + batch));
  };
  const unsigned cpus = std::thread::hardware_concurrency();
  const std::size_t batches = (count + batch - 1) / batch;
  // No more threads than batches: 10 items by 4 make 3 batches, so at most 2 helpers.
  const std::size_t threads = std::min<std::size_t>({cpus > 1 ? cpus : 1, kThreads, batches});
  // Declared after `next`, which the helpers use by reference: its destructor joins them before
  // the counter goes.
  std::vector<std::jthread> helpers;
  helpers.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.push_back(quarn_platform::thread::spawn(name, work));
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

}  // namespace quarn_cos::document
