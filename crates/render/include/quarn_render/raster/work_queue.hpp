#pragma once
// The state one render pool shares between the thread that asks for pages
// and the pool's workers: requests still to do (most urgent last), the
// caller's latest wanted list, requests taken by workers, and finished
// results waiting to be collected, bounded by count and by memory. No
// rendering ever happens under its lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_render/raster.hpp"

namespace quarn_render::raster::work_queue {

// The identity of a request: scale by its bit pattern, the tile only when
// present.
struct Key {
  std::uint64_t page = 0;
  RequestKind kind = RequestKind::Pixels;
  std::optional<Tile> tile;
  std::uint32_t scale_bits = 0;
  std::uint64_t variant = 0;
  std::uint8_t interpreter_flag = 0;
  bool operator==(const Key&) const = default;
  static Key of(const RenderRequest& request);
};

struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept;
};

struct Completed {
  RenderedPage page;
  std::vector<Flag> tokens;
  std::uint64_t size = 0;
};

// Estimated memory of a result in bytes (reserved capacities, saturating).
std::uint64_t size_estimate(const RenderedPage& page);

inline constexpr std::uint64_t kMaxBytes = 33554432;
inline constexpr std::size_t kMaxItems = 32;

struct State {
  std::vector<RenderRequest> pending;  // least urgent first
  std::deque<Completed> results;
  std::unordered_map<Key, std::uint64_t, KeyHash> wanted;
  std::unordered_set<Key, KeyHash> in_flight;
  std::uint64_t bytes = 0;
  bool closed = false;

  // Puts a taken request back while it is still wanted; the lock is held.
  void retry(const RenderRequest& request);
};

class WorkQueue {
 public:
  std::optional<RenderRequest> pop();
  bool cancel_obsolete(const RenderRequest& request);
  void finish_inline(const RenderRequest& request);
  void retry(const RenderRequest& request);
  // True when the queue is closed and the worker must stop. May wait, in
  // slices of at most 25 ms, while the result queue is full.
  bool send_valid_with_tokens(RenderedPage page, std::vector<Flag> tokens);
  // Installs the caller's complete wanted list, most urgent first; returns
  // the keys in flight that are no longer wanted.
  std::vector<Key> replace(std::vector<RenderRequest> requests);
  std::optional<RenderedPage> take_next();
  // Puts a time-out result at the front of the results.
  void deliver_first(RenderedPage page);
  void close();

  // Counts for diagnostics and tests.
  std::size_t pending_count();
  std::size_t result_count();
  // How many times waiters on the queue have been woken.
  std::uint64_t notifications() const;

  // Called, outside the queue's lock, each time a result is ready to be
  // collected; none by default.
  void set_waker(std::function<void()> waker);

 private:
  void wake();
  void notify();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> notifications_ = 0;
  State state_;
  std::mutex waker_mutex_;
  std::function<void()> waker_;
};

// The pool's owning handle for collecting results; dropping it closes the
// queue.
class ResultReceiver {
 public:
  explicit ResultReceiver(std::shared_ptr<WorkQueue> queue) : queue_(std::move(queue)) {}
  ResultReceiver(ResultReceiver&&) noexcept = default;
  ResultReceiver& operator=(ResultReceiver&& other) noexcept {
    if (this != &other) {
      if (queue_) queue_->close();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ~ResultReceiver() {
    if (queue_) queue_->close();
  }
  WorkQueue& queue() { return *queue_; }

 private:
  std::shared_ptr<WorkQueue> queue_;
};

}  // namespace quarn_render::raster::work_queue
