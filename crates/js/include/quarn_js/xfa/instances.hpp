#pragma once
// The tree operations behind adding and removing instances of repeated
// subforms in the XFA host's node list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_js/xfa/host.hpp"

namespace quarn_js::xfa::instances {

// One SOM step: "parent.name[index]", "name[index]" under an empty parent,
// and the parent unchanged for an empty name or one beginning with "#"
// (unnamed nodes and "#subformSet"-like nodes add no step).
std::string child_som(std::string_view parent, std::string_view name, std::uint64_t index);

// Appends a copy of node `source` under `parent` (the copy is not linked into
// the parent's children: the caller places it): name, kind, flags, presence,
// access, occurrence limits and instance index kept; value, formatted value
// and SOM path empty. Children are copied recursively, skipping removed ones
// and repeated instances after the first, so a copy holds one instance of
// each repeated object. None when the depth is above 64, the list holds
// 200,000 nodes or `source` is not in the list; a copy cut short by a limit
// keeps what was copied.
std::optional<std::size_t> clone_subtree(std::vector<host::HNode>& nodes, std::size_t source,
                                         std::size_t parent, std::uint32_t depth);

// Recomputes the SOM paths of `index` and its descendants from the parent's
// path, the names and the instance indexes, down to depth 64.
void renumber(std::vector<host::HNode>& nodes, std::size_t index, std::uint32_t depth);

}  // namespace quarn_js::xfa::instances
