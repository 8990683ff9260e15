#pragma once
// One element of a form's data, owned as a tree: its local name, the
// character data of a leaf, and its element children in document order.
// Nodes are addressed by data paths whose steps count same-named siblings,
// and scripts change the tree through three kinds of operation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn_xfa::data {

// Selects the (index+1)-th child named `name`, whatever children of other
// names lie before or between them.
struct DataStep {
  std::string name;
  std::uint32_t index = 0;
  bool operator==(const DataStep&) const = default;
};

// An empty path addresses the node it is applied to.
using DataPath = std::vector<DataStep>;

// Above this a step's index creates no nodes.
inline constexpr std::uint32_t kMaxDataIndex = 9999;

namespace op {
// Gives the node at `path` this value, creating missing nodes.
struct SetValue {
  DataPath path;
  std::string value;
  bool operator==(const SetValue&) const = default;
};
// Makes the node at `path` hold at least `count` children named `name`.
struct EnsureInstances {
  DataPath path;
  std::string name;
  std::uint32_t count = 0;
  bool operator==(const EnsureInstances&) const = default;
};
// Removes the node at `path`.
struct RemoveInstance {
  DataPath path;
  bool operator==(const RemoveInstance&) const = default;
};
}  // namespace op

// One change a script makes to the data.
using DataOp = std::variant<op::SetValue, op::EnsureInstances, op::RemoveInstance>;

struct DataNode {
  std::string name;   // local name; prefix and namespace dropped
  std::string value;  // a leaf's character data; empty when it has children
  std::vector<DataNode> children;
  bool operator==(const DataNode&) const = default;

  // Children named `name` under the node at `path`; 0 when it does not resolve.
  std::size_t count(const DataPath& path, std::string_view name) const;
  // The value of the node at `path`, borrowed from the tree.
  std::optional<std::string_view> text_at(const DataPath& path) const;
  // What a field bound to `path` shows: the node's value, or for a node whose
  // children are all named "value" (a multiple choice) their trimmed,
  // non-empty values joined by line feeds (at most 1000 of them).
  std::optional<std::string> value_at(const DataPath& path) const;
  // The node at `path`, missing nodes appended at the end of each children
  // list; null when a step's index is above kMaxDataIndex.
  DataNode* ensure(const DataPath& path);
  // Carries out `op`; an operation that cannot be carried out changes nothing.
  void apply(const DataOp& op);
};

}  // namespace quarn_xfa::data
