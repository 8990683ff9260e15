#pragma once
// Number trees (page labels, the structure parent tree): one strict walk
// for every reader. A node's own /Nums pairs come first, then its /Kids, in
// the order the reader asks for (see `Walk::Order`); a node met twice, a node
// past the depth limit, a walk past its budget or a part that can't be read
// ends the walk with a fault, so a damaged tree is never read as a shorter
// one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/source.hpp"

namespace quarn_model::number_tree {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The deepest level below the root that is still read (the root is level 0).
inline constexpr std::uint32_t kMaxDepth = 32;
// Units one walk may spend: one a node, one a kid, one a pair (a trailing
// lone key counts as a pair).
inline constexpr std::size_t kBudget = 200'000;

struct Fault {
  enum class Kind : std::uint8_t {
    TooDeep,         // a node lies deeper than the limit
    Repeated,        // a node is met again (a cycle, or one node under two parents)
    TooManyEntries,  // the budget ran out
    Unreadable,      // a node, or its /Nums or /Kids, could not be reached
  };
  Kind kind = Kind::Unreadable;
  std::optional<ObjRef> object;  // the reference concerned, when there was one
  std::string reason;            // Unreadable: the source's reason

  // "the number tree is too deep", "... repeats a node or contains a cycle",
  // "... has too many entries", or the reason.
  std::string message() const;
  bool operator==(const Fault&) const = default;
};

// Called with each pair as written (not resolved), while its node is held;
// answers false to end the walk (without a fault).
using Visit = std::function<bool(const Object& key, const Object& value)>;

// The state one walk carries; a walk that goes on in a subtree passes its own.
struct Walk {
  enum class Order : std::uint8_t {
    // Each kid entered in document order; a kid that is no dictionary is
    // still charged and marked visited, and reads as nothing.
    Document,
    // A node's kids all reached as the node is read, those that are no
    // dictionary dropped there (neither charged nor marked visited), the
    // rest entered last to first, as a stack that pushes them in order takes
    // them: of two kids that give the same key, the first one's pair comes
    // later.
    LastKidFirst,
  };
  Order order = Order::Document;
  std::size_t budget = kBudget;
  std::uint32_t max_depth = kMaxDepth;
  // The nodes entered, by reference.
  std::unordered_set<ObjRef> visited;
};

// Walks the tree (or subtree, at `depth`) whose node `node` stands for.
std::expected<void, Fault> walk(const Source& source, const Object& node, std::uint32_t depth, Walk& state,
                                const Visit& visit);

// The pairs of a tree whose keys are integers, in document order, values as
// written; pairs with another kind of key are passed over.
std::expected<std::vector<std::pair<std::int64_t, Object>>, Fault> entries(const Document& document,
                                                                           const Object& root);

}  // namespace quarn_model::number_tree
