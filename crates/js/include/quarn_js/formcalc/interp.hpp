#pragma once
// The FormCalc interpreter: a tree walker over the parser's statements, one
// per script run, on the XFA session's worker thread. It reads and changes
// nothing but the run's XFA script host, which it holds exclusively for the
// run.
//
// Three budgets keep a hostile or broken script bounded: steps (5,000,000 per
// run, with a wall-clock deadline checked whenever the count enters a new
// block of 256), loop iterations (shared by every loop of the run) and
// nesting (expressions, blocks and user-function calls, at most 128 deep).
// Every error is a lower-case sentence without a full stop that ends the
// whole run; the language has no way to catch one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quarn_js/formcalc/ast.hpp"
#include "quarn_js/formcalc/value.hpp"

namespace quarn_js::xfa::host {
struct XHost;
}

namespace quarn_js::formcalc {

// A result or the error text that ends the run.
template <typename T>
using Res = std::expected<T, std::string>;

// How a statement list ended.
struct Flow {
  struct Normal {};
  struct Break {};
  struct Continue {};
  struct Return {
    value::Val value;
  };
  struct Exit {};
  std::variant<Normal, Break, Continue, Return, Exit> kind;

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
};

// What `block` returns: how the list ended and the value of the last
// statement in it that produced one (`Null` when none did).
struct Completion {
  Flow flow;
  value::Val value;
};

inline constexpr std::uint64_t kStepLimit = 5'000'000;
// Lists built from arguments, node searches and property fan-out.
inline constexpr std::size_t kListLimit = 100'000;
// Texts returned by built-in functions.
inline constexpr std::size_t kStringLimit = 1'048'576;

class Interp {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();

  // The texts of the event the script runs for.
  struct Event {
    std::string name;
    std::string new_text;
    std::string prev_text;
  };

  // The job's budgets. `depth` is clamped to 8..128. `now` reads the
  // monotonic clock; tests replace it to move time without waiting.
  struct Limits {
    std::optional<Clock::time_point> deadline;
    std::uint64_t loops = 100'000;
    std::uint64_t depth = 64;
    Now now = &Clock::now;
  };

  // `start` plus `limit`, or none when the sum does not fit the clock.
  static std::optional<Clock::time_point> deadline_after(Clock::time_point start,
                                                         std::chrono::nanoseconds limit);

  Interp(xfa::host::XHost& host, Event event, Limits limits);

  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // --- Running ---------------------------------------------------------

  // Runs a statement list: checks nesting, charges 1 per statement begun.
  Res<Completion> block(const ast::Block& stmts);
  // Evaluates one expression: charges 1 and checks nesting first.
  Res<value::Val> eval(const ast::Expr& e);
  // Applies an operator text to two values; "|" and "&" are the evaluator's
  // short-circuit forms and give 0 here like any unknown text.
  Res<value::Val> binary(std::string_view op, const value::Val& left, const value::Val& right);

  // Adds `n` steps (saturating); fails past the step limit or, when the
  // count enters a new block of 256, past the deadline.
  Res<void> charge(std::uint64_t n) {
    const std::uint64_t old = steps_;
    steps_ = n > UINT64_MAX - old ? UINT64_MAX : old + n;
    if (steps_ > kStepLimit) return too_long();
    if (((old ^ steps_) >> 8) != 0 && deadline_ && now_() > *deadline_) return too_long();
    return {};
  }

  // The steps that handling a value costs: its bytes of text (node values
  // included) and 16 per list element, divided by 256.
  std::uint64_t cost(const value::Val& v) const;

  // --- Conversions -------------------------------------------------------

  value::Val deref(const value::Val& v) const;
  double to_num(const value::Val& v) const;
  std::string to_str(const value::Val& v) const;
  bool truthy(const value::Val& v) const;
  bool is_null(const value::Val& v) const;

  // --- Argument helpers for the built-in functions ----------------------

  // The argument at `i`, evaluated, charged its cost and dereferenced;
  // `Null` when there is none.
  Res<value::Val> arg(std::span<const ast::Expr> args, std::size_t i);
  Res<double> arg_num(std::span<const ast::Expr> args, std::size_t i);
  Res<std::string> arg_str(std::span<const ast::Expr> args, std::size_t i);
  // Every argument's value, one level of lists flattened and nulls skipped.
  // With `keep` the values are neither charged nor dereferenced, so node
  // references stay references.
  Res<std::vector<value::Val>> arg_values_keeping(std::span<const ast::Expr> args, bool keep);

  // The built-in function `name` (as written) applied to its unevaluated
  // arguments; an unknown name fails with "unknown function {}".
  Res<value::Val> builtin_inner(std::string_view name, std::span<const ast::Expr> args);

  // The occurrences a reference expression designates, each once, in order:
  // a form name gives every instance of each node it finds, a property the
  // children of that name of the base's nodes (or the nodes the property
  // holds), a descendant search its finds; any other expression the nodes
  // its value holds. Errors of the evaluation are returned.
  Res<std::vector<std::size_t>> all_of(const ast::Expr& e);

  // Runs statements parsed at run time (the Eval function) in the current
  // scope and returns the value they yield. A break, continue or return
  // among them stops them there and goes no further; an exit still ends the
  // whole script.
  Res<value::Val> run_nested(const ast::Block& stmts);

  // --- Conversion helpers for the built-in functions --------------------

  // An hour or minute part of a time text split at ":": 0 when missing,
  // empty, a lone sign, not all digits or too large for 64 bits; one
  // leading "+" allowed; capped at 1,000,000.
  static std::uint64_t time_part(std::optional<std::string_view> part);
  // A seconds part, trimmed and read in full as a decimal number.
  static std::optional<double> seconds_part(std::string_view part);
  // Units per inch of a measurement unit name; 1 for inches and anything
  // unknown.
  static double unit_factor(std::string_view unit);
  // The byte of a two-character "%" escape of URL text: valid UTF-8, an
  // optional "+" and hexadecimal digits of value 0..255.
  static std::optional<std::uint8_t> hex_pair(std::string_view chunk);

  // --- Variables and references -----------------------------------------

  // A copy of the innermost variable of that name.
  std::optional<value::Val> lookup(const std::string& name) const;
  // Creates (or replaces) a variable in the innermost table.
  void declare(const std::string& name, value::Val v);
  // Replaces the innermost existing variable of that name; false when none.
  bool set_var(const std::string& name, value::Val v);

  // Form access: identifiers, properties, indexes, descendants, methods and
  // assignments to references.
  Res<value::Val> ident(const std::string& name);
  Res<value::Val> member(const value::Val& base, std::string_view name);
  Res<value::Val> index(const ast::Expr::Index& e);
  Res<value::Val> descendant(const ast::Expr::Descendant& e);
  Res<value::Val> call_method(const ast::Expr::Member& callee, std::span<const ast::Expr> args);
  Res<void> assign_to(const value::Val& target, std::string_view property, const value::Val& v);

  // --- State ---------------------------------------------------------------

  xfa::host::XHost& host() { return host_; }
  const xfa::host::XHost& host() const { return host_; }
  const Event& event() const { return event_; }
  std::uint64_t steps() const { return steps_; }
  std::uint64_t loops_left() const { return loops_left_; }
  std::uint64_t depth() const { return depth_; }
  std::uint64_t max_depth() const { return max_depth_; }
  bool exit_requested() const { return exit_requested_; }
  std::size_t scope_count() const { return scopes_.size(); }

 private:
  // What one statement left: its flow and, when it produced one, a value.
  struct Done {
    Flow flow;
    std::optional<value::Val> value;
  };
  // Raises the nesting count for one evaluation or block.
  class Nest;

  static std::unexpected<std::string> too_long() {
    return std::unexpected<std::string>("the script ran too long");
  }

  Res<Done> exec(const ast::Stmt& s);
  Res<Done> exec_assign(const ast::Stmt::Assign& s);
  Res<Done> exec_for(const ast::Stmt::For& s);
  Res<Done> exec_foreach(const ast::Stmt::Foreach& s);
  Res<Done> exec_while(const ast::Stmt::While& s);
  Res<value::Val> infix(const ast::Expr::Infix& top);
  Res<value::Val> call(const ast::Expr::Call& c);
  Res<value::Val> call_user(const Func& f, std::span<const ast::Expr> args);
  // Evaluates, charges the cost and dereferences.
  Res<value::Val> eval_value(const ast::Expr& e);
  Res<void> take_loop();

  using Table = std::unordered_map<std::string, value::Val>;

  xfa::host::XHost& host_;
  Event event_;
  std::vector<Table> scopes_;
  std::unordered_map<std::string, std::shared_ptr<const Func>> funcs_;
  std::uint64_t steps_ = 0;
  std::optional<Clock::time_point> deadline_;
  Now now_;
  std::uint64_t loops_left_;
  std::uint64_t depth_ = 0;
  std::uint64_t max_depth_;
  bool exit_requested_ = false;
};

}  // namespace quarn_js::formcalc
