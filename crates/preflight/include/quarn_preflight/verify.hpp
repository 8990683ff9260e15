#pragma once
// Checks a document against a fixed selection of ISO 19005 rules for
// PDF/A-2b or PDF/A-3b. Each finding names its clause, says what is wrong,
// where, and whether Save as PDF/A repairs it. The checks claim nothing
// beyond themselves, and the document is only read.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_preflight/level.hpp"

namespace quarn_preflight {

struct Issue {
  std::string_view clause;
  // English, with at most one "{}" for `detail`; doubles as the key the UI
  // translates.
  std::string_view template_text;
  std::optional<std::string> detail;
  std::string message;
  std::optional<std::size_t> page;  // 0-based; none for the whole document
  bool fixable = false;

  // The message in the language `translate` gives.
  std::string said(const std::function<std::string(std::string_view)>& translate) const;
  bool operator==(const Issue&) const = default;
};

// Never fails: whatever cannot be read counts as absent, as each rule says.
std::vector<Issue> verify(const quarn_cos::document::Document& document, Level level);

}  // namespace quarn_preflight
