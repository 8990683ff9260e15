/*
 * Runs a parsed FormCalc script by walking its tree: block runs statements through exec, and exec
 * hands expressions to eval. Errors travel back as the failure side of Res, while break, continue,
 * return and exit travel as a Flow beside the value. Every expression and statement is charged a
 * step, and large values are charged by size before they are copied or read. eval may yield a
 * reference to a document node; eval_value replaces it with the node's present value. Scopes,
 * functions, the nesting depth, the loop budget and the exit flag are shared by the whole run.
 */
#include "quarn_js/formcalc/interp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "quarn_js/clip.hpp"
#include "quarn_js/xfa/host.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_js::formcalc {

using value::Val;

namespace {

// The untyped failure converts to Res of whatever type the calling function returns.
std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

enum class Op { Or, And, Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, Unknown };

// A spelling not listed here gives Unknown, for which binary returns 0 instead of failing.
Op op_of(std::string_view t) {
  if (t.size() == 1) {
    switch (t[0]) {
      case '|':
        return Op::Or;
      case '&':
        return Op::And;
      case '<':
        return Op::Lt;
      case '>':
        return Op::Gt;
      case '+':
        return Op::Add;
      case '-':
        return Op::Sub;
      case '*':
        return Op::Mul;
      case '/':
        return Op::Div;
      default:
        return Op::Unknown;
    }
  }
  if (t == "==") return Op::Eq;
  if (t == "<>") return Op::Ne;
  if (t == "<=") return Op::Le;
  if (t == ">=") return Op::Ge;
  return Op::Unknown;
}

// Unordered is for pairs with no order, such as null against a value or anything against NaN. It
// makes every comparison false except "<>".
enum class Order { Less, Equal, Greater, Unordered };

Order order_of(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return Order::Unordered;
  if (a < b) return Order::Less;
  if (a > b) return Order::Greater;
  return Order::Equal;
}

Order order_of(std::string_view a, std::string_view b) {
  // For UTF-8 text, byte order is also code point order; no locale is involved.
  const int c = a.compare(b);  // bytewise: char_traits<char> compares as unsigned char
  return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
}

// A text that reads in full as a finite number, with that number.
std::optional<double> whole_number(std::string_view s) {
  if (!value::is_numeric_text(s)) return std::nullopt;
  return value::parse_num(s);
}

// Comparison of two dereferenced values.
Order compare(const Interp& in, const Val& l, const Val& r) {
  // Two nulls are equal, but null against anything else is unordered. So null == 0 and null <= 0
  // are both false, and null <> 0 is true.
  const bool lnull = l.is<value::Null>(), rnull = r.is<value::Null>();
  if (lnull) return rnull ? Order::Equal : Order::Unordered;
  if (rnull) return Order::Unordered;
  const auto* ls = l.get<value::Str>();
  const auto* rs = r.get<value::Str>();
  if (ls && rs) {
    // Two texts compare as numbers only if both read as numbers: "10" is greater than "9", yet
    // "10" against "9a" is compared bytewise and is less.
    if (auto a = whole_number(ls->text); a && value::is_numeric_text(rs->text))
      return order_of(*a, *value::parse_num(rs->text));
    return order_of(ls->text, rs->text);
  }
  if (ls) {
    if (const auto* rn = r.get<value::Num>()) {
      // Text against a number follows the text: if it reads as a number the numbers are compared,
      // otherwise the number is written out and the two texts are compared.
      if (auto a = whole_number(ls->text)) return order_of(*a, rn->value);
      return order_of(ls->text, value::num_text(rn->value));
    }
  }
  if (rs) {
    if (const auto* ln = l.get<value::Num>()) {
      if (auto b = whole_number(rs->text)) return order_of(ln->value, *b);
      return order_of(value::num_text(ln->value), rs->text);
    }
  }
  // What remains is compared by number, where a list counts as its first item and a script object
  // as 0.
  return order_of(in.to_num(l), in.to_num(r));
}

bool needs_deref(const Val& v) {
  return v.is<value::Node>() || v.is<value::List>();
}

}  // namespace

// --- Construction ----------------------------------------------------------

std::optional<Interp::Clock::time_point> Interp::deadline_after(Clock::time_point start,
                                                                std::chrono::nanoseconds limit) {
  using Dur = Clock::duration;
  const auto d = std::chrono::duration_cast<Dur>(limit);
  // A negative limit gives a deadline that has already been reached.
  if (d.count() < 0) return start;
  // The sum is tested by subtraction because the addition itself could overflow. A limit too long
  // for the clock to express gives no time point at all.
  if (start.time_since_epoch().count() > std::numeric_limits<Dur::rep>::max() - d.count())
    return std::nullopt;
  return start + d;
}

// Starts with one scope, which holds the script's own variables and is never popped by a call. The
// depth is forced into 8..128 whatever the caller asks for, as evaluation recurses on the native
// stack.
Interp::Interp(xfa::host::XHost& host, Event event, Limits limits)
    : host_(host),
      event_(std::move(event)),
      scopes_(1),
      deadline_(limits.deadline),
      now_(limits.now ? limits.now : &Clock::now),
      loops_left_(limits.loops),
      max_depth_(std::clamp<std::uint64_t>(limits.depth, 8, 128)) {}

// --- Nesting -----------------------------------------------------------------

class Interp::Nest {
 public:
  // Takes one nesting level for the lifetime of the object. At the limit it takes none, and the
  // caller must test ok() and fail.
  explicit Nest(Interp& in) : in_(in) {
    if (in_.depth_ >= in_.max_depth_) return;
    ++in_.depth_;
    entered_ = true;
  }
  // Gives back a level only if one was taken; otherwise a refused entry would lower the count held
  // by the levels outside it.
  ~Nest() {
    if (entered_) --in_.depth_;
  }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool ok() const { return entered_; }

 private:
  Interp& in_;
  bool entered_ = false;
};

// --- Conversions -------------------------------------------------------------

std::uint64_t Interp::cost(const Val& v) const {
  // One step stands for 256 bytes of text, so numbers and short values are free.
  if (v.is<value::Num>() || v.is<value::Null>()) return 0;
  // Texts and nodes are weighed without the work stack, which only lists
  // need.
  if (const auto* s = v.get<value::Str>()) return s->text.size() / 256;
  // A node reference can outlive its node, so both the index and the removed mark are checked
  // before the value is touched.
  if (const auto* n = v.get<value::Node>())
    return n->index < host_.nodes.size() && !host_.nodes[n->index].removed
               ? host_.nodes[n->index].value.size() / 256
               : 0;
  std::uint64_t sum = 0;
  // Saturates, so a huge total cannot wrap round to a small charge.
  const auto add = [&sum](std::uint64_t n) { sum = n > UINT64_MAX - sum ? UINT64_MAX : sum + n; };
  // Uses its own stack rather than recursion, so deeply nested lists cost no native stack.
  std::vector<const Val*> work{&v};
  while (!work.empty()) {
    const Val* cur = work.back();
    work.pop_back();
    if (const auto* s = cur->get<value::Str>()) {
      add(s->text.size());
    } else if (const auto* n = cur->get<value::Node>()) {
      if (n->index < host_.nodes.size() && !host_.nodes[n->index].removed)
        add(host_.nodes[n->index].value.size());
    } else if (const auto* l = cur->get<value::List>()) {
      // Each item has a price of its own, or a long list of empty values would be free: 1600 items
      // come to 25600 bytes, 100 steps.
      add(16 * static_cast<std::uint64_t>(l->items.size()));
      for (const Val& item : l->items) work.push_back(&item);
    }
  }
  // Divided at the end, so that many items below 256 bytes still add up.
  return sum / 256;
}

Val Interp::deref(const Val& v) const {
  if (const auto* n = v.get<value::Node>()) {
    // A node that is gone, removed or empty reads as null, not as an empty text. is_null applies
    // the same rule.
    if (n->index >= host_.nodes.size()) return {};
    const auto& node = host_.nodes[n->index];
    if (node.removed || node.value.empty()) return {};
    // A numeric node whose text does not parse falls through and is returned as text.
    if (node.numeric)
      if (auto x = value::parse_num(node.value)) return Val::num(*x);
    return Val::str(node.value);
  }
  // Items are replaced one by one and nulls keep their place, so the length and order of the list
  // do not change.
  if (const auto* l = v.get<value::List>()) {
    value::List out;
    out.items.reserve(l->items.size());
    for (const Val& item : l->items) out.items.push_back(deref(item));
    return Val(std::move(out));
  }
  return v;
}

// Null, unreadable text, an empty list and the script objects all count as 0. A node goes through
// deref, which returns no node, so the recursion ends.
double Interp::to_num(const Val& v) const {
  if (const auto* n = v.get<value::Num>()) return n->value;
  if (const auto* s = v.get<value::Str>()) return value::parse_num(s->text).value_or(0);
  if (v.is<value::Node>()) return to_num(deref(v));
  if (const auto* l = v.get<value::List>()) return l->items.empty() ? 0 : to_num(l->items.front());
  return 0;
}

std::string Interp::to_str(const Val& v) const {
  struct Visit {
    // Carries the whole value as well as the interpreter, because deref takes a Val and not the
    // Node alternative that the visitor receives.
    const Interp& in;
    const Val& v;
    std::string operator()(const value::Null&) const { return {}; }
    std::string operator()(const value::Num& n) const { return value::num_text(n.value); }
    std::string operator()(const value::Str& s) const { return s.text; }
    std::string operator()(const value::Node&) const { return in.to_str(in.deref(v)); }
    std::string operator()(const value::List& l) const {
      return l.items.empty() ? std::string() : in.to_str(l.items.front());
    }
    std::string operator()(const value::Host&) const { return "host"; }
    std::string operator()(const value::Layout&) const { return "layout"; }
    std::string operator()(const value::Event&) const { return "event"; }
    std::string operator()(const value::Xfa&) const { return "xfa"; }
    std::string operator()(const value::InstanceManager&) const { return "instanceManager"; }
    std::string operator()(const value::Opaque&) const { return {}; }
  };
  return std::visit(Visit{*this, v}, v.kind);
}

bool Interp::truthy(const Val& v) const {
  if (v.is<value::Null>()) return false;
  if (const auto* n = v.get<value::Num>()) return n->value != 0 && !std::isnan(n->value);
  // Text is true only when it reads as a non-zero number, so "yes" and "0" are both false.
  if (const auto* s = v.get<value::Str>()) {
    const auto x = value::parse_num(s->text);
    return x && *x != 0;
  }
  if (v.is<value::Node>()) return truthy(deref(v));
  // A list is judged by its length alone: one holding a single null or 0 is true.
  if (const auto* l = v.get<value::List>()) return !l->items.empty();
  return true;  // the script objects and opaque values
}

// An empty text held as a plain value is not null, whereas a node with an empty value is.
bool Interp::is_null(const Val& v) const {
  if (v.is<value::Null>()) return true;
  if (const auto* l = v.get<value::List>()) return l->items.empty();
  if (const auto* n = v.get<value::Node>())
    return n->index >= host_.nodes.size() || host_.nodes[n->index].removed ||
           host_.nodes[n->index].value.empty();
  return false;
}

// --- Expressions -------------------------------------------------------------

Res<Val> Interp::eval(const ast::Expr& e) {
  // Charged before any work, so even an expression that fails at once has used a step.
  if (auto c = charge(1); !c) return fail(std::move(c.error()));
  Nest nest(*this);
  if (!nest.ok()) return fail("the script is nested too deeply");
  using E = ast::Expr;
  // The cases below follow the order of the kinds in the tree.
  static_assert(std::is_same_v<std::variant_alternative_t<0, decltype(E::kind)>, E::Num>);
  // These assertions pin only the first and last kinds. Swapping two kinds in between would still
  // compile, so the numbered cases must then be changed by hand.
  static_assert(std::is_same_v<std::variant_alternative_t<10, decltype(E::kind)>, E::Infix>);
  switch (e.kind.index()) {
    case 0:  // Num
      return Val::num(std::get<E::Num>(e.kind).value);
    case 1: {  // Str
      const auto& s = std::get<E::Str>(e.kind);
      // Long literals pay before they are copied, each time they are evaluated.
      if (auto c = charge(s.text.size() / 256); !c) return fail(std::move(c.error()));
      return Val::str(s.text);
    }
    case 2:  // Null
      return Val();
    case 3: {  // Ident
      auto v = ident(std::get<E::Ident>(e.kind).name);
      if (!v) return v;
      if (auto c = charge(cost(*v)); !c) return fail(std::move(c.error()));
      return v;
    }
    case 4: {  // Member
      const auto& m = std::get<E::Member>(e.kind);
      // Uses eval and not eval_value, because a member is looked up on the node itself and its
      // plain value would have none.
      auto base = eval(*m.object);
      if (!base) return base;
      return member(*base, m.name);
    }
    case 5:
      return index(std::get<E::Index>(e.kind));
    case 6:
      return descendant(std::get<E::Descendant>(e.kind));
    case 7:
      return call(std::get<E::Call>(e.kind));
    case 8: {  // Neg
      auto v = eval(*std::get<E::Neg>(e.kind).operand);
      if (!v) return v;
      // Negating null stays null instead of becoming 0, in line with arithmetic on two nulls.
      if (is_null(*v)) return Val();
      return Val::num(-to_num(*v));
    }
    case 9: {  // Not
      auto v = eval(*std::get<E::Not>(e.kind).operand);
      if (!v) return v;
      return Val::num(truthy(*v) ? 0 : 1);
    }
    default:
      return infix(std::get<E::Infix>(e.kind));
  }
}

Res<Val> Interp::eval_value(const ast::Expr& e) {
  auto v = eval(e);
  if (!v) return v;
  // The charge comes before deref, which copies the text. The result no longer follows the
  // document if the node changes later.
  if (auto c = charge(cost(*v)); !c) return fail(std::move(c.error()));
  if (needs_deref(*v)) return deref(*v);
  return v;
}

// Walks a left-nested chain without recursing down its spine, so a long chain
// costs no native stack: the leftmost operand first, then each operator from
// the innermost outwards with its own right operand.
Res<Val> Interp::infix(const ast::Expr::Infix& top) {
  // The first 32 operators need no heap memory; a longer chain moves to the vector.
  std::array<const ast::Expr::Infix*, 32> inline_spine;
  std::vector<const ast::Expr::Infix*> long_spine;
  std::size_t n = 0;
  const ast::Expr::Infix* cur = &top;
  for (;;) {
    if (n < inline_spine.size()) {
      inline_spine[n] = cur;
    } else {
      // Copies the inline part on the first overflow, so the vector holds the whole chain. The
      // accessor below relies on that: it picks one store or the other by whether the vector is
      // empty.
      if (long_spine.empty()) long_spine.assign(inline_spine.begin(), inline_spine.end());
      long_spine.push_back(cur);
    }
    ++n;
    const auto* next = std::get_if<ast::Expr::Infix>(&cur->left->kind);
    if (!next) break;
    cur = next;
  }
  const auto at = [&](std::size_t i) { return long_spine.empty() ? inline_spine[i] : long_spine[i]; };

  auto acc = eval(*cur->left);
  if (!acc) return acc;
  // The outermost operator was stored first, so counting down goes left to right. For a - b - c
  // the spine holds the operator of c, then that of b, and b is subtracted first.
  for (std::size_t i = n; i-- > 0;) {
    const ast::Expr::Infix& node = *at(i);
    if (auto c = charge(1); !c) return fail(std::move(c.error()));
    const Op op = op_of(node.op);
    if (op == Op::Or || op == Op::And) {
      const bool left = truthy(*acc);
      // Short-circuits: the right operand is not evaluated, so 1 | 1 / 0 gives 1 and no division
      // error. The walk goes on with the operators outside this one.
      if (op == Op::Or ? left : !left) {
        acc = Val::num(op == Op::Or ? 1 : 0);
        continue;
      }
      auto right = eval(*node.right);
      if (!right) return right;
      acc = Val::num(truthy(*right) ? 1 : 0);
      continue;
    }
    auto right = eval(*node.right);
    if (!right) return right;
    // Both operands are paid for before binary reads or compares them.
    if (auto c = charge(cost(*acc)); !c) return fail(std::move(c.error()));
    if (auto c = charge(cost(*right)); !c) return fail(std::move(c.error()));
    acc = binary(node.op, *acc, *right);
    if (!acc) return acc;
  }
  return acc;
}

Res<Val> Interp::binary(std::string_view op_text, const Val& left, const Val& right) {
  // These own the dereferenced copies that the references below may bind to, so they must outlive
  // both. Plain values are used in place and not copied.
  Val lt, rt;
  const Val& l = needs_deref(left) ? (lt = deref(left)) : left;
  const Val& r = needs_deref(right) ? (rt = deref(right)) : right;
  const Op op = op_of(op_text);
  switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div: {
      // Arithmetic on two nulls is null; a single null counts as 0, so null + 5 is 5. As this
      // comes before the division test, null / null is null, while 5 / null fails.
      if (is_null(l) && is_null(r)) return Val();
      const double a = to_num(l), b = to_num(r);
      switch (op) {
        case Op::Add:
          return Val::num(a + b);
        case Op::Sub:
          return Val::num(a - b);
        case Op::Mul:
          return Val::num(a * b);
        default:
          if (b == 0) return fail("division by zero");
          return Val::num(a / b);
      }
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
      const Order o = compare(*this, l, r);
      bool yes = false;
      switch (op) {
        case Op::Eq:
          yes = o == Order::Equal;
          break;
        case Op::Ne:
          yes = o != Order::Equal;
          break;
        case Op::Lt:
          yes = o == Order::Less;
          break;
        case Op::Le:
          // Spelled out as two cases rather than "not greater", which would also be true for
          // unordered values.
          yes = o == Order::Less || o == Order::Equal;
          break;
        case Op::Gt:
          yes = o == Order::Greater;
          break;
        default:
          yes = o == Order::Greater || o == Order::Equal;
          break;
      }
      return Val::num(yes ? 1 : 0);
    }
    default:
      return Val::num(0);
  }
}

// --- Calls -------------------------------------------------------------------

Res<Val> Interp::call(const ast::Expr::Call& c) {
  if (const auto* id = std::get_if<ast::Expr::Ident>(&c.callee->kind)) {
    // Script functions are tried first and so hide built-ins of the same name. Lookup ignores
    // ASCII case, matching the lower-case keys stored when a function is declared.
    if (const auto f = funcs_.find(quarn_platform::ascii::lower(id->name)); f != funcs_.end()) {
      // Hold the record: the body may redeclare the function while it runs.
      const std::shared_ptr<const Func> func = f->second;
      return call_user(*func, c.args);
    }
    // Built-ins receive the expressions unevaluated and fetch what they need through the arg
    // helpers, so one that does not read an argument does not run it.
    auto v = builtin_inner(id->name, c.args);
    if (!v) return v;
    // Applies the text limit and the size charge to every built-in in one place, beyond what each
    // checks itself.
    if (const auto* s = v->get<value::Str>()) {
      if (s->text.size() > kStringLimit) return fail("a string is too long");
      if (auto ch = charge(s->text.size() / 256); !ch) return fail(std::move(ch.error()));
    }
    return v;
  }
  if (const auto* m = std::get_if<ast::Expr::Member>(&c.callee->kind)) return call_method(*m, c.args);
  return fail("not a function");
}

Res<Val> Interp::call_user(const Func& f, std::span<const ast::Expr> args) {
  // All arguments are evaluated in the caller's scope before the new one is pushed, including
  // extra ones that no parameter takes.
  std::vector<Val> values;
  values.reserve(args.size());
  for (const ast::Expr& a : args) {
    auto v = eval_value(a);
    if (!v) return v;
    values.push_back(std::move(*v));
  }
  // The count includes the script's own scope, so with a limit of 8 up to eight calls may be
  // active at once.
  if (scopes_.size() > max_depth_) return fail("functions are nested too deeply");
  Table table;
  // Missing arguments become null. If a parameter name is repeated, the last one wins.
  for (std::size_t i = 0; i < f.params.size(); ++i)
    table.insert_or_assign(f.params[i], i < values.size() ? std::move(values[i]) : Val());
  scopes_.push_back(std::move(table));
  // Removes the scope on every way out, including a failing body; a leftover scope would expose
  // the callee's variables to later lookups.
  struct Pop {
    std::vector<Table>& scopes;
    ~Pop() { scopes.pop_back(); }
  } pop{scopes_};
  auto r = block(f.body);
  if (!r) return fail(std::move(r.error()));
  if (auto* ret = std::get_if<Flow::Return>(&r->flow.kind)) return std::move(ret->value);
  // A call sits inside an expression, which has no way to pass a Flow upwards. The flag carries
  // the exit instead, and block picks it up when the current statement is done.
  if (r->flow.is<Flow::Exit>()) exit_requested_ = true;
  // A body that ends without a return yields the value of its last statement that had one.
  return std::move(r->value);
}

// --- Argument helpers --------------------------------------------------------

Res<Val> Interp::arg(std::span<const ast::Expr> args, std::size_t i) {
  if (i >= args.size()) return Val();
  return eval_value(args[i]);
}

Res<double> Interp::arg_num(std::span<const ast::Expr> args, std::size_t i) {
  auto v = arg(args, i);
  if (!v) return fail(std::move(v.error()));
  return to_num(*v);
}

Res<std::string> Interp::arg_str(std::span<const ast::Expr> args, std::size_t i) {
  auto v = arg(args, i);
  if (!v) return fail(std::move(v.error()));
  return to_str(*v);
}

// Flattens lists by one level and drops nulls. With keep set, nodes stay references, so an empty
// node is kept; without it, that node has already become null and is dropped.
Res<std::vector<Val>> Interp::arg_values_keeping(std::span<const ast::Expr> args, bool keep) {
  std::vector<Val> out;
  for (const ast::Expr& a : args) {
    auto v = keep ? eval(a) : eval_value(a);
    if (!v) return fail(std::move(v.error()));
    if (auto* l = v->get<value::List>()) {
      for (Val& item : l->items)
        if (!item.is<value::Null>()) out.push_back(std::move(item));
    } else if (!v->is<value::Null>()) {
      out.push_back(std::move(*v));
    }
    // Checked after each argument, so one more list may be added before the limit is noticed, but
    // not several.
    if (out.size() > kListLimit) return fail("a list is too long");
  }
  return out;
}

Res<Val> Interp::run_nested(const ast::Block& stmts) {
  auto r = block(stmts);
  if (!r) return fail(std::move(r.error()));
  // Records the exit in the flag for the same reason as call_user: the enclosing expression cannot
  // return a Flow.
  if (r->flow.is<Flow::Exit>()) exit_requested_ = true;
  return std::move(r->value);
}

// --- Conversion helpers for the built-in functions ---------------------------

std::uint64_t Interp::time_part(std::optional<std::string_view> part) {
  // Reads an unsigned decimal number with an optional plus sign. Anything else, including "-5" or
  // too many digits, is 0, while a readable value above 1,000,000 is cut to that: "+0045" gives 45
  // and "2000000" gives 1,000,000.
  if (!part) return 0;
  std::string_view s = value::trim(*part);
  if (s.empty() || s == "+" || s == "-") return 0;
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return std::min<std::uint64_t>(v, 1'000'000);
}

std::optional<double> Interp::seconds_part(std::string_view part) {
  const std::string_view s = value::trim(part);
  // Unlike time_part, unreadable text is reported as no value, so a caller can tell it from 0.
  if (!value::is_numeric_text(s)) return std::nullopt;
  return value::parse_num(s);
}

// The factors are units per inch. An unknown or empty unit counts as inches.
double Interp::unit_factor(std::string_view unit) {
  const std::string u = quarn_platform::ascii::lower(value::trim(unit));
  if (u == "mm" || u == "millimeter" || u == "millimeters") return 25.4;
  if (u == "cm" || u == "centimeter" || u == "centimeters") return 2.54;
  if (u == "pt" || u == "point" || u == "points") return 72;
  if (u == "pc" || u == "pica") return 6;
  return 1;
}

std::optional<std::uint8_t> Interp::hex_pair(std::string_view chunk) {
  // Both bytes must be ASCII for the chunk to be UTF-8 text that can hold
  // hexadecimal digits at all, so checking for ASCII is the UTF-8 check.
  if (chunk.empty()) return std::nullopt;
  for (char c : chunk)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  std::string_view s = chunk;
  // A leading plus sign is accepted, but a sign alone is not a number.
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    v = v * 16 + d;
    // Tested after each digit, so v cannot overflow however long the chunk is. "4F" gives 4 * 16 +
    // 15 = 79, and "100" is refused at its last digit.
    if (v > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// --- Variables ---------------------------------------------------------------

std::optional<Val> Interp::lookup(const std::string& name) const {
  // Searches from the innermost scope out through all active calls, so a function also sees the
  // variables of its callers. No value means the name is undeclared, which differs from a variable
  // that holds null.
  for (auto t = scopes_.rbegin(); t != scopes_.rend(); ++t)
    if (const auto it = t->find(name); it != t->end()) return it->second;
  return std::nullopt;
}

// Writes to the innermost scope only; declaring a name again there replaces its value, and outer
// variables of that name are hidden, not changed.
void Interp::declare(const std::string& name, Val v) {
  if (scopes_.empty()) return;
  scopes_.back().insert_or_assign(name, std::move(v));
}

// Changes the innermost variable of that name and creates none. False tells exec_assign to look
// for a document object instead.
bool Interp::set_var(const std::string& name, Val v) {
  for (auto t = scopes_.rbegin(); t != scopes_.rend(); ++t) {
    if (const auto it = t->find(name); it != t->end()) {
      it->second = std::move(v);
      return true;
    }
  }
  return false;
}

// --- Statements --------------------------------------------------------------

Res<Completion> Interp::block(const ast::Block& stmts) {
  Nest nest(*this);
  if (!nest.ok()) return fail("the script is nested too deeply");
  Completion out{Flow{Flow::Normal{}}, Val()};
  for (const ast::Stmt& s : stmts) {
    if (auto c = charge(1); !c) return fail(std::move(c.error()));
    auto done = exec(s);
    if (!done) return fail(std::move(done.error()));
    // Break, continue, return and exit end the block at once and go up unchanged; the value
    // gathered so far goes along.
    if (!done->flow.is<Flow::Normal>()) {
      out.flow = std::move(done->flow);
      return out;
    }
    // Statements without a value, such as loops, leave the earlier one in place, so a block yields
    // its last real value.
    if (done->value) out.value = std::move(*done->value);
    // Turns an exit raised inside an expression back into a Flow. Without this, the statements
    // after a call whose body exits would still run.
    if (exit_requested_) {
      out.flow = Flow{Flow::Exit{}};
      return out;
    }
  }
  return out;
}

Res<Interp::Done> Interp::exec(const ast::Stmt& s) {
  using S = ast::Stmt;
  static_assert(std::is_same_v<std::variant_alternative_t<0, decltype(S::kind)>, S::Var>);
  static_assert(std::is_same_v<std::variant_alternative_t<12, decltype(S::kind)>, S::Throw>);
  const Flow normal{Flow::Normal{}};
  switch (s.kind.index()) {
    case 0: {  // Var
      const auto& v = std::get<S::Var>(s.kind);
      Val init;
      if (v.init) {
        auto r = eval_value(*v.init);
        if (!r) return fail(std::move(r.error()));
        init = std::move(*r);
      }
      // The value is copied into the scope, since it is also the result of the statement.
      declare(v.name, init);
      return Done{normal, std::move(init)};
    }
    case 1:
      return exec_assign(std::get<S::Assign>(s.kind));
    case 2: {  // Expr
      auto r = eval_value(std::get<S::Expr>(s.kind).expr);
      if (!r) return fail(std::move(r.error()));
      return Done{normal, std::move(*r)};
    }
    case 3: {  // If
      const auto& st = std::get<S::If>(s.kind);
      const ast::Block* chosen = nullptr;
      for (const auto& arm : st.arms) {
        // Conditions use eval, as truthy looks through node references itself. Arms after the
        // first true one are not evaluated.
        auto c = eval(arm.cond);
        if (!c) return fail(std::move(c.error()));
        if (truthy(*c)) {
          chosen = &arm.body;
          break;
        }
      }
      if (!chosen && st.otherwise) chosen = &*st.otherwise;
      if (!chosen) return Done{normal, std::nullopt};
      auto r = block(*chosen);
      if (!r) return fail(std::move(r.error()));
      return Done{std::move(r->flow), std::move(r->value)};
    }
    case 4:
      return exec_while(std::get<S::While>(s.kind));
    case 5:
      return exec_for(std::get<S::For>(s.kind));
    case 6:
      return exec_foreach(std::get<S::Foreach>(s.kind));
    case 7: {  // Func
      const auto& f = std::get<S::Func>(s.kind);
      // A function exists only once its declaration has run, and a later declaration replaces it.
      // Keys are lower-cased to match the lookup in call.
      if (f.func) funcs_.insert_or_assign(quarn_platform::ascii::lower(f.name), f.func);
      return Done{normal, std::nullopt};
    }
    case 8: {  // Return
      const auto& r = std::get<S::Return>(s.kind);
      Val v;
      if (r.value) {
        auto e = eval_value(*r.value);
        if (!e) return fail(std::move(e.error()));
        v = std::move(*e);
      }
      return Done{Flow{Flow::Return{std::move(v)}}, std::nullopt};
    }
    case 9:
      return Done{Flow{Flow::Break{}}, std::nullopt};
    case 10:
      return Done{Flow{Flow::Continue{}}, std::nullopt};
    case 11:
      return Done{Flow{Flow::Exit{}}, std::nullopt};
    default: {  // Throw
      auto v = eval(std::get<S::Throw>(s.kind).value);
      if (!v) return fail(std::move(v.error()));
      // The text is paid for before it is built. A thrown value then travels as an ordinary
      // failure, so it ends the script like any other error.
      if (auto c = charge(cost(*v)); !c) return fail(std::move(c.error()));
      return fail(xfa::model::clip(to_str(*v)));
    }
  }
}

Res<Interp::Done> Interp::exec_assign(const ast::Stmt::Assign& s) {
  // The right side is evaluated before the target, so its side effects happen even if the target
  // turns out not to be assignable.
  auto rhs = eval_value(s.value);
  if (!rhs) return fail(std::move(rhs.error()));
  Val v = std::move(*rhs);
  const Flow normal{Flow::Normal{}};
  using E = ast::Expr;
  if (const auto* id = std::get_if<E::Ident>(&s.target.kind)) {
    // Variables come before document objects, so a variable hides a field of the same name. The
    // value is copied because it is also the result of the assignment.
    if (set_var(id->name, v)) return Done{normal, std::move(v)};
    auto ref = ident(id->name);
    if (!ref) return fail(std::move(ref.error()));
    if (auto a = assign_to(*ref, "rawValue", v); !a) return fail(std::move(a.error()));
    return Done{normal, std::move(v)};
  }
  if (std::holds_alternative<E::Index>(s.target.kind) ||
      std::holds_alternative<E::Descendant>(s.target.kind)) {
    // The target is evaluated with eval to keep the node reference; eval_value would leave a plain
    // value with nothing to assign to.
    auto ref = eval(s.target);
    if (!ref) return fail(std::move(ref.error()));
    if (auto a = assign_to(*ref, "rawValue", v); !a) return fail(std::move(a.error()));
    return Done{normal, std::move(v)};
  }
  if (const auto* m = std::get_if<E::Member>(&s.target.kind)) {
    // "form1.Other.X = v": a property of Other, or the value of its
    // children named X.
    auto base = eval(*m->object);
    if (!base) return fail(std::move(base.error()));
    if (auto a = assign_to(*base, m->name, v); !a) return fail(std::move(a.error()));
    return Done{normal, std::move(v)};
  }
  return fail("cannot assign to that");
}

// The budget is shared by all loops of the run and not refilled, so nested loops draw on it
// together. Testing for 0 first keeps the counter from going below it.
Res<void> Interp::take_loop() {
  if (loops_left_ == 0) return fail("the script looped too many times");
  --loops_left_;
  return {};
}

// The flow rules every loop shares: Break stops the loop, Return and Exit
// end it and are passed on, Normal and Continue go on.
namespace {
enum class After { Next, Stop, PassOn };
After after(const Flow& f) {
  if (f.is<Flow::Break>()) return After::Stop;
  if (f.is<Flow::Return>() || f.is<Flow::Exit>()) return After::PassOn;
  return After::Next;
}
}  // namespace

Res<Interp::Done> Interp::exec_while(const ast::Stmt::While& s) {
  for (;;) {
    auto c = eval(s.cond);
    if (!c) return fail(std::move(c.error()));
    if (!truthy(*c)) break;
    // Taken after the condition, so a loop that does not run uses none of the budget.
    if (auto t = take_loop(); !t) return fail(std::move(t.error()));
    auto r = block(s.body);
    if (!r) return fail(std::move(r.error()));
    const After a = after(r->flow);
    if (a == After::Stop) break;
    if (a == After::PassOn) return Done{std::move(r->flow), std::nullopt};
  }
  return Done{Flow{Flow::Normal{}}, std::nullopt};
}

Res<Interp::Done> Interp::exec_for(const ast::Stmt::For& s) {
  auto start = eval(s.start);
  // Both bounds are read once, before the first pass; changing a field used as the end does not
  // move it while the loop runs.
  if (!start) return fail(std::move(start.error()));
  auto end = eval(s.end);
  if (!end) return fail(std::move(end.error()));
  const double from = to_num(*start), to = to_num(*end);
  double step = 1;
  if (s.step) {
    auto st = eval(*s.step);
    if (!st) return fail(std::move(st.error()));
    step = to_num(*st);
    if (step == 0 || std::isnan(step)) return fail("bad for loop bounds");
    // The direction comes from upto or downto, so the sign of the step is ignored: downto with
    // step -2 counts down by 2. A step of 0 was refused above because the counter would not move.
    step = std::fabs(step);
  }
  if (!std::isfinite(from) || !std::isfinite(to)) return fail("bad for loop bounds");
  // Declared before the range test, so the variable exists even if the body does not run.
  declare(s.var, Val::num(from));
  if (s.upto ? !(from <= to) : !(from >= to)) return Done{Flow{Flow::Normal{}}, std::nullopt};
  if (!s.upto) step = -step;
  // The counter is kept apart from the script variable, so assigning to the variable in the body
  // does not change the passes. From 1 upto 6 step 2 runs 1, 3 and 5; the counter then reaches 7
  // and the variable stays at 5.
  for (double counter = from;;) {
    if (auto t = take_loop(); !t) return fail(std::move(t.error()));
    set_var(s.var, Val::num(counter));
    auto r = block(s.body);
    if (!r) return fail(std::move(r.error()));
    const After a = after(r->flow);
    if (a == After::Stop) break;
    if (a == After::PassOn) return Done{std::move(r->flow), std::nullopt};
    // A step too small to change a very large counter leaves it where it is; the loop budget then
    // ends the loop with an error.
    counter += step;
    if (s.upto ? !(counter <= to) : !(counter >= to)) break;
  }
  return Done{Flow{Flow::Normal{}}, std::nullopt};
}

Res<Interp::Done> Interp::exec_foreach(const ast::Stmt::Foreach& s) {
  // Collects all items before the first pass, so changes to the document do not alter the list
  // being walked. Nodes are kept as references, which lets the body assign to their members.
  auto items = arg_values_keeping(s.items, true);
  if (!items) return fail(std::move(items.error()));
  // Declared as null first, so the variable exists even with no items; after the loop it holds
  // whatever the last pass left there.
  declare(s.var, Val());
  for (Val& item : *items) {
    if (auto t = take_loop(); !t) return fail(std::move(t.error()));
    set_var(s.var, std::move(item));
    auto r = block(s.body);
    if (!r) return fail(std::move(r.error()));
    const After a = after(r->flow);
    if (a == After::Stop) break;
    if (a == After::PassOn) return Done{std::move(r->flow), std::nullopt};
  }
  return Done{Flow{Flow::Normal{}}, std::nullopt};
}

}  // namespace quarn_js::formcalc
