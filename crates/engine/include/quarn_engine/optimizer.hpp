#pragma once
// Optimising a copy of an open document. The optimiser itself is not part
// of this build: a job is still refused for the reasons any rewrite is, and
// running one reports that optimisation is unavailable, so no caller ever
// takes unoptimised bytes for an optimised copy.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_engine::optimizer {

inline constexpr std::string_view kUnavailable = "optimisation is not available in this build";

// What the optimiser is asked to do; its settings are defined with the
// optimiser itself.
struct OptimizeSettings {};

// An optimisation of a copy of one document.
class OptimizeJob {
 public:
  OptimizeJob(quarn_cos::document::Document document, OptimizeSettings settings, std::string text)
      : document_(std::move(document)), settings_(settings), text_(std::move(text)) {}

  // Runs to the end unless `go_on` answers false; the optimised bytes with
  // the report, or the failure's message.
  std::expected<std::pair<doc_state::SharedBytes, doc_state::OptimizeReport>, std::string> work(
      const std::function<bool()>& go_on);

 private:
  quarn_cos::document::Document document_;
  OptimizeSettings settings_;
  std::string text_;
};

}  // namespace quarn_engine::optimizer
