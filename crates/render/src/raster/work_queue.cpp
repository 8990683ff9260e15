/*
 * Passes render requests to whoever renders them and finished pages back to a collector, with the
 * state guarded by one mutex. replace() installs the wanted list and rebuilds pending from it,
 * pop() moves a request to in_flight, and a finished, dropped or retried job has its in-flight
 * mark cleared. take_next() hands out the most urgent stored page. The wanted map holds each key's
 * position in the last list, so a lower number is more urgent. State changes that a waiter may
 * depend on end in notify().
 */
#include "quarn_render/raster/work_queue.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace quarn_render::raster::work_queue {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Saturates instead of wrapping: add(kMax - 1, 5) gives kMax, where plain addition would give 3
// and make a huge page look tiny.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

// A null flag counts as true, so an empty token list passes as well.
bool all_true(const std::vector<Flag>& tokens) {
  return std::all_of(tokens.begin(), tokens.end(), [](const Flag& t) { return !t || t->load(); });
}

}  // namespace

// The scale is compared by bit pattern, which keeps equality and hash in step: 0.0 and -0.0 are
// different keys, and a NaN still equals itself.
Key Key::of(const RenderRequest& r) {
  return {r.page, r.kind, r.tile, std::bit_cast<std::uint32_t>(r.scale), r.variant, r.interpreter_flag};
}

std::size_t KeyHash::operator()(const Key& k) const noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  mix(k.page);
  mix(static_cast<std::uint64_t>(k.kind));
  // The leading 1 or 0 records whether tile fields follow, so a request without a tile feeds the
  // hash a different sequence from one with a tile.
  if (k.tile) {
    mix(1);
    mix(k.tile->x);
    mix(k.tile->y);
    mix(k.tile->width);
    mix(k.tile->height);
  } else {
    mix(0);
  }
  mix(k.scale_bits);
  mix(k.variant);
  mix(k.interpreter_flag);
  return static_cast<std::size_t>(h);
}

// Counts capacity rather than size, because reserved memory is held too. A page with capacity for
// 1000 pixels and no text or error comes to 144 + 4000 = 4144.
std::uint64_t size_estimate(const RenderedPage& page) {
  std::uint64_t size = 144;
  size = add(size, mul(4, page.pixels.capacity()));
  if (page.error) size = add(size, page.error->capacity());
  if (page.text) {
    const auto& t = *page.text;
    size = add(size, 72);
    size = add(size, mul(80, t.glyphs.capacity()));
    for (const auto& g : t.glyphs) size = add(size, g.text.capacity());
    size = add(size, mul(4, t.lines.capacity()));
    size = add(size, t.spaces.capacity());
  }
  if (page.plain_text) size = add(size, page.plain_text->capacity());
  return size;
}

// Takes no lock itself, so the caller must hold the queue's mutex. The in-flight mark goes first,
// even when the request is then dropped as closed or unwanted.
void State::retry(const RenderRequest& request) {
  const Key key = Key::of(request);
  in_flight.erase(key);
  if (closed || wanted.empty()) return;
  const auto it = wanted.find(key);
  if (it == wanted.end()) return;
  const std::uint64_t order = it->second;
  for (const auto& p : pending)
    if (Key::of(p) == key) return;
  // A request whose key has left the wanted map ranks as kMax, the least urgent.
  auto order_of = [&](const RenderRequest& r) {
    const auto w = wanted.find(Key::of(r));
    return w == wanted.end() ? kMax : w->second;
  };
  // pending is sorted by descending order (most urgent last): the request
  // goes in front of every request at least as urgent.
  const auto pos = std::partition_point(pending.begin(), pending.end(),
                                        [&](const RenderRequest& r) { return order_of(r) > order; });
  // With pending orders 7, 4, 1, a retried request of order 3 lands between 4 and 1, so pop()
  // returns 1 and then 3.
  pending.insert(pos, request);
}

std::optional<RenderRequest> WorkQueue::pop() {
  std::lock_guard lock(mutex_);
  auto& s = state_;
  // A full result store also stops new work, so rendering pauses until the collector catches up.
  if (s.closed || s.results.size() >= kMaxItems || s.bytes >= kMaxBytes || s.pending.empty()) return std::nullopt;
  RenderRequest r = s.pending.back();
  s.pending.pop_back();
  s.in_flight.insert(Key::of(r));
  return r;
}

// True means the caller should drop the job, and its in-flight mark is already gone. False leaves
// the mark in place because the work goes on.
bool WorkQueue::cancel_obsolete(const RenderRequest& request) {
  std::lock_guard lock(mutex_);
  const Key key = Key::of(request);
  if (!state_.closed && state_.wanted.contains(key)) return false;
  state_.in_flight.erase(key);
  return true;
}

void WorkQueue::finish_inline(const RenderRequest& request) {
  std::lock_guard lock(mutex_);
  state_.in_flight.erase(Key::of(request));
}

void WorkQueue::retry(const RenderRequest& request) {
  {
    std::lock_guard lock(mutex_);
    state_.retry(request);
  }
  notify();
}

// Returns true only when the queue is closed. Stored, unwanted and requeued pages all give false.
bool WorkQueue::send_valid_with_tokens(RenderedPage page, std::vector<Flag> tokens) {
  const std::uint64_t size = size_estimate(page);
  const Key key = Key::of(page.request);
  std::unique_lock lock(mutex_);
  auto& s = state_;
  // Waiting releases the mutex, so closure, the wanted list and the tokens are all checked again
  // on each pass.
  for (;;) {
    if (s.closed) {
      s.in_flight.erase(key);
      return true;
    }
    if (s.wanted.empty() || !s.wanted.contains(key)) {
      s.in_flight.erase(key);
      return false;
    }
    if (!all_true(tokens)) {
      s.retry(page.request);
      lock.unlock();
      notify();
      return false;
    }
    // An empty store accepts a page of any size. Otherwise a page larger than kMaxBytes would wait
    // here without end.
    if (s.results.size() < kMaxItems && (s.results.empty() || add(s.bytes, size) <= kMaxBytes)) {
      s.in_flight.erase(key);
      s.bytes = add(s.bytes, size);
      s.results.push_back(Completed{std::move(page), std::move(tokens), size});
      // The lock is released before the waker runs, since a waker that called back into the queue
      // would deadlock on mutex_.
      lock.unlock();
      notify();
      wake();
      return false;
    }
    // The timeout repeats the checks without a notification, so a token that turns false is
    // noticed after about 25 ms.
    changed_.wait_for(lock, std::chrono::milliseconds(25));
  }
}

// Returns the in-flight keys the new list no longer wants. Their marks stay until the jobs report
// back.
std::vector<Key> WorkQueue::replace(std::vector<RenderRequest> requests) {
  std::vector<Key> abandoned;
  {
    std::lock_guard lock(mutex_);
    auto& s = state_;
    if (s.closed) return abandoned;
    std::unordered_map<Key, std::uint64_t, KeyHash> wanted;
    std::vector<RenderRequest> list;
    for (auto& r : requests) {
      const Key key = Key::of(r);
      // The first of several equal requests wins and numbers stay contiguous: A, B, A gives A = 0
      // and B = 1.
      if (wanted.emplace(key, list.size()).second) list.push_back(std::move(r));
    }
    std::deque<Completed> kept;
    s.bytes = 0;
    for (auto& c : s.results) {
      if (wanted.contains(Key::of(c.page.request)) && all_true(c.tokens)) {
        s.bytes = add(s.bytes, c.size);
        kept.push_back(std::move(c));
      }
    }
    s.results = std::move(kept);
    for (const auto& key : s.in_flight)
      if (!wanted.contains(key)) abandoned.push_back(key);
    std::unordered_set<Key, KeyHash> queued;
    for (const auto& c : s.results) queued.insert(Key::of(c.page.request));
    s.pending.clear();
    // Filled backwards, so a list A, B, C becomes C, B, A and pop() takes A from the back.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const Key key = Key::of(*it);
      if (!s.in_flight.contains(key) && !queued.contains(key)) s.pending.push_back(*it);
    }
    s.wanted = std::move(wanted);
  }
  notify();
  return abandoned;
}

std::optional<RenderedPage> WorkQueue::take_next() {
  std::optional<RenderedPage> out;
  {
    std::lock_guard lock(mutex_);
    auto& s = state_;
    while (!s.results.empty()) {
      std::size_t best = 0;
      std::uint64_t best_order = kMax;
      for (std::size_t i = 0; i < s.results.size(); ++i) {
        const auto w = s.wanted.find(Key::of(s.results[i].page.request));
        const std::uint64_t order = w == s.wanted.end() ? kMax : w->second;
        // The i == 0 case gives best a valid start even when every stored result is unwanted and
        // ranks as kMax.
        if (i == 0 || order < best_order) {
          best = i;
          best_order = order;
        }
      }
      Completed c = std::move(s.results[best]);
      s.results.erase(s.results.begin() + static_cast<std::ptrdiff_t>(best));
      s.bytes = s.bytes > c.size ? s.bytes - c.size : 0;
      const bool wanted = s.wanted.contains(Key::of(c.page.request));
      if (wanted && all_true(c.tokens)) {
        out = std::move(c.page);
        break;
      }
      // A wanted page with a false token is rendered again, while an unwanted one is simply
      // discarded.
      if (wanted) s.retry(c.page.request);
    }
  }
  // Notified even when nothing was found, so a waiter re-checks the state
  // after every collection attempt.
  notify();
  return out;
}

// Puts the page at the front without waiting for room. It evicts from the back until the page fits
// or the store is empty, and evicted pages that are still wanted return to pending.
void WorkQueue::deliver_first(RenderedPage page) {
  {
    std::lock_guard lock(mutex_);
    auto& s = state_;
    const Key key = Key::of(page.request);
    s.in_flight.erase(key);
    if (s.closed || s.wanted.empty() || !s.wanted.contains(key)) return;
    const std::uint64_t size = size_estimate(page);
    while (!s.results.empty() && (s.results.size() >= kMaxItems || add(s.bytes, size) > kMaxBytes)) {
      Completed evicted = std::move(s.results.back());
      s.results.pop_back();
      s.bytes = s.bytes > evicted.size ? s.bytes - evicted.size : 0;
      s.retry(evicted.page.request);
    }
    s.results.push_front(Completed{std::move(page), {}, size});
    s.bytes = add(s.bytes, size);
  }
  notify();
  wake();
}

void WorkQueue::set_waker(std::function<void()> waker) {
  std::lock_guard lock(waker_mutex_);
  waker_ = std::move(waker);
}

void WorkQueue::wake() {
  std::function<void()> waker;
  {
    std::lock_guard lock(waker_mutex_);
    // Copied under the lock and called outside it, so the waker may itself call set_waker().
    waker = waker_;
  }
  if (waker) waker();
}

void WorkQueue::close() {
  {
    std::lock_guard lock(mutex_);
    auto& s = state_;
    // in_flight is left alone here. Jobs still running clear their own marks when they report.
    s.closed = true;
    s.pending.clear();
    s.wanted.clear();
    s.results.clear();
    s.bytes = 0;
  }
  notify();
}

void WorkQueue::notify() {
  notifications_.fetch_add(1, std::memory_order_relaxed);
  changed_.notify_all();
}

std::uint64_t WorkQueue::notifications() const { return notifications_.load(std::memory_order_relaxed); }

std::size_t WorkQueue::pending_count() {
  std::lock_guard lock(mutex_);
  return state_.pending.size();
}

std::size_t WorkQueue::result_count() {
  std::lock_guard lock(mutex_);
  return state_.results.size();
}

}  // namespace quarn_render::raster::work_queue
