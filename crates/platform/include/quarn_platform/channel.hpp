#pragma once
// A multi-producer queue with a non-blocking receive: workers send results,
// the UI thread polls with try_recv once a frame. The channel closes when
// every sender is gone or when either side calls close(); a bounded channel
// makes send() wait while it is full.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quarn_platform::channel {

namespace detail {
template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 0;
  bool closed = false;
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues a value; false when the channel is closed (the value is dropped).
  bool send(T value) {
    std::unique_lock lock(state_->mutex);
    state_->writable.wait(lock, [&] {
      return state_->closed || state_->capacity == 0 || state_->queue.size() < state_->capacity;
    });
    if (state_->closed) return false;
    state_->queue.push_back(std::move(value));
    state_->readable.notify_one();
    return true;
  }

  // Like send() but never waits: false when closed or full.
  bool try_send(T value) {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    if (state_->capacity != 0 && state_->queue.size() >= state_->capacity) return false;
    state_->queue.push_back(std::move(value));
    state_->readable.notify_one();
    return true;
  }

  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->readable.notify_all();
    state_->writable.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) {
      state_->closed = true;
      state_->readable.notify_all();
      state_->writable.notify_all();
    }
  }
  std::shared_ptr<detail::State<T>> state_;
};

enum class RecvError { Empty, Closed };

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (state_) close();
  }

  // Whether a value is waiting; never waits and takes nothing.
  bool has_value() const {
    std::lock_guard lock(state_->mutex);
    return !state_->queue.empty();
  }

  // Never waits. Values queued before the channel closed are still delivered.
  std::optional<T> try_recv() {
    RecvError ignored;
    return try_recv(ignored);
  }
  std::optional<T> try_recv(RecvError& why) {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) {
      why = state_->closed ? RecvError::Closed : RecvError::Empty;
      return std::nullopt;
    }
    return pop_locked();
  }

  // Waits for a value; none once the channel is closed and drained.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->readable.wait(lock, [&] { return state_->closed || !state_->queue.empty(); });
    if (state_->queue.empty()) return std::nullopt;
    return pop_locked();
  }

  template <typename Rep, typename Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    state_->readable.wait_for(lock, timeout,
                              [&] { return state_->closed || !state_->queue.empty(); });
    if (state_->queue.empty()) return std::nullopt;
    return pop_locked();
  }

  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->readable.notify_all();
    state_->writable.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed && state_->queue.empty();
  }

 private:
  T pop_locked() {
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    state_->writable.notify_one();
    return value;
  }
  std::shared_ptr<detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto state = std::make_shared<detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// A channel that holds at most `capacity` values (at least one).
template <typename T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto state = std::make_shared<detail::State<T>>();
  state->capacity = capacity == 0 ? 1 : capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quarn_platform::channel
