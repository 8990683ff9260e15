#pragma once
// Per-thread counters bounding how often object loading follows references
// in stream dictionaries; only the outermost scope on a thread resets them.

#include <cstdint>

namespace quarn_cos::follow {

struct Counters {
  std::uint32_t scopes = 0;
  std::uint32_t followed = 0;
  std::uint32_t refused = 0;
};

// This thread's counters (SCOPES, FOLLOWED, REFUSED).
Counters& counters();

class FollowScope {
 public:
  [[nodiscard]] static FollowScope enter();
  FollowScope(const FollowScope&) = delete;
  FollowScope& operator=(const FollowScope&) = delete;
  FollowScope(FollowScope&& other) noexcept : active_(other.active_) { other.active_ = false; }
  ~FollowScope();

 private:
  FollowScope() = default;
  bool active_ = false;
};

}  // namespace quarn_cos::follow
