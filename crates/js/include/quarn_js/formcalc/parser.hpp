#pragma once
// The FormCalc parser: source text to the syntax tree the evaluator runs.
// It comes with the XFA forms model; until then every source is refused with
// "running FormCalc scripts is not available in this build", so an XFA
// script in FormCalc ends as a failed script, never as one that did nothing.

#include <expected>
#include <string>
#include <string_view>

#include "quarn_js/formcalc/ast.hpp"

namespace quarn_js::formcalc::parser {
std::expected<ast::Block, std::string> parse(std::string_view source);
}  // namespace quarn_js::formcalc::parser
