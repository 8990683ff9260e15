// The dispatch of FormCalc's built-in functions and the arithmetic, logical
// and miscellaneous families. Calls are looked up by their ASCII-lowercased
// name; the script's own functions were tried first by the interpreter.
#include "builtins.hpp"

#include <cmath>
#include <limits>

#include "quarn_js/formcalc/parser.hpp"
#include "quarn_js/xfa/host.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_js::formcalc {

using value::Val;

namespace builtins {

std::uint64_t count_of(double x, std::uint64_t most) {
  // The range tests come before the cast because converting a NaN, negative or too large double to
  // an unsigned integer is undefined. With most = 12, 2.9 gives 2 and 40 gives 12.
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= static_cast<double>(most)) return most;
  return static_cast<std::uint64_t>(x);
}

namespace {

// Evaluates the arguments from index from onward into one flat list; starting past the last
// argument gives an empty list, not an error.
Res<std::vector<Val>> resolved_list(Interp& in, Args args, std::size_t from) {
  if (from >= args.size()) return std::vector<Val>{};
  return in.arg_values_keeping(args.subspan(from), false);
}

// --- Arithmetic ----------------------------------------------------------

template <double (*F)(double)>
Res<Val> unary_math(Interp& in, Args a) {
  // F is a template argument, so each instantiation is a plain function whose address fits the
  // Entry table. The _of wrappers below exist because the std functions are overloaded and F needs
  // one exact signature.
  auto x = in.arg_num(a, 0);
  if (!x) return fail(std::move(x.error()));
  return Val::num(F(*x));
}

double abs_of(double x) {
  return std::fabs(x);
}
double ceil_of(double x) {
  return std::ceil(x);
}
double floor_of(double x) {
  return std::floor(x);
}

Res<Val> fn_avg(Interp& in, Args a) {
  auto list = resolved_list(in, a, 0);
  if (!list) return fail(std::move(list.error()));
  // An average of nothing would be 0 / 0, so it gives a default Val, whereas fn_sum gives 0 for
  // the same input.
  if (list->empty()) return Val();
  double sum = 0;
  for (const Val& v : *list) sum += in.to_num(v);
  return Val::num(sum / static_cast<double>(list->size()));
}

Res<Val> fn_sum(Interp& in, Args a) {
  auto list = resolved_list(in, a, 0);
  if (!list) return fail(std::move(list.error()));
  double sum = 0;
  for (const Val& v : *list) sum += in.to_num(v);
  return Val::num(sum);
}

// Shared body of max and min. An empty list gives a default Val, and NaN entries are ignored as
// long as one entry is a number.
template <bool Largest>
Res<Val> extreme(Interp& in, Args a) {
  auto list = resolved_list(in, a, 0);
  if (!list) return fail(std::move(list.error()));
  if (list->empty()) return Val();
  double best = in.to_num(list->front());
  for (std::size_t i = 1; i < list->size(); ++i) {
    const double x = in.to_num((*list)[i]);
    if (std::isnan(x)) continue;
    // A NaN first entry would lose every comparison, so the first real number replaces it: for
    // NaN, 3, 5 the largest goes from NaN to 3 to 5.
    if (std::isnan(best) || (Largest ? x > best : x < best)) best = x;
  }
  return Val::num(best);
}

// Passes true where the other list functions pass false, and inspects node and list entries itself
// instead of converting them to numbers.
Res<Val> fn_count(Interp& in, Args a) {
  auto list = in.arg_values_keeping(a, true);
  if (!list) return fail(std::move(list.error()));
  const auto& nodes = in.host().nodes;
  double count = 0;
  for (const Val& v : *list) {
    if (const auto* n = v.get<value::Node>()) {
      // A node value is only an index into the host's table, so it is checked against the size and
      // the removed flag before use.
      if (n->index >= nodes.size() || nodes[n->index].removed) continue;
      const auto& node = nodes[n->index];
      const bool valued =
          node.kind == xfa::model::NodeKind::Field || node.kind == xfa::model::NodeKind::ExclGroup;
      // Fields and exclusion groups count only when filled; nodes of other kinds count by merely
      // existing.
      if (valued && node.value.empty()) continue;
    } else if (const auto* l = v.get<value::List>()) {
      if (l->items.empty()) continue;
    }
    ++count;
  }
  return Val::num(count);
}

Res<Val> fn_mod(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  auto d = in.arg_num(a, 1);
  if (!d) return fail(std::move(d.error()));
  // Tested after both arguments are evaluated, so an error in either one is reported first.
  if (*d == 0) return fail("division by zero");
  // Truncating the quotient gives the result the sign of the dividend: for -7 and 3 the quotient
  // becomes -2, and -7 + 6 is -1.
  return Val::num(*n - std::trunc(*n / *d) * *d);
}

// Rounds halves away from zero, to a whole number when no places are given. For 3.14159 and 2
// places, f is 100, 314.159 rounds to 314, and the result is 3.14.
Res<Val> fn_round(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  double places = 0;
  if (a.size() >= 2) {
    auto p = in.arg_num(a, 1);
    if (!p) return fail(std::move(p.error()));
    // Places end up as a whole number from 0 to 12; negative or NaN places mean 0.
    places = static_cast<double>(count_of(*p, 12));
  }
  const double f = std::pow(10.0, places);
  const double scaled = *n * f;
  // When scaling overflows, or n is itself NaN or infinite, the number is returned unrounded.
  if (!std::isfinite(scaled)) return Val::num(*n);
  return Val::num(std::round(scaled) / f);
}

// --- Logical -----------------------------------------------------------------

Res<Val> fn_choose(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  if (!std::isfinite(*n) || *n < 1) return Val();
  const std::uint64_t k = count_of(*n, std::numeric_limits<std::uint64_t>::max());
  if (k >= a.size()) return Val();
  // Argument 0 is the selector, so the 1-based choice is also the index into a: a selector of 2
  // evaluates a[2], the second alternative. The alternatives not chosen are never evaluated.
  return in.arg(a, static_cast<std::size_t>(k));
}

Res<Val> fn_exists(Interp& in, Args a) {
  if (a.empty()) return Val::num(0);
  auto nodes = in.all_of(a[0]);
  if (!nodes) {
    // Failing to resolve the expression means that it does not exist and gives 0, but a limit
    // error must still stop the script.
    if (is_limit(nodes.error())) return fail(std::move(nodes.error()));
    return Val::num(0);
  }
  return Val::num(nodes->empty() ? 0 : 1);
}

Res<Val> fn_hasvalue(Interp& in, Args a) {
  auto v = in.arg(a, 0);
  if (!v) return v;
  if (in.is_null(*v)) return Val::num(0);
  // Text made only of white space counts as no value, while the number 0 does count as one.
  if (const auto* s = v->get<value::Str>()) return Val::num(value::trim(s->text).empty() ? 0 : 1);
  return Val::num(1);
}

// Returns 1 at the first entry equal to the first argument. All entries are evaluated before the
// first comparison, so an error in a late entry wins over an early match.
Res<Val> fn_oneof(Interp& in, Args a) {
  auto v = in.arg(a, 0);
  if (!v) return v;
  auto list = resolved_list(in, a, 1);
  if (!list) return fail(std::move(list.error()));
  for (const Val& entry : *list) {
    // Charged before comparing, in proportion to both operands, so that long texts in long lists
    // use up the step budget.
    if (auto c = in.charge(in.cost(*v) + in.cost(entry) + 1); !c) return fail(std::move(c.error()));
    auto eq = in.binary("==", Val(*v), Val(entry));
    if (eq && in.truthy(*eq)) return Val::num(1);
  }
  return Val::num(0);
}

// Both bounds are inclusive. All three arguments are evaluated before any comparison, and a
// comparison that fails gives 0 instead of an error.
Res<Val> fn_within(Interp& in, Args a) {
  auto v = in.arg(a, 0);
  if (!v) return v;
  auto lo = in.arg(a, 1);
  if (!lo) return lo;
  auto hi = in.arg(a, 2);
  if (!hi) return hi;
  auto above = in.binary(">=", *v, *lo);
  if (!above || !in.truthy(*above)) return Val::num(0);
  auto below = in.binary("<=", *v, *hi);
  return Val::num(below && in.truthy(*below) ? 1 : 0);
}

// --- Miscellaneous -------------------------------------------------------------

Res<Val> fn_eval(Interp& in, Args a) {
  auto s = in.arg_str(a, 0);
  if (!s) return fail(std::move(s.error()));
  // Parsing is paid for in advance at one step per 16 bytes of source, so a 160-byte script costs
  // 10.
  if (auto c = in.charge(s->size() / 16); !c) return fail(std::move(c.error()));
  auto tree = parser::parse(*s);
  if (!tree) return fail(std::move(tree.error()));
  return in.run_nested(*tree);
}

Res<Val> fn_ref(Interp& in, Args a) {
  if (a.empty()) return Val();
  return in.eval(a[0]);
}

// A unit's short name and how many of it make one inch. The name views a string literal, so a Unit
// may outlive the text it was read from.
struct Unit {
  std::string_view type;
  double per_inch;
};

// The interpreter's unit table gives the factor; the unit's short name
// follows from it (unknown words count as inches).
Unit unit_of(std::string_view word) {
  const double f = Interp::unit_factor(word);
  // These exact comparisons hold only while unit_factor returns the very same constants; a factor
  // that matches none of them is treated as inches.
  if (f == 25.4) return {"mm", f};
  if (f == 2.54) return {"cm", f};
  if (f == 72) return {"pt", f};
  if (f == 6) return {"pc", f};
  return {"in", 1};
}

// The unit word of a measurement: what follows its leading number
// characters (digits, signs and points; not commas or exponents).
std::string_view unit_word(std::string_view text) {
  // The result is a view into text, so the caller must keep that string alive. For "-2.5 cm" the
  // loop stops at the space and the trim leaves "cm".
  std::string_view s = value::trim(text);
  while (!s.empty() &&
         ((s.front() >= '0' && s.front() <= '9') || s.front() == '+' || s.front() == '-' || s.front() == '.'))
    s.remove_prefix(1);
  return value::trim(s);
}

Res<Val> fn_unittype(Interp& in, Args a) {
  auto s = in.arg_str(a, 0);
  if (!s) return fail(std::move(s.error()));
  return Val::str(std::string(unit_of(unit_word(*s)).type));
}

Res<Val> fn_unitvalue(Interp& in, Args a) {
  auto s = in.arg_str(a, 0);
  if (!s) return fail(std::move(s.error()));
  std::string target;
  if (a.size() >= 2) {
    auto t = in.arg_str(a, 1);
    if (!t) return fail(std::move(t.error()));
    target = *t;
  }
  // Text without a readable number converts as 0.
  const double number = value::parse_num(*s).value_or(0);
  const Unit from = unit_of(unit_word(*s));
  // A missing or blank target keeps the measurement's own unit.
  const Unit to = value::trim(target).empty() ? from : unit_of(target);
  // Goes through inches: 2 in to mm is 2 / 1 * 25.4 = 50.8.
  return Val::num(number / from.per_inch * to.per_inch);
}

// Names must be in lower case, since builtin_inner compares them with a lowercased key.
constexpr Entry kEntries[] = {
    {"abs", unary_math<abs_of>},
    {"avg", fn_avg},
    {"ceil", unary_math<ceil_of>},
    {"count", fn_count},
    {"floor", unary_math<floor_of>},
    {"max", extreme<true>},
    {"min", extreme<false>},
    {"mod", fn_mod},
    {"round", fn_round},
    {"sum", fn_sum},
    {"choose", fn_choose},
    {"exists", fn_exists},
    {"hasvalue", fn_hasvalue},
    {"oneof", fn_oneof},
    {"within", fn_within},
    {"eval", fn_eval},
    {"ref", fn_ref},
    {"unittype", fn_unittype},
    {"unitvalue", fn_unitvalue},
};

}  // namespace

std::span<const Entry> arithmetic_and_logic() {
  return kEntries;
}

}  // namespace builtins

Res<Val> Interp::builtin_inner(std::string_view name, std::span<const ast::Expr> args) {
  const std::string key = quarn_platform::ascii::lower(name);
  // Form scripts never reach the network; the arguments are not evaluated.
  if (key == "get" || key == "post" || key == "put")
    return builtins::fail(std::string(name) + ": network access is not available to form scripts");
  // The families are searched in this order and the first match wins, so a name repeated in a
  // later table would never be reached.
  for (auto family :
       {builtins::arithmetic_and_logic(), builtins::text_functions(), builtins::dates_and_money()})
    for (const builtins::Entry& e : family)
      if (e.name == key) return e.fn(*this, args);
  return builtins::fail("unknown function " + std::string(name));
}

}  // namespace quarn_js::formcalc
