// The FormCalc tokenizer and parser: trees written back as compact
// S-expressions, and every error with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quarn_js/formcalc/parser.hpp"
#include "quarn_platform/numbers.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ast = quarn_js::formcalc::ast;
using quarn_js::formcalc::is_limit;
using quarn_js::formcalc::lexer::Tok;
using quarn_js::formcalc::lexer::Token;
using quarn_js::formcalc::parser::describe;
using quarn_js::formcalc::parser::parse;

std::string show(const ast::Expr& e);
// Statements and blocks contain each other, so show for a statement has to see this overload
// before the block version is defined. Argument-dependent lookup would not find it, because the
// node types live in another namespace.
std::string show(const ast::Block& b);

std::string show_num(double v) {
  // NaN gets a fixed spelling here, before the number formatter is reached. Infinity does go
  // through the formatter, and the literal table expects it back as inf.
  if (std::isnan(v)) return "nan";
  return quarn_platform::numbers::format_plain(v);
}

std::string show(const ast::Expr& e) {
  using E = ast::Expr;
  // std::visit needs an overload for each alternative of the kind, so a new kind of expression
  // stops this from compiling until it is given a spelling here. The operands recurse through
  // show, and the added parentheses make the grouping chosen by the parser visible.
  struct V {
    std::string operator()(const E::Num& n) const { return show_num(n.value); }
    // The quotes tell a string from an identifier of the same text. Nothing inside is escaped: a
    // doubled quote in the source comes out as one, as in 'a"b', and a line feed is printed raw.
    std::string operator()(const E::Str& s) const { return "'" + s.text + "'"; }
    std::string operator()(const E::Null&) const { return "null"; }
    std::string operator()(const E::Ident& i) const { return i.name; }
    std::string operator()(const E::Member& m) const { return "(. " + show(*m.object) + " " + m.name + ")"; }
    std::string operator()(const E::Descendant& m) const {
      return "(.. " + show(*m.object) + " " + m.name + ")";
    }
    std::string operator()(const E::Index& x) const {
      // The three forms are kept apart because the parser treats them differently. A signed
      // literal is an offset, so a[-1] gives "rel -1" and a[+2.7] gives "rel 2" with the fraction
      // dropped. The unsigned a[1] gives "at 1", and a[-1000000] is expected as an ordinary
      // expression, "at (neg 1000000)".
      struct I {
        std::string operator()(const ast::Idx::All&) const { return "*"; }
        std::string operator()(const ast::Idx::At& a) const { return "at " + show(*a.expr); }
        std::string operator()(const ast::Idx::Relative& r) const {
          return "rel " + std::to_string(r.offset);
        }
      };
      return "([] " + show(*x.object) + " " + std::visit(I{}, x.index.kind) + ")";
    }
    std::string operator()(const E::Call& c) const {
      // The callee is an expression and not just a name, so a call on a member prints the whole
      // path first: a.b(2) becomes (call (. a b) 2). With no arguments the loop adds nothing and
      // f() is (call f).
      std::string out = "(call " + show(*c.callee);
      for (const E& a : c.args) out += " " + show(a);
      return out + ")";
    }
    std::string operator()(const E::Neg& n) const { return "(neg " + show(*n.operand) + ")"; }
    std::string operator()(const E::Not& n) const { return "(not " + show(*n.operand) + ")"; }
    std::string operator()(const E::Infix& i) const {
      // The operator is printed as the tree stores it. Word forms have become symbols by then:
      // "or" shows as | and "LT" as <.
      return "(" + i.op + " " + show(*i.left) + " " + show(*i.right) + ")";
    }
  };
  return std::visit(V{}, e.kind);
}

std::string show(const ast::Stmt& s) {
  using S = ast::Stmt;
  struct V {
    std::string operator()(const S::Var& v) const {
      // A missing initialiser is left out and not shown as null, so "var v" and "var v = null"
      // give different trees.
      return "(var " + v.name + (v.init ? " " + show(*v.init) : "") + ")";
    }
    std::string operator()(const S::Assign& a) const {
      return "(= " + show(a.target) + " " + show(a.value) + ")";
    }
    // An expression used as a statement gets no wrapper, so the script "1" prints as {1}.
    std::string operator()(const S::Expr& e) const { return show(e.expr); }
    std::string operator()(const S::If& i) const {
      std::string out = "(if";
      // Arms keep their source order, and an elseif is one more condition and block in the same
      // list, not a nested if: two arms give (if a {1} b {2}). The word else marks the fallback so
      // that it cannot be read as another arm.
      for (const auto& arm : i.arms) out += " " + show(arm.cond) + " " + show(arm.body);
      if (i.otherwise) out += " else " + show(*i.otherwise);
      return out + ")";
    }
    std::string operator()(const S::While& w) const {
      return "(while " + show(w.cond) + " " + show(w.body) + ")";
    }
    std::string operator()(const S::For& f) const {
      // A step shows up only if the source wrote one. A downto loop without a step therefore
      // prints no implied -1.
      return "(for " + f.var + " " + show(f.start) + (f.upto ? " upto " : " downto ") + show(f.end) +
             (f.step ? " step " + show(*f.step) : "") + " " + show(f.body) + ")";
    }
    std::string operator()(const S::Foreach& f) const {
      std::string out = "(foreach " + f.var + " (";
      for (std::size_t k = 0; k < f.items.size(); ++k) out += (k ? " " : "") + show(f.items[k]);
      return out + ") " + show(f.body) + ")";
    }
    std::string operator()(const S::Func& f) const {
      std::string out = "(func " + f.name + " (";
      for (std::size_t k = 0; k < f.func->params.size(); ++k) out += (k ? " " : "") + f.func->params[k];
      return out + ") " + show(f.func->body) + ")";
    }
    std::string operator()(const S::Return& r) const {
      return r.value ? "(return " + show(*r.value) + ")" : "(return)";
    }
    std::string operator()(const S::Break&) const { return "(break)"; }
    std::string operator()(const S::Continue&) const { return "(continue)"; }
    std::string operator()(const S::Exit&) const { return "(exit)"; }
    std::string operator()(const S::Throw& t) const { return "(throw " + show(t.value) + ")"; }
  };
  return std::visit(V{}, s.kind);
}

std::string show(const ast::Block& b) {
  std::string out = "{";
  // The separator goes before each statement but the first, so an empty block is {} and two
  // statements are {a; b}.
  for (std::size_t k = 0; k < b.size(); ++k) out += (k ? "; " : "") + show(b[k]);
  return out + "}";
}

// The tree of a script, or its error prefixed with "!".
std::string tree(const std::string& source) {
  auto r = parse(source);
  // A printed tree begins with a brace, so the leading "!" is enough to keep an error from passing
  // for a tree in the tables below.
  if (!r) return "!" + r.error();
  return show(*r);
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The expected trees fix the binding order, loosest first: or, and, comparisons, additive,
// multiplicative, unary. Equality and ordering share one level and group from the left, which is
// why "a eq b ne c LT d" puts the == innermost. Unary plus leaves no node. In "5e" the letter has
// no exponent digits after it, so the number ends at 5 and e starts a new statement.
TEST(FormcalcParser, ExpressionsAndPrecedence) {
  const struct {
    const char* source;
    const char* tree;
  } cases[] = {
      {"1 + 2 * 3", "{(+ 1 (* 2 3))}"},
      {"1 - 2 - 3", "{(- (- 1 2) 3)}"},
      {"a or b and c", "{(| a (& b c))}"},
      {"a | b & c == d", "{(| a (& b (== c d)))}"},
      {"a < b == c", "{(== (< a b) c)}"},
      {"a eq b ne c LT d le e GT f ge g", "{(>= (> (<= (< (<> (== a b) c) d) e) f) g)}"},
      {"a + b <> c * d", "{(<> (+ a b) (* c d))}"},
      {"(1 + 2) * 3", "{(* (+ 1 2) 3)}"},
      {"- -x", "{(neg (neg x))}"},
      {"+x", "{x}"},
      {"-a * b", "{(* (neg a) b)}"},
      {"not !x", "{(not x)}"},
      {"!x", "{(not x)}"},
      {"not not x", "{(not (not x))}"},
      {"TRUE + False + null + NaN + infinity", "{(+ (+ (+ (+ 1 0) null) nan) inf)}"},
      // Called, the literal words are function names like any other.
      {"Null() + true(1)", "{(+ (call Null) (call true 1))}"},
      {"\"a\"\"b\"", "{'a\"b'}"},
      {"1. + .5 + 2e3 + 1E-2", "{(+ (+ (+ 1 0.5) 2000) 0.01)}"},
      {"5e", "{5; e}"},
      {"f()", "{(call f)}"},
      {"f(1, g(2))", "{(call f 1 (call g 2))}"},
      {"a.b.c", "{(. (. a b) c)}"},
      {"a..b", "{(.. a b)}"},
      {"a.if.!", "{(. (. a if) !)}"},
      {"$form.x", "{(. $form x)}"},
      {"_x + $", "{(+ _x $)}"},
      {"a[*]", "{([] a *)}"},
      {"a[-1]", "{([] a rel -1)}"},
      {"a[+2.7]", "{([] a rel 2)}"},
      {"a[1]", "{([] a at 1)}"},
      {"a[-1000000]", "{([] a at (neg 1000000))}"},
      {"a[i + 1].b(2)", "{(call (. ([] a at (+ i 1)) b) 2)}"},
      {"Straße.größe", "{(. Straße größe)}"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.source), c.tree) << c.source;
}

// Statements need no separator, as "a = 1 b = 2" shows. A closing word that does not fit the open
// construct is read as a name: endwhile inside an if becomes a plain identifier, and "then = 1" is
// an assignment. Line ends are skipped inside parentheses, but one after return ends it without a
// value. A bare do block becomes an if whose condition is 1.
TEST(FormcalcParser, Statements) {
  const struct {
    const char* source;
    const char* tree;
  } cases[] = {
      {"", "{}"},
      {"; only a comment\n// and another\n\n", "{}"},
      {"a = 1 b = 2", "{(= a 1); (= b 2)}"},
      {"x.rawValue = y", "{(= (. x rawValue) y)}"},
      {"var v\nvar w = 2", "{(var v); (var w 2)}"},
      {"IF A THEN B ENDIF", "{(if A {B})}"},
      {"if a then 1 elseif b then 2 elseif c then 3 else 4 endif", "{(if a {1} b {2} c {3} else {4})}"},
      {"if a then endwhile endif", "{(if a {endwhile})}"},
      {"while i < 3 do i = i + 1 endwhile", "{(while (< i 3) {(= i (+ i 1))})}"},
      {"for i = 1 upto n step 2 do break endfor", "{(for i 1 upto n step 2 {(break)})}"},
      {"for i = 9 downto 0 do continue endfor", "{(for i 9 downto 0 {(continue)})}"},
      {"foreach x in (a, b[*]) do exit endfor", "{(foreach x (a ([] b *)) {(exit)})}"},
      {"foreach x in () do endfor", "{(foreach x () {})}"},
      {"func f(a, b) do return a + b endfunc", "{(func f (a b) {(return (+ a b))})}"},
      {"func g() do return\nendfunc", "{(func g () {(return)})}"},
      {"do\nx = 1\nend", "{(if 1 {(= x 1)})}"},
      {"throw \"no\"", "{(throw 'no')}"},
      {"then = 1", "{(= then 1)}"},
      {"a = (1 +\n2)", "{(= a (+ 1 2))}"},
      {"f(1,\n 2\n)", "{(call f 1 2)}"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.source), c.tree) << c.source;
}

TEST(FormcalcParser, ErrorsNameTheirLine) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"a = 1 +\n2", "line 2: unexpected end of line"},
      {"a = 1\nb = 2\nc = \"open", "line 3: unterminated string"},
      {"1.2.3", "line 1: bad number 1.2.3"},
      {"1..2", "line 1: expected a name after .."},
      {"a.\n", "line 2: expected a name after ."},
      {"x = 3 # 4", "line 1: unexpected character '#'"},
      {"x = '", "line 1: unexpected character '\\''"},
      {"x = \\", "line 1: unexpected character '\\\\'"},
      {"if a\nthen b endif", "line 2: expected then"},
      {"if a then b", "line 1: expected endif"},
      {"while a b endwhile", "line 1: expected do"},
      {"while a do b", "line 1: expected endwhile"},
      {"for 1 = 2 upto 3 do endfor", "line 1: expected a variable after for"},
      {"\nfor i 2 upto 3 do endfor", "line 2: expected ="},
      {"for i = 1 to 3 do endfor", "line 1: expected upto or downto"},
      {"for i = 1 upto 3 do", "line 1: expected endfor"},
      {"foreach 1 in (a) do endfor", "line 1: expected a variable after foreach"},
      {"foreach x on (a) do endfor", "line 1: expected in"},
      {"foreach x in a do endfor", "line 1: expected ("},
      {"func (a) do endfunc", "line 1: expected a name after func"},
      {"func f(a,) do endfunc", "line 1: expected a parameter name"},
      {"func f(a b) do endfunc", "line 1: expected )"},
      {"func f() do", "line 1: expected endfunc"},
      {"var 3", "line 1: expected a name after var"},
      {"do x", "line 1: expected end"},
      {"f(1,)", "line 1: unexpected \")\""},
      {"(1 + 2", "line 1: expected )"},
      {"a[1", "line 1: expected ]"},
      {"x = \"s\" \"t\" +", "line 1: unexpected end of line"},
      {"x = * 2", "line 1: unexpected \"*\""},
      {"x =\n", "line 2: unexpected end of line"},
      {"(x", "line 1: expected )"},
      {"x = )", "line 1: unexpected \")\""},
      {"x = (\"a\\\"\"\"", "line 1: expected )"},
  };
  // The prefix must be a std::string, since two character pointers cannot be added.
  for (const auto& c : cases) EXPECT_EQ(tree(c.source), std::string("!") + c.error) << c.source;
}

// Numbers are spelled out without an exponent, strings are quoted again with escapes, and names
// keep their case. The token's line is not part of the description.
TEST(FormcalcParser, DescribeNamesEachTokenKind) {
  const struct {
    Tok tok;
    const char* text;
  } cases[] = {
      {Tok{Tok::Num{1.5}}, "number 1.5"},        {Tok{Tok::Num{1e21}}, "number 1000000000000000000000"},
      {Tok{Tok::Num{1e-7}}, "number 0.0000001"}, {Tok{Tok::Str{"a\"b\\c\n"}}, "string \"a\\\"b\\\\c\\n\""},
      {Tok{Tok::Ident{"Then"}}, "Then"},         {Tok{Tok::Op{"<>"}}, "\"<>\""},
      {Tok{Tok::Newline{}}, "end of line"},      {Tok{Tok::Eof{}}, "end of script"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(Token{c.tok, 1}), c.text);
  // The doubled quote belongs to the string, so the token after it is 1 and the error comes from
  // the dangling plus.
  EXPECT_EQ(tree("x = \"q\"\"\" 1 +"), "!line 1: unexpected end of line");
  EXPECT_EQ(tree("f(1 2"), "!line 1: expected )");
  EXPECT_EQ(tree("a = 2\n\"x\" \"y\" )"), "!line 2: unexpected \")\"");
}

TEST(FormcalcParser, StringsKeepLineFeedsAndCountTheirLines) {
  EXPECT_EQ(tree("x = \"a\nb\" +"), "!line 2: unexpected end of line");
  EXPECT_EQ(tree("x = \"a\nb\""), "{(= x 'a\nb')}");
  const std::string big(1'048'576, 'x');
  // The longest accepted string is 1,048,576 bytes. The 10 extra characters are the 7 of {(= s '
  // and the 3 of ')} around it.
  EXPECT_EQ(tree("s = \"" + big + "\"").size(), 1'048'576u + 10u);
  // One byte more is refused, and this error carries a line, unlike the nesting one.
  EXPECT_EQ(tree("\ns = \"" + big + "y\""), "!line 2: a string is too long");
}

TEST(FormcalcParser, NestingLimit) {
  // A parenthesis uses up two levels and a minus sign one: 30 parentheses take 60 and fit, while
  // 31 take 62 and fail, just as 62 minus signs do. Parentheses leave no node, so the accepted
  // case prints as a bare 1.
  EXPECT_EQ(tree(repeat("(", 30) + "1" + repeat(")", 30)), "{1}");
  EXPECT_EQ(tree(repeat("(", 31) + "1" + repeat(")", 31)), "!the script is nested too deeply");
  // Comparing the first characters is enough, because a failure would start with "!".
  EXPECT_EQ(tree(repeat("-", 61) + "1").substr(0, 6), "{(neg ");
  EXPECT_EQ(tree(repeat("-", 62) + "1"), "!the script is nested too deeply");
  // Statement lists count too: each "do" block adds one level.
  EXPECT_EQ(tree(repeat("do ", 61) + "1" + repeat(" end", 61)).substr(0, 5), "{(if ");
  EXPECT_EQ(tree(repeat("do ", 62) + "1" + repeat(" end", 62)), "!the script is nested too deeply");
  // A deep script fails cleanly rather than exhausting the stack.
  EXPECT_EQ(tree(repeat("(", 100'000)), "!the script is nested too deeply");
}

TEST(FormcalcParser, ExpressionLengthLimit) {
  // A run of infix operators counts towards length and not nesting, so 1000 of them pass although
  // the limit on depth is far lower. The 1001st is refused.
  EXPECT_EQ(tree("x = 1" + repeat(" + 1", 1000)).substr(0, 7), "{(= x (");
  EXPECT_EQ(tree("x = 1" + repeat(" + 1", 1001)), "!line 1: an expression is too long");
  // Each side of an assignment and each statement counts afresh.
  const std::string half = "a" + repeat(".b", 1000);
  // Together the two sides hold 2000 operators, which passes only because the count restarts after
  // the equals sign.
  EXPECT_EQ(tree(half + " = " + half).substr(0, 4), "{(= ");
  // Calls count as postfix operators too, and the second statement starts again from zero.
  EXPECT_EQ(tree("f" + repeat("(1)", 1000) + "\n" + half).substr(0, 7), "{(call ");
  // The line of a postfix operator is its own; that of an infix one the line
  // of the token after it.
  EXPECT_EQ(tree("(a" + repeat(".b", 1000) + "\n.b)"), "!line 2: an expression is too long");
  EXPECT_EQ(tree("(1" + repeat(" + 1", 1000) + " +\n1)"), "!line 2: an expression is too long");
}

TEST(FormcalcParser, LimitMessagesAreRecognisedExactly) {
  for (const char* m : {"a list is too long", "a string is too long", "the script ran too long",
                        "the script is nested too deeply", "functions are nested too deeply",
                        "the script looped too many times"})
    EXPECT_TRUE(is_limit(m)) << m;
  // The match is on the whole text and its case. An error that has gained a line prefix, as the
  // parser's own "a string is too long" does, is therefore not recognised, while the nesting
  // message has no prefix and is.
  for (const char* m : {"line 1: a string is too long", "The script ran too long", "", "division by zero"})
    EXPECT_FALSE(is_limit(m)) << m;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
