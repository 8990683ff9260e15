/*
 * Reads and edits a tree of named data nodes by path, where each step picks the nth child of a
 * name, counted from 0 among its namesakes. Reads go through resolve and stop at a missing step,
 * while ensure creates what is missing. apply carries out one edit: setting and growing use
 * ensure, removing uses resolve and so creates nothing.
 */
#include "quarn_xfa/data/data_node.hpp"

#include <algorithm>

#include "text.hpp"

namespace quarn_xfa::data {
namespace {

template <typename Children>
auto* nth_named(Children& children, std::string_view name, std::uint32_t index) {
  std::uint32_t seen = 0;
  for (auto& c : children) {
    if (c.name != name) continue;
    if (seen == index) return &c;
    ++seen;
  }
  return static_cast<decltype(&children.front())>(nullptr);
}

template <typename Node>
Node* resolve(Node* node, const DataPath& path) {
  for (const DataStep& step : path) {
    node = nth_named(node->children, step.name, step.index);
    if (!node) return nullptr;
  }
  return node;
}

constexpr std::size_t kMaxListValues = 1000;

}  // namespace

std::size_t DataNode::count(const DataPath& path, std::string_view name) const {
  const DataNode* node = resolve(this, path);
  if (!node) return 0;
  return static_cast<std::size_t>(
      std::ranges::count_if(node->children, [&](const DataNode& c) { return c.name == name; }));
}

std::optional<std::string_view> DataNode::text_at(const DataPath& path) const {
  const DataNode* node = resolve(this, path);
  if (!node) return std::nullopt;
  return std::string_view(node->value);
}

std::optional<std::string> DataNode::value_at(const DataPath& path) const {
  const DataNode* node = resolve(this, path);
  if (!node) return std::nullopt;
  // A node whose children are all named "value" reads as a list, one trimmed text per line. Empty
  // items are dropped and don't count towards the limit.
  const bool list = !node->children.empty() &&
                    std::ranges::all_of(node->children, [](const DataNode& c) { return c.name == "value"; });
  if (!list) return node->value;
  std::string joined;
  std::size_t taken = 0;
  for (const DataNode& c : node->children) {
    const std::string_view item = text::trim(c.value);
    if (item.empty()) continue;
    if (taken == kMaxListValues) break;
    if (taken > 0) joined += '\n';
    joined += item;
    ++taken;
  }
  return joined;
}

DataNode* DataNode::ensure(const DataPath& path) {
  DataNode* node = this;
  for (const DataStep& step : path) {
    if (step.index > kMaxDataIndex) return nullptr;
    const std::size_t have = node->count({}, step.name);
    // With one child of the name and index 2, i takes 1 and 2 and adds two. Nodes made here stay
    // even when a later step is refused.
    for (std::size_t i = have; i <= step.index; ++i) node->children.push_back(DataNode{step.name, {}, {}});
    node = nth_named(node->children, step.name, step.index);
  }
  return node;
}

void DataNode::apply(const DataOp& op) {
  if (const auto* set = std::get_if<op::SetValue>(&op)) {
    if (DataNode* node = ensure(set->path); node && node->children.empty()) node->value = set->value;
  } else if (const auto* grow = std::get_if<op::EnsureInstances>(&op)) {
    if (grow->count == 0) return;
    DataPath path = grow->path;
    // A count of 3 asks for index 2. Zero has returned above, so the subtraction can't wrap, and
    // the cap keeps ensure from refusing this step.
    path.push_back(DataStep{grow->name, std::min(grow->count - 1, kMaxDataIndex)});
    ensure(path);
  } else if (const auto* remove = std::get_if<op::RemoveInstance>(&op)) {
    if (remove->path.empty()) return;
    const DataPath parent_path(remove->path.begin(), remove->path.end() - 1);
    DataNode* parent = resolve(this, parent_path);
    if (!parent) return;
    const DataStep& last = remove->path.back();
    const DataNode* target = nth_named(parent->children, last.name, last.index);
    if (!target) return;
    // Later children of the same name move down one index.
    parent->children.erase(parent->children.begin() + (target - parent->children.data()));
  }
}

}  // namespace quarn_xfa::data
