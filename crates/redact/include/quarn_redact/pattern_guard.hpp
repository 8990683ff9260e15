#pragma once
// The tiling-pattern guard: a page whose tiling patterns could still show
// what lay under a mark is refused, since a pattern cell's content is not
// drawn in one place the walk can cut.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact::pattern_guard {

// `pages` counted from 0; `tree_scan` also inspects resources inherited
// through the page tree.
std::expected<void, RedactError> check(const quarn_cos::document::Document& document,
                                       const std::vector<std::size_t>& pages, bool tree_scan);
// The pruned patterns must be unreachable from the trailer; `page` (from 1)
// names the refusal.
std::expected<void, RedactError> check_pruned_unreachable(const quarn_cos::document::Document& document,
                                                          std::span<const quarn_cos::object::ObjRef> pruned,
                                                          std::size_t page);

}  // namespace quarn_redact::pattern_guard
