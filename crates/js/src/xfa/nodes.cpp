#include "quarn_js/xfa/nodes.hpp"

namespace quarn_js::xfa::nodes {

namespace {

constexpr std::uint32_t kMaxDescent = 65;

void collect_named(const std::vector<host::HNode>& nodes, std::size_t at, std::string_view name,
                   std::uint32_t level, std::vector<std::size_t>& out) {
  if (level > kMaxDescent) return;
  for (const std::size_t child : nodes[at].children) {
    if (child >= nodes.size() || nodes[child].removed) continue;
    if (nodes[child].name == name) {
      out.push_back(child);
    } else {
      collect_named(nodes, child, name, level + 1, out);
    }
  }
}

}  // namespace

std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t parent,
                                   std::string_view name) {
  std::vector<std::size_t> out;
  if (parent >= nodes.size()) return out;
  for (const std::size_t child : nodes[parent].children) {
    if (child < nodes.size() && !nodes[child].removed && nodes[child].name == name) out.push_back(child);
  }
  return out;
}

std::vector<std::size_t> descendants_named(const std::vector<host::HNode>& nodes, std::size_t start,
                                           std::string_view name) {
  std::vector<std::size_t> out;
  if (start >= nodes.size()) return out;
  collect_named(nodes, start, name, 1, out);
  return out;
}

}  // namespace quarn_js::xfa::nodes
