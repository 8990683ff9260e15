#pragma once
// Walks over the XFA host's node list that scripts of both languages share.
// Removed instances and indexes outside the list are absent everywhere.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_js/xfa/host.hpp"

namespace quarn_js::xfa::nodes {

// The live children of `parent` named `name` (byte for byte), in child
// order; empty when `parent` is not in the list.
std::vector<std::size_t> instances(const std::vector<host::HNode>& nodes, std::size_t parent,
                                   std::string_view name);

// The live nodes named `name` that are children of `parent` in SOM terms: its
// children, and through each child that adds no step to SOM expressions (an
// unnamed container, or one named like "#subform") that child's own, depth
// first in child order, at most 65 levels below `parent`. So a field inside
// an unnamed subform is found by the expression it reports as its own.
std::vector<std::size_t> named_through(const std::vector<host::HNode>& nodes, std::size_t parent,
                                       std::string_view name);

// The nearest live descendants of `start` named `name`, depth first in child
// order: a match is collected and not searched further; at most 65 levels
// below the start.
std::vector<std::size_t> descendants_named(const std::vector<host::HNode>& nodes, std::size_t start,
                                           std::string_view name);

// The first of `instances`, or none.
std::optional<std::size_t> child_named(const std::vector<host::HNode>& nodes, std::size_t parent,
                                       std::string_view name);

// The nodes a SOM expression designates from node `from`, in order and
// without repeats; empty when it designates nothing. Never fails.
//
// "$form", "xfa.form", "$record", "xfa.datasets.data" and "xfa.record" start
// at the form root (data references resolve against the form objects), "$"
// and "this" at `from`; otherwise the whole text is a list of steps from
// `from`. A step is "name", "name[n]", "name[*]", "..name" (nearest
// descendants) or "parent". Only the first step searches upwards: a name
// missing among `from`'s children (`named_through`) is looked for among the children of the
// nearest ancestor that has it, so siblings and their kin are found. At most
// 64 steps are read; the rest of a longer expression is ignored.
std::vector<std::size_t> resolve_som(const std::vector<host::HNode>& nodes, std::size_t from,
                                     std::string_view expression);

// The number a numeric node's value text reads as: the trimmed text when it
// is a plain finite decimal number ("0", "0.5", "-07", "1e3"); none for a
// text a person would keep as written ("007", "+5") or that is no number.
std::optional<double> numeric_value(std::string_view text);

// Properties of form objects that scripts may name but the model does not
// keep (fonts, borders, captions, margins, geometry and the like): they read
// as objects that take every assignment without effect.
bool is_unmodelled(std::string_view key);

// The presence and access texts a script may set, compared exactly.
bool is_presence(std::string_view text);
bool is_access(std::string_view text);

}  // namespace quarn_js::xfa::nodes
