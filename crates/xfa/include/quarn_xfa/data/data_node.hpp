#pragma once
// One element of a form's data, owned as a tree: its local name, the
// character data of a leaf, and its element children in document order.

#include <string>
#include <vector>

namespace quarn_xfa::data {

struct DataNode {
  std::string name;   // local name; prefix and namespace dropped
  std::string value;  // a leaf's character data; empty when it has children
  std::vector<DataNode> children;
  bool operator==(const DataNode&) const = default;
};

}  // namespace quarn_xfa::data
