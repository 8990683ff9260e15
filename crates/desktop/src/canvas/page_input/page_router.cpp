/*
 * Picks which of several overlapping hits a press belongs to, and remembers that choice for the
 * gesture. A hit competes only if its priority counts for the current tool; both forms of top
 * share the same search and differ in copying or moving the result. GestureOwner expects
 * frame_start first, then decide with the winner, after which owner_on and press_free read the
 * stored outcome.
 */
#include "quarn_desktop/canvas/page_router.hpp"

namespace quarn_desktop::canvas::page_router {

namespace {

// The position of the winner in the list, if any.
std::optional<std::size_t> winner(std::span<const Hit> hits, const state::QuickTool& tool) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!counts(hits[i].priority, tool)) continue;
    // ">=": among equal priorities the later hit wins.
    if (!best || hits[i].priority >= hits[*best].priority) best = i;
  }
  return best;
}

}  // namespace

bool counts(std::uint8_t priority, const state::QuickTool& tool) {
  const bool select = std::holds_alternative<state::tool::Select>(tool);
  switch (priority) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return true;
    case 2: return select || std::holds_alternative<state::tool::Link>(tool);
    // Priority 3 and anything above 8 count only with the Select tool.
    default: return select;
  }
}

std::optional<Hit> top(std::span<const Hit> hits, const state::QuickTool& tool) {
  const auto i = winner(hits, tool);
  if (!i) return std::nullopt;
  return hits[*i];
}

std::optional<Hit> top(std::vector<Hit>&& hits, const state::QuickTool& tool) {
  const auto i = winner(hits, tool);
  if (!i) return std::nullopt;
  return std::move(hits[*i]);
}

void GestureOwner::frame_start(bool press, bool release, bool any_down) {
  if (press) {
    state = State::Undecided;
    owner.reset();
    pass_through = kNoHit;
  } else if (!release && !any_down) {
    // The frame with the release takes neither branch, so the decision can still be read then and
    // is dropped on the next idle frame.
    state = State::None;
    owner.reset();
    pass_through = kNoHit;
  }
}

void GestureOwner::decide(std::size_t on, const std::optional<Hit>& winner) {
  // Only the first call after a press takes effect, so a page asked later cannot replace the
  // owner.
  if (state != State::Undecided) return;
  state = State::Decided;
  page = on;
  if (winner) {
    owner = winner->owner;
    pass_through = winner->pass_through ? 1 : 0;
  } else {
    owner.reset();
    pass_through = kNoHit;
  }
}

std::optional<Owner> GestureOwner::owner_on(std::size_t on) const {
  if (state != State::Decided || page != on || pass_through == kNoHit) return std::nullopt;
  return owner;
}

bool GestureOwner::press_free() const {
  return state != State::Decided || pass_through != 0;
}

}  // namespace quarn_desktop::canvas::page_router
