// The built-in functions of FormCalc. None is served yet: every name is
// unknown, which ends the run with a plain message rather than a guessed
// result.
#include "quarn_js/formcalc/interp.hpp"

namespace quarn_js::formcalc {

Res<value::Val> Interp::builtin_inner(std::string_view name, std::span<const ast::Expr>) {
  return std::unexpected<std::string>("unknown function " + std::string(name));
}

}  // namespace quarn_js::formcalc
