#pragma once
// Save as PDF/A: the mechanical repairs that bring a document towards
// PDF/A-2b or 3b, made in place on the caller's copy, followed by a fresh
// verification. What needs more than mechanics (fonts to embed, device
// CMYK without a CMYK intent, missing appearances) stays among the issues.

#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_preflight/level.hpp"
#include "quarn_preflight/verify.hpp"

namespace quarn_preflight {

struct Report {
  std::vector<std::string> changes;  // one line per change, in the order made
  std::vector<Issue> issues;         // what verification still finds
};

// On an error the document may be half changed: callers work on a copy.
std::expected<Report, quarn_cos::CosError> convert(quarn_cos::document::Document& document, Level level);

}  // namespace quarn_preflight
