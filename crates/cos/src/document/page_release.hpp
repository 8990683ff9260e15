#pragma once
// Giving back the pages of a mapped file while a walk shared out over
// threads reads it.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "quarn_cos/bytes.hpp"

namespace quarn_cos::document {

// The rounds of batches (one batch for each thread) a walk reads between
// two lettings go. Each letting go stops every thread of the process a
// moment to forget the pages, and the threads then fault in again those of
// the batches they are in: letting go after every round cost `info` of a
// 50,076-page file some 4 ms of processor time in 58 more than after every
// second round. Every fourth round saved a little more but held some 7 MB
// of a 20,000-page file at once, a tenth more memory at the peak of its
// `info`; every second holds half of that, below what the rest of the
// command holds.
constexpr std::size_t kLetGoRounds = 2;

// Counts the batches of such a walk on `threads` threads and lets the
// source's pages go (when there is a source) after every kLetGoRounds
// rounds of them: often enough that the walk holds a few megabytes of the
// file at a time, seldom enough that the threads do not keep stopping one
// another. finish() lets go of the rest once the walk is over, where a
// round or more was read since: a walk shorter than kLetGoRounds rounds
// would otherwise leave the whole of what it read in memory.
class BatchLetGo {
 public:
  BatchLetGo(const Contents* source, std::size_t threads)
      : source_(source), round_(std::max<std::size_t>(threads, 1)), every_(round_ * kLetGoRounds) {}
  void batch_done() {
    if (done_.fetch_add(1, std::memory_order_relaxed) % every_ == every_ - 1 && source_ != nullptr) source_->let_go();
  }
  // After the last batch_done, on the walk's own thread.
  void finish() {
    if (source_ != nullptr && done_.load(std::memory_order_relaxed) % every_ >= round_) source_->let_go();
  }

 private:
  const Contents* source_;
  const std::size_t round_;
  const std::size_t every_;
  std::atomic<std::size_t> done_{0};
};

// The order in which such a walk hands out its `count` batches to up to
// `threads` threads: the batches cut into as many runs, and each round
// takes the next batch of every run. Threads at work at once then read
// places of the file some megabytes apart instead of neighbouring ones: the
// kernel maps a file's pages under one lock for every 2 MiB of it, which
// neighbouring batches (a few hundred KiB each) fight over, a cost in
// processor time that grew with every thread. Each batch keeps its place in
// what the walk gives back, so the order changes nothing of the answer.
inline std::vector<std::size_t> spread_order(std::size_t count, std::size_t threads) {
  std::vector<std::size_t> order;
  order.reserve(count);
  const std::size_t runs = std::max<std::size_t>(1, std::min(threads, count));
  const std::size_t each = (count + runs - 1) / runs;
  for (std::size_t at = 0; at < each; ++at)
    for (std::size_t run = 0; run < runs; ++run)
      if (const std::size_t batch = run * each + at; batch < count) order.push_back(batch);
  return order;
}

}  // namespace quarn_cos::document
