/*
 * Builds SOM paths and copies subtrees in the flat node vector, for adding and removing repeated
 * instances. clone_subtree leaves its copies without paths; renumber fills them in once the copy
 * has its parent and instance_index.
 */
#include "quarn_js/xfa/instances.hpp"

namespace quarn_js::xfa::instances {

// Parent page[0], name row and index 2 give page[0].row[2]; an empty parent gives row[2].
std::string child_som(std::string_view parent, std::string_view name, std::uint64_t index) {
  if (name.empty() || name.front() == '#') return std::string(parent);
  std::string out;
  if (!parent.empty()) {
    out.append(parent);
    out += '.';
  }
  out.append(name);
  out += '[';
  out += std::to_string(index);
  out += ']';
  return out;
}

// Copies structure and settings but not value, formatted text or path. When a limit is reached
// below the top node, the descendants past it are dropped and the partial copy is still returned.
std::optional<std::size_t> clone_subtree(std::vector<host::HNode>& nodes, std::size_t source,
                                         std::size_t parent, std::uint32_t depth) {
  if (depth > host::kMaxDepth || nodes.size() >= host::kMaxNodes || source >= nodes.size()) {
    return std::nullopt;
  }
  host::HNode copy;
  {
    const host::HNode& from = nodes[source];
    copy.name = from.name;
    copy.kind = from.kind;
    copy.presence = from.presence;
    copy.access = from.access;
    copy.numeric = from.numeric;
    copy.repeatable = from.repeatable;
    copy.occur_max = from.occur_max;
    copy.occur_min = from.occur_min;
    copy.instance_index = from.instance_index;
  }
  copy.parent = parent;
  const std::size_t made = nodes.size();
  nodes.push_back(std::move(copy));  // invalidates references into `nodes`

  // The source's child list is read by index: appending copies may move it.
  for (std::size_t i = 0; i < nodes[source].children.size(); ++i) {
    const std::size_t child = nodes[source].children[i];
    if (child < nodes.size()) {
      const host::HNode& c = nodes[child];
      // A nested repeatable contributes its first instance alone: a source holding item[0] to
      // item[4] yields a copy with item[0].
      if (c.removed || (c.repeatable && c.instance_index != 0)) continue;
    }
    if (const auto sub = clone_subtree(nodes, child, made, depth + 1)) nodes[made].children.push_back(*sub);
  }
  return made;
}

// Works from parent to children, since each path is built on the parent's new one.
void renumber(std::vector<host::HNode>& nodes, std::size_t index, std::uint32_t depth) {
  if (depth > host::kMaxDepth || index >= nodes.size()) return;
  const auto parent = nodes[index].parent;
  std::string som = child_som(parent && *parent < nodes.size() ? std::string_view(nodes[*parent].som)
                                                               : std::string_view(),
                              nodes[index].name, nodes[index].instance_index);
  nodes[index].som = std::move(som);
  for (std::size_t i = 0; i < nodes[index].children.size(); ++i) {
    renumber(nodes, nodes[index].children[i], depth + 1);
  }
}

}  // namespace quarn_js::xfa::instances
