#pragma once
// Name trees (named destinations, embedded files, scripts...) and the named
// destinations a document keeps in its tree or its older /Dests dictionary.
//
// One walk serves every reader: nodes in document order (a node's own
// /Names pairs, then its /Kids in order, depth first) unless a reader asks
// for them level by level (breadth first), each node entered once, keyed on
// the reference it was reached through; a depth and a node-count limit stop
// hostile trees. What the walk could not read is reported beside what it
// read, so "no such name" is never said for "that part could not be read".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/source.hpp"

namespace quarn_model::name_tree {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The deepest level below the root that is still read (the root is level 0).
inline constexpr std::uint32_t kMaxDepth = 32;
// The most nodes one walk enters.
inline constexpr std::size_t kMaxNodes = 1'000'000;

struct Limits {
  std::uint32_t max_depth = kMaxDepth;
  std::size_t max_nodes = kMaxNodes;
};

// A part of the tree the walk could not read: the pairs below it (or, for
// the node limit, after it) are missing. Damage that reads as nothing there
// (a kid that is not a dictionary, a node met again) is not a gap.
struct Gap {
  enum class Kind : std::uint8_t {
    // A node, or its /Names or /Kids array, could not be read.
    Unreadable,
    // A node lies deeper than the depth limit.
    TooDeep,
    // The walk stopped at the node limit.
    TooManyNodes,
  };
  Kind kind = Kind::Unreadable;
  // The reference that could not be read or was not entered, when there was one.
  std::optional<ObjRef> object;
  // Why, for Unreadable.
  std::string reason;

  // The sentence shown where the gap leaves something unread.
  std::string message() const;
  bool operator==(const Gap&) const = default;
};

// The order nodes are entered in: document order (a node's pairs, then each
// kid's subtree in turn), or level by level (every node of a level, its
// pairs then its kids queued, before any node of the level below).
enum class Order : std::uint8_t { Document, BreadthFirst };

// How the walk reaches objects (the shared sources of the page model).
using quarn_model::DocumentSource;
using quarn_model::Reached;
using quarn_model::Source;

// Called with each pair as written (key and value not resolved), while the
// node holding them is held; answers false to end the walk.
using Visit = std::function<bool(const Object& key, const Object& value)>;

struct Walk {
  // Empty when the whole tree was read (or the walk was ended by the visit).
  std::vector<Gap> gaps;
  bool complete() const { return gaps.empty(); }
};

// Walks the tree whose root `root` stands for. `visited` holds the nodes
// already entered, by reference; a walk that must not re-enter nodes another
// walk entered passes the same set.
Walk walk(const Source& source, const Object& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
          Limits limits = {}, Order order = Order::Document);
Walk walk(const Source& source, const Object&& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
          Limits limits = {}, Order order = Order::Document) = delete;
// The same from a root node already reached (and marked in `visited` when
// it was reached through a reference); `root` must outlive the walk.
Walk walk_node(const Source& source, const Dict& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
               Limits limits = {}, Order order = Order::Document);
Walk walk_node(const Source& source, const Dict&& root, std::unordered_set<ObjRef>& visited, const Visit& visit,
               Limits limits = {}, Order order = Order::Document) = delete;

// The pairs of a tree whose keys are strings (as the format requires), in
// the walk's order (document order unless asked), values as written; with
// what could not be read.
struct Entries {
  std::vector<std::pair<std::string, Object>> entries;
  std::vector<Gap> gaps;
  bool complete() const { return gaps.empty(); }
};
Entries entries(const Document& document, const Object& root, Limits limits = {}, Order order = Order::Document);

// The value (resolved) of the pair whose string key is `key`: found by
// descending through the nodes' /Limits, and where that does not lead to it
// (a tree without /Limits, or with wrong ones), the first such pair in
// document order, read by a walk of the whole tree.
struct Found {
  std::optional<Object> value;
  // When the key was not found: what could not be read, where it may lie.
  std::vector<Gap> gaps;
};
Found find(const Document& document, const Object& root, std::string_view key, Limits limits = {});

// The destination a name stands for, resolved: the catalog's /Names /Dests
// tree first, then the older /Dests dictionary. None with no gaps means the
// document does not define the name.
Found named_destination(const Document& document, std::string_view name);

}  // namespace quarn_model::name_tree
