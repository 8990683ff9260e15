#pragma once
// The structure pass of the checker: one depth-first walk of the tag tree
// with explicit stacks, deciding the alternate-text, table, list and heading
// rules. Malformed structure is skipped, never reported as an error.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn_a11y/rules.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page.hpp"

namespace quarn_a11y::structure {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;

// Kept findings (at most 200, in walk order) and the count of all findings.
using RuleFindings = std::pair<std::vector<Finding>, std::uint64_t>;

inline constexpr std::size_t kKeptPerRule = 200;
inline constexpr std::uint64_t kMaxDepth = 256;

// The catalog's StructTreeRoot (a copy), when the trailer's /Root leads to one.
std::optional<Dict> struct_root(const Document& doc);

// Runs the pass for the structure rules (FiguresAltText to HeadingNesting)
// that are in `rules`; every such rule has an entry, empty without a tree.
std::map<Rule, RuleFindings> run(const Document& doc, const std::vector<quarn_model::Page>& pages,
                                 const std::set<Rule>& rules);

// Whether the rule is one the structure pass decides.
bool is_structure_rule(Rule rule);

}  // namespace quarn_a11y::structure
