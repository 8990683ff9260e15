/*
 * Builds the syntax tree of a script by recursive descent over the tokens from lexer::tokenize.
 * parse reads one block up to the end of the script; statement calls block for bodies and top_expr
 * for expressions, which descend from expr through the infix levels to unary, primary and postfix.
 * The methods share a cursor and two counters: nesting_ bounds recursion, and operators_ bounds
 * the size of one expression. Keywords are plain identifiers compared without regard to ASCII
 * case. The first error ends the parse and is returned as a string.
 */
#include "quarn_js/formcalc/parser.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>

#include "quarn_platform/numbers.hpp"

namespace quarn_js::formcalc {

// Compares the whole message, so the wording here and where a limit is raised, as in too_deep,
// must stay identical.
bool is_limit(std::string_view message) {
  static constexpr std::string_view kLimits[] = {
      "a list is too long",
      "a string is too long",
      "the script ran too long",
      "the script is nested too deeply",
      "functions are nested too deeply",
      "the script looped too many times",
  };
  for (std::string_view l : kLimits)
    if (message == l) return true;
  return false;
}

}  // namespace quarn_js::formcalc

namespace quarn_js::formcalc::parser {

using lexer::Tok;
using lexer::Token;
using E = ast::Expr;
using S = ast::Stmt;

namespace {

// Folds only A to Z: ENDIF matches endif, while the bytes of non-ASCII letters must be equal. The
// size test comes first to keep b[i] in range.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::unexpected<std::string> at_line(std::uint64_t line, std::string_view what) {
  return std::unexpected(fmt::format("line {}: {}", line, what));
}

std::unique_ptr<E> box(E e) {
  return std::make_unique<E>(std::move(e));
}

E infix(std::string_view op, E left, E right) {
  return E{E::Infix{std::string(op), box(std::move(left)), box(std::move(right))}};
}

// The canonical operator text of the current token at one precedence level,
// or empty when the token is not an operator of that level.
struct Spelling {
  // Returned for either form, so the tree holds "<=" for both <= and LE.
  std::string_view symbol;
  std::string_view word;  // empty when the level has no word form
};

// Equality and ordering share one level, so a < b == c groups as (a < b) == c.
constexpr Spelling kCompare[] = {{"==", "eq"}, {"<>", "ne"}, {"<", "lt"},
                                 {"<=", "le"}, {">", "gt"},  {">=", "ge"}};
constexpr Spelling kAdd[] = {{"+", ""}, {"-", ""}};
constexpr Spelling kMul[] = {{"*", ""}, {"/", ""}};
constexpr Spelling kOr[] = {{"|", "or"}};
constexpr Spelling kAnd[] = {{"&", "and"}};

// The result views the constant table, not the token, so it does not depend on the cursor staying
// put. A string token never matches, even one whose text is "or".
template <std::size_t N>
std::string_view level_op(const Token& t, const Spelling (&level)[N]) {
  if (const auto* op = t.get<Tok::Op>()) {
    for (const Spelling& s : level)
      if (op->text == s.symbol) return s.symbol;
  } else if (const auto* id = t.get<Tok::Ident>()) {
    for (const Spelling& s : level)
      if (!s.word.empty() && same_word(id->text, s.word)) return s.symbol;
  }
  return {};
}

}  // namespace

std::string describe(const Token& token) {
  // std::visit needs an overload for each token kind, so a new kind fails to compile until it has
  // wording here.
  struct Visit {
    std::string operator()(const Tok::Num& n) const {
      return "number " + quarn_platform::numbers::format_plain(n.value);
    }
    std::string operator()(const Tok::Str& s) const { return "string " + lexer::quote_text(s.text); }
    std::string operator()(const Tok::Ident& i) const { return i.text; }
    std::string operator()(const Tok::Op& o) const { return "\"" + std::string(o.text) + "\""; }
    std::string operator()(const Tok::Newline&) const { return "end of line"; }
    std::string operator()(const Tok::Eof&) const { return "end of script"; }
  };
  return std::visit(Visit{}, token.tok.kind);
}

PRes<ast::Block> parse(std::string_view source) {
  auto tokens = lexer::tokenize(source);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Parser p(std::move(*tokens));
  return p.block({});
}

// --- Parser ------------------------------------------------------------------

class Parser::Nest {
 public:
  // Takes one level of nesting_ for the lifetime of the guard. At the limit it takes none, and the
  // caller must see ok() false and return. The guards in block, expr and unary cover the parser's
  // recursion, and their levels add up: x as a top-level statement uses 3 (block, expr, unary),
  // (x) uses 5 and ((x)) uses 7.
  explicit Nest(Parser& p) : p_(p) {
    if (p_.nesting_ >= kMaxNesting) return;
    ++p_.nesting_;
    ok_ = true;
  }
  ~Nest() {
    // A refused guard never raised the count, so it must not lower it.
    if (ok_) --p_.nesting_;
  }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
  bool ok() const { return ok_; }

 private:
  Parser& p_;
  bool ok_ = false;
};

namespace {
std::unexpected<std::string> too_deep() {
  return std::unexpected(std::string("the script is nested too deeply"));
}
}  // namespace

// Looks at identifiers only, so a quoted "if" is not a keyword.
bool Parser::is_kw(std::string_view word) const {
  const auto* id = cur().get<Tok::Ident>();
  return id && same_word(id->text, word);
}

bool Parser::eat_kw(std::string_view word) {
  if (!is_kw(word)) return false;
  advance();
  return true;
}

PRes<void> Parser::expect_kw(std::string_view word) {
  if (eat_kw(word)) return {};
  return at_line(cur().line, fmt::format("expected {}", word));
}

PRes<void> Parser::expect_op(std::string_view op) {
  if (cur().is_op(op)) {
    advance();
    return {};
  }
  return at_line(cur().line, fmt::format("expected {}", op));
}

void Parser::skip_newlines() {
  while (cur().get<Tok::Newline>()) advance();
}

std::unexpected<std::string> Parser::unexpected() const {
  return at_line(cur().line, "unexpected " + describe(cur()));
}

// Counts infix operators, calls, member accesses and indexes; exactly kMaxOperators of them pass.
// The infix and postfix loops deepen the tree without raising nesting_, and a tree of unique_ptr
// is freed recursively, so this limit is what bounds that depth.
PRes<void> Parser::count_operator(std::uint64_t line) {
  if (++operators_ > kMaxOperators) return at_line(line, "an expression is too long");
  return {};
}

// Stops at one of end_words or at Eof and leaves that token in place. The caller can then tell
// else from endif, and its expect_kw reports a missing end word. No Newline is demanded between
// statements, so a = 1 b = 2 on one line gives two.
PRes<ast::Block> Parser::block(std::initializer_list<std::string_view> end_words) {
  Nest nest(*this);
  if (!nest.ok()) return too_deep();
  ast::Block out;
  for (;;) {
    skip_newlines();
    if (cur().get<Tok::Eof>()) break;
    bool at_end = false;
    for (std::string_view w : end_words)
      if (is_kw(w)) at_end = true;
    if (at_end) break;
    auto s = statement();
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

// The one place that resets operators_. Parentheses, arguments and indexes call expr instead, so
// (a + b) * f(c + d) is charged as one expression with four operators: two additions, the product
// and the call.
PRes<E> Parser::top_expr() {
  operators_ = 0;
  return expr();
}

// Tries each keyword in turn and falls back to an assignment or a bare expression. Whole words are
// compared, so foreach is never taken for "for".
PRes<S> Parser::statement() {
  const std::uint64_t line = cur().line;
  const auto name_here = [this]() -> const std::string* {
    const auto* id = cur().get<Tok::Ident>();
    return id ? &id->text : nullptr;
  };
  // Reports the line the statement began on, even if the offending token is further down.
  const auto fail_at_start = [line](std::string_view what) { return at_line(line, what); };

  if (eat_kw("if")) {
    S::If s;
    // The first pass has its "if" consumed already; later passes need an elseif. So if a then x
    // elseif b then y else z endif gives two arms, with z in otherwise.
    for (bool first = true;; first = false) {
      if (!first && !eat_kw("elseif")) break;
      auto cond = top_expr();
      if (!cond) return std::unexpected(std::move(cond.error()));
      if (auto k = expect_kw("then"); !k) return std::unexpected(std::move(k.error()));
      auto body = block({"elseif", "else", "endif"});
      if (!body) return std::unexpected(std::move(body.error()));
      s.arms.push_back({std::move(*cond), std::move(*body)});
    }
    if (eat_kw("else")) {
      auto body = block({"endif"});
      if (!body) return std::unexpected(std::move(body.error()));
      s.otherwise = std::move(*body);
    }
    if (auto k = expect_kw("endif"); !k) return std::unexpected(std::move(k.error()));
    return S{std::move(s)};
  }
  if (eat_kw("while")) {
    auto cond = top_expr();
    if (!cond) return std::unexpected(std::move(cond.error()));
    if (auto k = expect_kw("do"); !k) return std::unexpected(std::move(k.error()));
    auto body = block({"endwhile"});
    if (!body) return std::unexpected(std::move(body.error()));
    if (auto k = expect_kw("endwhile"); !k) return std::unexpected(std::move(k.error()));
    return S{S::While{std::move(*cond), std::move(*body)}};
  }
  if (eat_kw("for")) {
    const std::string* var = name_here();
    if (!var) return fail_at_start("expected a variable after for");
    std::string name = *var;
    advance();
    if (auto k = expect_op("="); !k) return std::unexpected(std::move(k.error()));
    // Ends by itself at upto or downto, since neither word is in an operator table.
    auto start = top_expr();
    if (!start) return std::unexpected(std::move(start.error()));
    bool upto = true;
    if (eat_kw("upto")) {
      upto = true;
    } else if (eat_kw("downto")) {
      upto = false;
    } else {
      return fail_at_start("expected upto or downto");
    }
    auto end = top_expr();
    if (!end) return std::unexpected(std::move(end.error()));
    std::optional<E> step;
    if (eat_kw("step")) {
      auto st = top_expr();
      if (!st) return std::unexpected(std::move(st.error()));
      step = std::move(*st);
    }
    if (auto k = expect_kw("do"); !k) return std::unexpected(std::move(k.error()));
    auto body = block({"endfor"});
    if (!body) return std::unexpected(std::move(body.error()));
    if (auto k = expect_kw("endfor"); !k) return std::unexpected(std::move(k.error()));
    return S{
        S::For{std::move(name), std::move(*start), std::move(*end), std::move(step), upto, std::move(*body)}};
  }
  if (eat_kw("foreach")) {
    const std::string* var = name_here();
    if (!var) return fail_at_start("expected a variable after foreach");
    S::Foreach s;
    s.var = *var;
    advance();
    if (auto k = expect_kw("in"); !k) return std::unexpected(std::move(k.error()));
    if (auto k = expect_op("("); !k) return std::unexpected(std::move(k.error()));
    // An empty list is accepted, but a comma must be followed by an item. Each item goes through
    // top_expr and so gets a fresh operator count.
    if (!cur().is_op(")")) {
      for (;;) {
        auto item = top_expr();
        if (!item) return std::unexpected(std::move(item.error()));
        s.items.push_back(std::move(*item));
        if (!cur().is_op(",")) break;
        advance();
      }
    }
    if (auto k = expect_op(")"); !k) return std::unexpected(std::move(k.error()));
    if (auto k = expect_kw("do"); !k) return std::unexpected(std::move(k.error()));
    auto body = block({"endfor"});
    if (!body) return std::unexpected(std::move(body.error()));
    s.body = std::move(*body);
    if (auto k = expect_kw("endfor"); !k) return std::unexpected(std::move(k.error()));
    return S{std::move(s)};
  }
  if (eat_kw("func")) {
    const std::string* name = name_here();
    if (!name) return fail_at_start("expected a name after func");
    S::Func s;
    s.name = *name;
    advance();
    // Attached to the statement only after endfunc is read; an earlier error return frees it.
    auto f = std::make_shared<Func>();
    if (auto k = expect_op("("); !k) return std::unexpected(std::move(k.error()));
    if (!cur().is_op(")")) {
      for (;;) {
        const std::string* param = name_here();
        if (!param) return fail_at_start("expected a parameter name");
        f->params.push_back(*param);
        advance();
        if (!cur().is_op(",")) break;
        advance();
      }
    }
    if (auto k = expect_op(")"); !k) return std::unexpected(std::move(k.error()));
    if (auto k = expect_kw("do"); !k) return std::unexpected(std::move(k.error()));
    auto body = block({"endfunc"});
    if (!body) return std::unexpected(std::move(body.error()));
    f->body = std::move(*body);
    if (auto k = expect_kw("endfunc"); !k) return std::unexpected(std::move(k.error()));
    s.func = std::move(f);
    return S{std::move(s)};
  }
  if (eat_kw("var")) {
    const std::string* name = name_here();
    if (!name) return fail_at_start("expected a name after var");
    S::Var s;
    s.name = *name;
    advance();
    // Without "=" init stays empty, which keeps var x distinct from var x = null in the tree.
    if (cur().is_op("=")) {
      advance();
      auto init = top_expr();
      if (!init) return std::unexpected(std::move(init.error()));
      s.init = std::move(*init);
    }
    return S{std::move(s)};
  }
  if (eat_kw("do")) {
    auto body = block({"end"});
    if (!body) return std::unexpected(std::move(body.error()));
    if (auto k = expect_kw("end"); !k) return std::unexpected(std::move(k.error()));
    // A do block has no node of its own: it becomes an If whose single arm has the constant
    // condition 1.
    S::If s;
    s.arms.push_back({E{E::Num{1}}, std::move(*body)});
    return S{std::move(s)};
  }
  if (eat_kw("return")) {
    // The value is absent only before a line break or the end of the script, so a bare return
    // needs its end word on a later line; in return endif, the word endif is read as the value.
    if (cur().get<Tok::Newline>() || cur().get<Tok::Eof>()) return S{S::Return{}};
    auto v = top_expr();
    if (!v) return std::unexpected(std::move(v.error()));
    return S{S::Return{std::move(*v)}};
  }
  if (eat_kw("break")) return S{S::Break{}};
  if (eat_kw("continue")) return S{S::Continue{}};
  if (eat_kw("exit")) return S{S::Exit{}};
  if (eat_kw("throw")) {
    auto v = top_expr();
    if (!v) return std::unexpected(std::move(v.error()));
    return S{S::Throw{std::move(*v)}};
  }
  auto e = top_expr();
  if (!e) return std::unexpected(std::move(e.error()));
  // No operator table holds "=", so top_expr stops in front of it, and the left side may be any
  // expression at this stage. The value stops at a second "=" too, so a = b = c fails with
  // unexpected "=".
  if (cur().is_op("=")) {
    advance();
    auto v = top_expr();
    if (!v) return std::unexpected(std::move(v.error()));
    return S{S::Assign{std::move(*e), std::move(*v)}};
  }
  return S{S::Expr{std::move(*e)}};
}

// Each infix level is a loop, so a long chain nests to the left in the tree
// without deepening the parser's own recursion.
PRes<E> Parser::expr() {
  // One guard also covers the four infix levels below, which are entered only by way of expr.
  Nest nest(*this);
  if (!nest.ok()) return too_deep();
  auto left = and_expr();
  if (!left) return left;
  while (true) {
    const std::string_view op = level_op(cur(), kOr);
    if (op.empty()) break;
    advance();
    if (auto c = count_operator(cur().line); !c) return std::unexpected(std::move(c.error()));
    auto right = and_expr();
    if (!right) return right;
    // The tree so far moves into the new left operand: a | b | c becomes (a | b) | c.
    left = infix(op, std::move(*left), std::move(*right));
  }
  return left;
}

// Binds tighter than |, so a | b & c groups as a | (b & c).
PRes<E> Parser::and_expr() {
  auto left = cmp_expr();
  if (!left) return left;
  while (true) {
    const std::string_view op = level_op(cur(), kAnd);
    if (op.empty()) break;
    advance();
    if (auto c = count_operator(cur().line); !c) return std::unexpected(std::move(c.error()));
    auto right = cmp_expr();
    if (!right) return right;
    left = infix(op, std::move(*left), std::move(*right));
  }
  return left;
}

// A chain is not a range test: 1 < 2 < 3 is (1 < 2) < 3.
PRes<E> Parser::cmp_expr() {
  auto left = add_expr();
  if (!left) return left;
  while (true) {
    const std::string_view op = level_op(cur(), kCompare);
    if (op.empty()) break;
    advance();
    if (auto c = count_operator(cur().line); !c) return std::unexpected(std::move(c.error()));
    auto right = add_expr();
    if (!right) return right;
    left = infix(op, std::move(*left), std::move(*right));
  }
  return left;
}

// A Newline token is no operator, so outside brackets a line that starts with "-" begins a new
// statement instead of continuing the sum.
PRes<E> Parser::add_expr() {
  auto left = mul_expr();
  if (!left) return left;
  while (true) {
    const std::string_view op = level_op(cur(), kAdd);
    if (op.empty()) break;
    advance();
    if (auto c = count_operator(cur().line); !c) return std::unexpected(std::move(c.error()));
    auto right = mul_expr();
    if (!right) return right;
    left = infix(op, std::move(*left), std::move(*right));
  }
  return left;
}

// Operands come from unary, so a * -b needs no parentheses.
PRes<E> Parser::mul_expr() {
  auto left = unary();
  if (!left) return left;
  while (true) {
    const std::string_view op = level_op(cur(), kMul);
    if (op.empty()) break;
    advance();
    if (auto c = count_operator(cur().line); !c) return std::unexpected(std::move(c.error()));
    auto right = unary();
    if (!right) return right;
    left = infix(op, std::move(*left), std::move(*right));
  }
  return left;
}

PRes<E> Parser::unary() {
  // Each prefix operator recurses without passing through expr, so a long run of signs needs this
  // guard.
  Nest nest(*this);
  if (!nest.ok()) return too_deep();
  if (cur().is_op("+")) {
    advance();
    // A plus leaves no node: +x yields the tree of x.
    return unary();
  }
  if (cur().is_op("-")) {
    advance();
    auto operand = unary();
    if (!operand) return operand;
    return E{E::Neg{box(std::move(*operand))}};
  }
  // Negation binds tighter than comparison: not a == b is (not a) == b.
  if (is_kw("not") || is_kw("!")) {
    const bool word = is_kw("not");
    advance();
    // "not" followed by "!" makes a single negation, whereas !!x builds two Not nodes.
    if (word && is_kw("!")) advance();
    auto operand = unary();
    if (!operand) return operand;
    return E{E::Not{box(std::move(*operand))}};
  }
  auto base = primary();
  if (!base) return base;
  // Suffixes attach before the prefix operator, so -a.b negates the member a.b.
  return postfix(std::move(*base));
}

PRes<E> Parser::primary() {
  const Token& t = cur();
  if (const auto* n = t.get<Tok::Num>()) {
    const double v = n->value;
    advance();
    return E{E::Num{v}};
  }
  if (const auto* s = t.get<Tok::Str>()) {
    E e{E::Str{s->text}};
    advance();
    return e;
  }
  if (const auto* id = t.get<Tok::Ident>()) {
    const std::string& w = id->text;
    // A literal word that is called is a function name, so "Null()" asks
    // for a function by that name (and is refused as unknown) rather than
    // calling a value.
    const bool called = at(pos_ + 1).is_op("(");
    // true and false become the numbers 1 and 0. The literal words match in any case, while other
    // names keep their spelling.
    E e = called                     ? E{E::Ident{w}}
          : same_word(w, "true")     ? E{E::Num{1}}
          : same_word(w, "false")    ? E{E::Num{0}}
          : same_word(w, "null")     ? E{E::Null{}}
          : same_word(w, "nan")      ? E{E::Num{std::numeric_limits<double>::quiet_NaN()}}
          : same_word(w, "infinity") ? E{E::Num{std::numeric_limits<double>::infinity()}}
                                     : E{E::Ident{w}};
    advance();
    return e;
  }
  if (t.is_op("(")) {
    advance();
    auto inner = expr();
    if (!inner) return inner;
    if (auto k = expect_op(")"); !k) return std::unexpected(std::move(k.error()));
    return inner;
  }
  // Also reached when an operand is missing: a + at the end of a line gives "unexpected end of
  // line".
  return unexpected();
}

// Wraps base once per suffix, left to right: a.b[0](c) calls the result of indexing member b of a.
// A Newline ends the loop, so "(" on the next line starts a new statement.
PRes<E> Parser::postfix(E base) {
  for (;;) {
    const Token& t = cur();
    if (t.is_op("(")) {
      if (auto c = count_operator(t.line); !c) return std::unexpected(std::move(c.error()));
      advance();
      // The lexer drops line breaks inside brackets but still adds a Newline before Eof; skipping
      // it makes an unfinished f( report "unexpected end of script".
      skip_newlines();
      E::Call call{box(std::move(base)), {}};
      if (!cur().is_op(")")) {
        for (;;) {
          auto a = expr();
          if (!a) return a;
          call.args.push_back(std::move(*a));
          skip_newlines();
          if (!cur().is_op(",")) break;
          advance();
          skip_newlines();
        }
      }
      if (auto k = expect_op(")"); !k) return std::unexpected(std::move(k.error()));
      base = E{std::move(call)};
    } else if (t.is_op(".") || t.is_op("..")) {
      const bool dots = t.is_op("..");
      if (auto c = count_operator(t.line); !c) return std::unexpected(std::move(c.error()));
      advance();
      // Any identifier will do, keywords included, so a.end is a member access.
      const auto* name = cur().get<Tok::Ident>();
      if (!name) return at_line(cur().line, dots ? "expected a name after .." : "expected a name after .");
      std::string text = name->text;
      advance();
      if (dots)
        base = E{E::Descendant{box(std::move(base)), std::move(text)}};
      else
        base = E{E::Member{box(std::move(base)), std::move(text)}};
    } else if (t.is_op("[")) {
      if (auto c = count_operator(t.line); !c) return std::unexpected(std::move(c.error()));
      advance();
      ast::Idx idx;
      // The sign picks the kind: [+2] and [-1] are Relative 2 and -1, while [2] is At. Only a lone
      // signed number qualifies, so [-1 + i] falls through to At with a whole expression.
      const auto* rel = at(pos_ + 1).get<Tok::Num>();
      if (cur().is_op("*") && at(pos_ + 1).is_op("]")) {
        idx.kind = ast::Idx::All{};
        advance();
      } else if ((cur().is_op("+") || cur().is_op("-")) && rel && at(pos_ + 2).is_op("]") &&
                 std::isfinite(rel->value) && rel->value < 1'000'000) {
        // Truncation drops the fraction, so [-1.9] gives -1. The bound in the condition keeps the
        // cast in range; [+1000000] misses it and is parsed as an ordinary At expression.
        const auto n = static_cast<std::int64_t>(std::trunc(rel->value));
        idx.kind = ast::Idx::Relative{cur().is_op("-") ? -n : n};
        // Steps over the sign and then the number, after the line above has read the sign.
        advance();
        advance();
      } else {
        auto e = expr();
        if (!e) return e;
        idx.kind = ast::Idx::At{box(std::move(*e))};
      }
      if (auto k = expect_op("]"); !k) return std::unexpected(std::move(k.error()));
      base = E{E::Index{box(std::move(base)), std::move(idx)}};
    } else {
      return base;
    }
  }
}

}  // namespace quarn_js::formcalc::parser
