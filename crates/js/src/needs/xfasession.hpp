#pragma once
// The FormCalc parser, built with the XFA forms model.

#include <expected>
#include <string>
#include <string_view>

#include "quarn_js/formcalc/ast.hpp"

namespace quarn_js::formcalc::parser {
std::expected<ast::Block, std::string> parse(std::string_view source);
}  // namespace quarn_js::formcalc::parser
