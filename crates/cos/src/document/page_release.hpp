#pragma once
// Giving back the pages of a mapped file while a walk shared out over
// threads reads it.

#include <atomic>
#include <cstddef>

#include "quarn_cos/bytes.hpp"

namespace quarn_cos::document {

// Counts the batches of such a walk and lets the source's pages go (when
// there is a source) after every `every` of them: often enough that the
// walk holds a few batches' pages at a time, seldom enough that the threads
// do not keep stopping one another (letting pages go stops every thread of
// the process a moment to forget them).
class BatchLetGo {
 public:
  BatchLetGo(const Contents* source, std::size_t every) : source_(source), every_(every) {}
  void batch_done() {
    if (done_.fetch_add(1, std::memory_order_relaxed) % every_ == every_ - 1 && source_ != nullptr) source_->let_go();
  }

 private:
  const Contents* source_;
  const std::size_t every_;
  std::atomic<std::size_t> done_{0};
};

}  // namespace quarn_cos::document
