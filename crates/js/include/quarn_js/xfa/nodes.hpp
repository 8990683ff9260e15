#pragma once
// Walks over the XFA host's node list that scripts of both languages share.
// Removed instances and indexes outside the list are absent everywhere.

#include <cstddef>
#include <string_view>
#include <vector>

#include "quarn_js/xfa/host.hpp"

namespace quarn_js::xfa::nodes {

// The live children of `parent` named `name` (byte for byte), in child
// order; empty when `parent` is not in the list.
std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t parent,
                                   std::string_view name);

// The nearest live descendants of `start` named `name`, depth first in child
// order: a match is collected and not searched further; at most 65 levels
// below the start.
std::vector<std::size_t> descendants_named(const std::vector<host::HNode>& nodes, std::size_t start,
                                           std::string_view name);

}  // namespace quarn_js::xfa::nodes
