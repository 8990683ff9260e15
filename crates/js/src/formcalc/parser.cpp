#include "quarn_js/formcalc/parser.hpp"

namespace quarn_js::formcalc::parser {
std::expected<ast::Block, std::string> parse(std::string_view) {
  return std::unexpected(std::string("running FormCalc scripts is not available in this build"));
}
}  // namespace quarn_js::formcalc::parser
