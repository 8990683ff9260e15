#pragma once
// The items of a bookmark (outline) tree in document order: an item, its
// children (/First, then each /Next), then its next sibling. Each item is
// entered once, keyed on the reference it was reached through, so a /Next
// that leads back ends that level; a depth and an item limit stop hostile
// trees. What the walk could not read is reported beside what it read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_model/source.hpp"

namespace quarn_model::outline {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

struct Limits {
  // The deepest level still read (the first level is 0).
  std::uint32_t max_depth = 32;
  std::size_t max_items = 100'000;
  // Reads only items reached through a reference: a /First or /Next written
  // as a direct dictionary ends its level, for callers that can store back
  // only items held in objects of their own.
  bool references_only = false;
};

// A part of the tree the walk did not read: the items at and below it (for
// the item limit, every item after it) are missing. Damage that reads as
// nothing there (an item that is not a dictionary, an item met again) ends
// its level and is not a gap.
struct Gap {
  enum class Kind : std::uint8_t {
    // An item could not be read.
    Unreadable,
    // An item's children lie deeper than the depth limit.
    TooDeep,
    // The walk stopped at the item limit.
    TooManyItems,
  };
  Kind kind = Kind::Unreadable;
  std::optional<ObjRef> object;
  // Why, for Unreadable.
  std::string reason;

  std::string message() const;
  bool operator==(const Gap&) const = default;
};

struct Item {
  // The item's dictionary, valid during the visit.
  const Dict* dict = nullptr;
  // The reference it was reached through; none for a direct item.
  std::optional<ObjRef> id;
  // 0 for the items of the first level.
  std::uint32_t depth = 0;
};

// Called with each item in document order; answers false to end the walk.
using Visit = std::function<bool(const Item&)>;

struct Walk {
  std::vector<Gap> gaps;
  bool complete() const { return gaps.empty(); }
};

// Walks the items from `first` (the outline root's /First entry) on.
Walk walk(const Source& source, const Object& first, const Visit& visit, Limits limits = {});
Walk walk(const Source& source, const Object&& first, const Visit& visit, Limits limits = {}) = delete;

}  // namespace quarn_model::outline
