#pragma once
// The FormCalc syntax tree: what the parser produces and the interpreter
// walks. Every sub-expression and statement list is owned by its parent, so a
// tree is freed with its root; only function records are shared, because the
// interpreter keeps them in its function table after the declaring statement
// has run.
//
// What the interpreter relies on from whoever builds a tree:
// - word operators ("or", "and", "eq", "ne", "lt", "le", "gt", "ge") arrive
//   as their symbols, so `Infix::op` is one of "|", "&", "==", "<>", "<",
//   "<=", ">", ">=", "+", "-", "*", "/";
// - "true", "false", "nan" and "infinity" arrive as `Num` 1, 0, NaN and
//   +infinity, "null" as `Null`; parentheses and a prefix plus leave no node;
// - "do ... end" arrives as an `If` with one arm whose condition is `Num` 1;
// - "[*]" is `Idx::All`, "[+n]" and "[-n]" with a literal n are
//   `Idx::Relative`, every other index `Idx::At`;
// - names keep the case in which they were written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn_js::formcalc {

struct Func;

namespace ast {

struct Expr;
struct Stmt;

// The index of an indexed reference.
struct Idx {
  struct All {};  // [*]
  struct At {     // [expression]
    std::unique_ptr<Expr> expr;
  };
  struct Relative {  // [+n] or [-n]
    std::int64_t offset = 0;
  };
  std::variant<All, At, Relative> kind;
};

struct Expr {
  struct Num {
    double value = 0;
  };
  struct Str {
    std::string text;
  };
  struct Null {};
  struct Ident {
    std::string name;
  };
  struct Member {  // a.b
    std::unique_ptr<Expr> object;
    std::string name;
  };
  struct Index {  // a[...]
    std::unique_ptr<Expr> object;
    Idx index;
  };
  struct Descendant {  // a..b
    std::unique_ptr<Expr> object;
    std::string name;
  };
  struct Call {
    std::unique_ptr<Expr> callee;
    std::vector<Expr> args;
  };
  struct Neg {
    std::unique_ptr<Expr> operand;
  };
  struct Not {
    std::unique_ptr<Expr> operand;
  };
  // Chains are nested to the left: a - b - c is (a - b) - c.
  struct Infix {
    std::string op;
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
  };

  std::variant<Num, Str, Null, Ident, Member, Index, Descendant, Call, Neg, Not, Infix> kind;
};

using Block = std::vector<Stmt>;

struct Stmt {
  struct Var {
    std::string name;
    std::optional<ast::Expr> init;
  };
  struct Assign {
    ast::Expr target;
    ast::Expr value;
  };
  struct Expr {
    ast::Expr expr;
  };
  struct If {
    struct Arm {
      ast::Expr cond;
      Block body;
    };
    std::vector<Arm> arms;
    std::optional<Block> otherwise;
  };
  struct While {
    ast::Expr cond;
    Block body;
  };
  struct For {
    std::string var;
    ast::Expr start;
    ast::Expr end;
    std::optional<ast::Expr> step;
    bool upto = true;  // false for "downto"
    Block body;
  };
  struct Foreach {
    std::string var;
    std::vector<ast::Expr> items;
    Block body;
  };
  struct Func {
    std::string name;  // as written
    std::shared_ptr<const formcalc::Func> func;
  };
  struct Return {
    std::optional<ast::Expr> value;
  };
  struct Break {};
  struct Continue {};
  struct Exit {};
  struct Throw {
    ast::Expr value;
  };

  std::variant<Var, Assign, Expr, If, While, For, Foreach, Func, Return, Break, Continue, Exit, Throw> kind;
};

}  // namespace ast

// A user function: immutable once built, shared between the tree that
// declared it and the interpreter's function table.
struct Func {
  std::vector<std::string> params;
  ast::Block body;
};

}  // namespace quarn_js::formcalc
