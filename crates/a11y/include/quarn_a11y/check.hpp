#pragma once
// The single entry of the accessibility checker.

#include <optional>

#include "quarn_a11y/rules.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_a11y {

// Checks the document against the enabled rules: one result per rule, in
// rule order. Reads only; never fails (defects become findings or statuses).
Report check(const quarn_cos::document::Document& doc, const Options& options);

// As above for a caller that may have no document: none then.
std::optional<Report> check(const quarn_cos::document::Document* doc, const Options& options);

}  // namespace quarn_a11y
