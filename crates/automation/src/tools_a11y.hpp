#pragma once
// What the accessibility tools share: the checker options read from a call
// and the JSON form of a checker report.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "quarn_a11y/rules.hpp"
#include "quarn_automation/error.hpp"

namespace quarn_automation {
class Automation;
}

namespace quarn_automation::families {

namespace a11y_json {
// "passed", "failed", "manual", "skipped".
std::string_view status_name(quarn_a11y::Status status);
// "document", "page_content", "forms", ...
std::string_view category_id(quarn_a11y::RuleCategory category);
}  // namespace a11y_json

// The rules and pages a call asks the checker for: `all`, `rules`,
// `categories` and `pages`.
std::expected<quarn_a11y::Options, error::ToolError> a11y_options(const Automation& a,
                                                                  const nlohmann::json& args);
// The checker reports every rule, the ones not asked for as skipped; the
// tools answer for the asked ones only.
void keep_selected(quarn_a11y::Report& report, const quarn_a11y::Options& options);
nlohmann::json report_json(const quarn_a11y::Report& report);

namespace a11y_review {
// &, <, >, the double quote and the apostrophe as entities; controls
// HTML refuses left out, bytes that are no UTF-8 as U+FFFD.
std::string html_escape(std::string_view text);
// The review record as one self-contained HTML page.
std::expected<std::string, error::ToolError> review_html(const nlohmann::json& record);
}  // namespace a11y_review

}  // namespace quarn_automation::families
