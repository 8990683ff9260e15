/*
 * Walks a bookmark outline without recursion, using a stack with one entry per level, and reports
 * each item to a visitor before its children and its next sibling. Items that can't be read and
 * limits that are hit become gaps in the result.
 */
#include "quarn_model/outline.hpp"

#include <fmt/format.h>

namespace quarn_model::outline {

std::string Gap::message() const {
  const std::string where = object ? fmt::format("object {} {}", object->num, object->generation) : "an item";
  switch (kind) {
    case Kind::Unreadable:
      return fmt::format("a bookmark could not be read ({}: {})", where, reason);
    case Kind::TooDeep:
      return fmt::format("bookmarks below {} lie too deep to be read", where);
    case Kind::TooManyItems:
      return fmt::format("the bookmark list has too many items; the walk stopped at {}", where);
  }
  return "a bookmark could not be read";
}

Walk walk(const Source& source, const Object& first, const Visit& visit, Limits limits) {
  Walk out;
  std::unordered_set<ObjRef> visited;
  std::size_t items = 0;
  // Per level: the item to visit next there, held while it is read; the
  // holders of the levels above keep the entries pointed at alive.
  struct Level {
    const Object* next = nullptr;
    Reached held;
  };
  std::vector<Level> levels;
  levels.push_back(Level{&first, {}});
  while (!levels.empty()) {
    const Object* value = levels.back().next;
    if (!value) {
      levels.pop_back();
      continue;
    }
    // Cleared first, so that every `continue` below ends this sibling list and the level is popped
    // on the next round.
    levels.back().next = nullptr;
    const auto ref = value->as_ref();
    if (!ref && limits.references_only) continue;
    if (ref && visited.contains(*ref)) continue;
    auto reached = source.reach(*value);
    if (!reached) {
      out.gaps.push_back(Gap{Gap::Kind::Unreadable, ref, std::move(reached.error())});
      continue;
    }
    if (reached->id) visited.insert(*reached->id);
    const Dict* dict = reached->object->dict_or_stream_dict();
    if (!dict) continue;
    if (items >= limits.max_items) {
      out.gaps.push_back(Gap{Gap::Kind::TooManyItems, reached->id, {}});
      break;
    }
    ++items;
    const auto depth = static_cast<std::uint32_t>(levels.size() - 1);
    if (!visit(Item{dict, reached->id, depth})) break;
    // `dict` stays valid through this holder. The previous item is released here, and `value` may
    // point into it, so `value` mustn't be used afterwards.
    levels.back().held = std::move(*reached);
    levels.back().next = dict->get("Next");
    if (const Object* kids = dict->get("First")) {
      if (depth < limits.max_depth) {
        // Pushed on top, so the children are finished before this level's `next` is taken up.
        levels.push_back(Level{kids, {}});
      } else {
        out.gaps.push_back(Gap{Gap::Kind::TooDeep, levels.back().held.id, {}});
      }
    }
  }
  return out;
}

}  // namespace quarn_model::outline
