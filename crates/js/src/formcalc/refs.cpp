// Form access from FormCalc: names that are not variables, properties,
// indexes, descendants, methods and assignments to references. Only
// variables are served so far; everything that would reach a form node is
// refused plainly, so a script never mistakes a missing lookup for an empty
// value.
#include "quarn_js/formcalc/interp.hpp"

namespace quarn_js::formcalc {

using value::Val;

namespace {

std::unexpected<std::string> unavailable(std::string what) {
  return std::unexpected<std::string>(std::move(what) + " is not available in this build");
}

}  // namespace

Res<Val> Interp::ident(const std::string& name) {
  if (auto v = lookup(name)) return std::move(*v);
  return unavailable("looking up the form name " + name);
}

Res<Val> Interp::member(const Val&, std::string_view name) {
  return unavailable("reading the property " + std::string(name));
}

Res<Val> Interp::index(const ast::Expr::Index&) {
  return unavailable("indexing form references");
}

Res<Val> Interp::descendant(const ast::Expr::Descendant& e) {
  return unavailable("searching the form for " + e.name);
}

Res<Val> Interp::call_method(const ast::Expr::Member& callee, std::span<const ast::Expr>) {
  return unavailable("calling the method " + callee.name);
}

Res<void> Interp::assign_to(const Val&, std::string_view property, const Val&) {
  return unavailable("setting the property " + std::string(property));
}

}  // namespace quarn_js::formcalc
