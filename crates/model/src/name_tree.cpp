#include "quarn_model/name_tree.hpp"

#include <deque>

#include <fmt/format.h>

#include "quarn_model/read.hpp"

namespace quarn_model::name_tree {

using quarn_cos::object::Array;

std::string Gap::message() const {
  const std::string where = object ? fmt::format("object {} {}", object->num, object->generation) : "a node";
  switch (kind) {
    case Kind::Unreadable:
      return fmt::format("part of a name tree could not be read ({}: {})", where, reason);
    case Kind::TooDeep:
      return fmt::format("part of a name tree lies too deep to be read ({})", where);
    case Kind::TooManyNodes:
      return fmt::format("a name tree has too many nodes; the walk stopped at {}", where);
  }
  return "part of a name tree could not be read";
}

namespace {

class Walker {
 public:
  Walker(const Source& source, std::unordered_set<ObjRef>& visited, const Visit& visit, Limits limits, Order order)
      : source_(source), visited_(visited), visit_(visit), limits_(limits), order_(order) {}

  // Enters the root node, then, breadth first, the kids left waiting.
  void run(const Object& root) {
    if (!enter(root, 0)) return;
    drain();
  }
  void run_node(const Dict& root) {
    if (!node_pairs(root, 0)) return;
    drain();
  }

  // Enters the node `value` stands for at `depth`; false once the walk is over.
  bool enter(const Object& value, std::uint32_t depth) {
    const auto ref = value.as_ref();
    if (depth > limits_.max_depth) {
      walk_.gaps.push_back(Gap{Gap::Kind::TooDeep, ref, {}});
      return true;
    }
    if (ref && visited_.contains(*ref)) return true;
    auto reached = source_.reach(value);
    if (!reached) {
      walk_.gaps.push_back(Gap{Gap::Kind::Unreadable, ref, std::move(reached.error())});
      return true;
    }
    if (reached->id && !visited_.insert(*reached->id).second) return true;
    const Dict* node = reached->object->dict_or_stream_dict();
    if (!node) return true;
    return node_pairs(*node, depth);
  }

  // Reads a node already reached; false once the walk is over.
  bool node_pairs(const Dict& node, std::uint32_t depth) {
    if (++nodes_ > limits_.max_nodes) {
      walk_.gaps.push_back(Gap{Gap::Kind::TooManyNodes, {}, {}});
      return false;
    }
    // The reached arrays are held until the node is done.
    Reached names_held;
    if (const Array* pairs = array_entry(node, "Names", names_held)) {
      for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
        if (!visit_((*pairs)[i], (*pairs)[i + 1])) {
          ended_ = true;
          return false;
        }
      }
    }
    Reached kids_held;
    if (const Array* children = array_entry(node, "Kids", kids_held)) {
      for (const Object& kid : *children) {
        if (order_ == Order::BreadthFirst) {
          waiting_.emplace_back(kid, depth + 1);
        } else if (!enter(kid, depth + 1)) {
          return false;
        }
      }
    }
    return true;
  }

  // The array a node's entry holds, reached into `held`; an entry that can't
  // be read is a gap.
  const Array* array_entry(const Dict& node, std::string_view key, Reached& held) {
    const Object* entry = node.get(key);
    if (!entry) return nullptr;
    auto reached = source_.reach(*entry);
    if (!reached) {
      walk_.gaps.push_back(Gap{Gap::Kind::Unreadable, entry->as_ref(), std::move(reached.error())});
      return nullptr;
    }
    held = std::move(*reached);
    return held.object->as_array();
  }

  // Breadth first: the kids of each level are entered after every node of
  // the level above.
  void drain() {
    while (!waiting_.empty()) {
      auto [kid, depth] = std::move(waiting_.front());
      waiting_.pop_front();
      if (!enter(kid, depth)) return;
    }
  }

  Walk finish() {
    // A visit that ended the walk found what it looked for: what lay unread
    // after it does not matter.
    if (ended_) walk_.gaps.clear();
    return std::move(walk_);
  }

 private:
  const Source& source_;
  std::unordered_set<ObjRef>& visited_;
  const Visit& visit_;
  Limits limits_;
  Order order_;
  // The kids not yet entered, breadth first, with their levels.
  std::deque<std::pair<Object, std::uint32_t>> waiting_;
  std::size_t nodes_ = 0;
  bool ended_ = false;
  Walk walk_;
};

std::optional<std::string> string_key(const Document& document, const Object& key) {
  auto held = document.resolve(key);
  if (const auto* s = held->as_string()) return s->bytes;
  return std::nullopt;
}

// The value under `key` found by descending through the nodes' /Limits:
// at each node its own /Names pairs (sorted, as the format asks) are
// searched by halves, then the kid whose range holds the key is entered.
// None when the key is not met that way, the tree being damaged (no or
// wrong /Limits, unsorted pairs, an unreadable node) as much as the key
// being absent: the caller then walks the whole tree. Bound by the walk's
// depth and node limits, a node met again ending the descent.
std::optional<Object> descend(const Document& document, const Object& root, std::string_view key,
                              Limits limits) {
  DocumentSource source(document);
  std::unordered_set<ObjRef> met;
  std::size_t nodes = 0;
  // The string a pair's key or a /Limits bound holds, compared as bytes.
  auto text = [&](const Object& value, Reached& held) -> const std::string* {
    auto reached = source.reach(value);
    if (!reached) return nullptr;
    held = std::move(*reached);
    const auto* s = held.object->as_string();
    return s ? &s->bytes : nullptr;
  };
  auto array = [&](const Dict& node, std::string_view name, Reached& held) -> const Array* {
    const Object* entry = node.get(name);
    if (!entry) return nullptr;
    auto reached = source.reach(*entry);
    if (!reached) return nullptr;
    held = std::move(*reached);
    return held.object->as_array();
  };
  Reached at;
  {
    auto reached = source.reach(root);
    if (!reached) return std::nullopt;
    at = std::move(*reached);
  }
  for (std::uint32_t depth = 0;; ++depth) {
    if (depth > limits.max_depth || ++nodes > limits.max_nodes) return std::nullopt;
    if (at.id && !met.insert(*at.id).second) return std::nullopt;
    const Dict* node = at.object->dict_or_stream_dict();
    if (!node) return std::nullopt;
    Reached names_held;
    if (const Array* pairs = array(*node, "Names", names_held)) {
      std::size_t lo = 0, hi = pairs->size() / 2;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        Reached held;
        const std::string* k = text((*pairs)[2 * mid], held);
        if (!k) break;
        if (*k == key) return *document.resolve((*pairs)[2 * mid + 1]);
        if (std::string_view(*k) < key)
          lo = mid + 1;
        else
          hi = mid;
      }
    }
    Reached kids_held;
    const Array* kids = array(*node, "Kids", kids_held);
    if (!kids) return std::nullopt;
    std::optional<Reached> next;
    std::size_t lo = 0, hi = kids->size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (++nodes > limits.max_nodes) return std::nullopt;
      auto kid = source.reach((*kids)[mid]);
      if (!kid) return std::nullopt;
      const Dict* kd = kid->object->dict_or_stream_dict();
      Reached range_held;
      const Array* range = kd ? array(*kd, "Limits", range_held) : nullptr;
      if (!range || range->size() != 2) return std::nullopt;
      Reached first_held, last_held;
      const std::string* first = text((*range)[0], first_held);
      const std::string* last = text((*range)[1], last_held);
      if (!first || !last) return std::nullopt;
      if (key < std::string_view(*first)) {
        hi = mid;
      } else if (std::string_view(*last) < key) {
        lo = mid + 1;
      } else {
        next = std::move(*kid);
        break;
      }
    }
    if (!next) return std::nullopt;
    at = std::move(*next);
  }
}

}  // namespace

Walk walk(const Source& source, const Object& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
          Limits limits, Order order) {
  Walker walker(source, visited, visit, limits, order);
  walker.run(root);
  return walker.finish();
}

Walk walk_node(const Source& source, const Dict& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
               Limits limits, Order order) {
  Walker walker(source, visited, visit, limits, order);
  walker.run_node(root);
  return walker.finish();
}

Entries entries(const Document& document, const Object& root, Limits limits, Order order) {
  Entries out;
  DocumentSource source(document);
  std::unordered_set<ObjRef> visited;
  auto walked = walk(
      source, root, visited,
      [&](const Object& key, const Object& value) {
        if (auto bytes = string_key(document, key)) out.entries.emplace_back(std::move(*bytes), value);
        return true;
      },
      limits, order);
  out.gaps = std::move(walked.gaps);
  return out;
}

Found find(const Document& document, const Object& root, std::string_view key, Limits limits) {
  Found out;
  if (auto found = descend(document, root, key, limits)) {
    out.value = std::move(*found);
    return out;
  }
  DocumentSource source(document);
  std::unordered_set<ObjRef> visited;
  auto walked = walk(
      source, root, visited,
      [&](const Object& k, const Object& value) {
        auto bytes = string_key(document, k);
        if (!bytes || *bytes != key) return true;
        out.value = *document.resolve(value);
        return false;
      },
      limits);
  out.gaps = std::move(walked.gaps);
  return out;
}

Found named_destination(const Document& document, std::string_view name) {
  Found out;
  auto root = document.trailer.reference("Root");
  if (!root) return out;
  auto catalog = quarn_model::read(document, Object(*root));
  if (!catalog) {
    out.gaps.push_back(Gap{Gap::Kind::Unreadable, root, catalog.error().message()});
    return out;
  }
  const Dict* cd = (*catalog)->dict_or_stream_dict();
  if (!cd) return out;
  if (const Object* names_entry = cd->get("Names")) {
    auto names = quarn_model::read(document, *names_entry);
    if (!names) {
      out.gaps.push_back(Gap{Gap::Kind::Unreadable, names_entry->as_ref(), names.error().message()});
    } else if (const Dict* nd = (*names)->dict_or_stream_dict()) {
      if (const Object* tree = nd->get("Dests")) {
        out = find(document, *tree, name);
        if (out.value) return out;
      }
    }
  }
  if (const Object* dests_entry = cd->get("Dests")) {
    auto dests = quarn_model::read(document, *dests_entry);
    if (!dests) {
      out.gaps.push_back(Gap{Gap::Kind::Unreadable, dests_entry->as_ref(), dests.error().message()});
    } else if (const Dict* dd = (*dests)->dict_or_stream_dict()) {
      if (const Object* value = dd->get(name)) out.value = *document.resolve(*value);
    }
  }
  return out;
}

}  // namespace quarn_model::name_tree
