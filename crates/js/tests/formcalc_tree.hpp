/*
 * Builds FormCalc syntax trees by nesting calls, without going through the parser. Expression
 * helpers return an Expr, statement helpers wrap expressions and blocks into a Stmt, and block()
 * gathers statements in the order given. Arguments are taken by value and moved into the node, so
 * a tree owns its parts and a named Expr passed with std::move must not be used again. Some names
 * end in an underscore because the bare word is reserved in C++.
 */
#pragma once
// Short hands for building FormCalc syntax trees in tests, so a test reads
// close to the script it stands for.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarn_js/formcalc/ast.hpp"

namespace fc_tree {

using quarn_js::formcalc::Func;
using quarn_js::formcalc::ast::Block;
using quarn_js::formcalc::ast::Expr;
using quarn_js::formcalc::ast::Idx;
using quarn_js::formcalc::ast::Stmt;

// Puts an operand on the heap, since an Expr cannot hold another Expr by value inside itself.
inline std::unique_ptr<Expr> box(Expr e) {
  return std::make_unique<Expr>(std::move(e));
}

inline Expr num(double v) {
  return Expr{Expr::Num{v}};
}
inline Expr str(std::string s) {
  return Expr{Expr::Str{std::move(s)}};
}
inline Expr null() {
  return Expr{Expr::Null{}};
}
inline Expr id(std::string name) {
  return Expr{Expr::Ident{std::move(name)}};
}
inline Expr neg(Expr e) {
  return Expr{Expr::Neg{box(std::move(e))}};
}
inline Expr not_(Expr e) {
  return Expr{Expr::Not{box(std::move(e))}};
}
// The operator is passed on as text and not checked here, so a misspelled one still builds a node.
inline Expr bin(std::string op, Expr l, Expr r) {
  return Expr{Expr::Infix{std::move(op), box(std::move(l)), box(std::move(r))}};
}
inline Expr member(Expr base, std::string name) {
  return Expr{Expr::Member{box(std::move(base)), std::move(name)}};
}

// Pushes the arguments one by one from left to right. A braced initializer list would copy the
// expressions instead of moving them.
template <typename... A>
std::vector<Expr> exprs(A... a) {
  std::vector<Expr> v;
  (v.push_back(std::move(a)), ...);
  return v;
}
// The callee is an identifier expression, not a bare name, so call("f", num(1)) holds id("f") and
// a list of one.
template <typename... A>
Expr call(std::string name, A... args) {
  return Expr{Expr::Call{box(id(std::move(name))), exprs(std::move(args)...)}};
}
// For argument lists that already exist as a vector, for example when their length is only known
// at run time.
inline Expr call_v(std::string name, std::vector<Expr> args) {
  return Expr{Expr::Call{box(id(std::move(name))), std::move(args)}};
}

template <typename... S>
Block block(S... s) {
  Block b;
  (b.push_back(std::move(s)), ...);
  return b;
}

inline Stmt expr(Expr e) {
  return Stmt{Stmt::Expr{std::move(e)}};
}
// No initial value is not the same tree as var(name, null()), which holds an explicit null
// expression.
inline Stmt var(std::string name) {
  return Stmt{Stmt::Var{std::move(name), std::nullopt}};
}
inline Stmt var(std::string name, Expr init) {
  return Stmt{Stmt::Var{std::move(name), std::move(init)}};
}
inline Stmt assign(Expr target, Expr value) {
  return Stmt{Stmt::Assign{std::move(target), std::move(value)}};
}
inline Stmt set(std::string name, Expr value) {
  return assign(id(std::move(name)), std::move(value));
}
inline Stmt while_(Expr cond, Block body) {
  return Stmt{Stmt::While{std::move(cond), std::move(body)}};
}
// Makes a single arm and leaves the else part at its default; if_else sets it, even when the block
// given is empty.
inline Stmt if_(Expr cond, Block body) {
  Stmt::If s;
  s.arms.push_back({std::move(cond), std::move(body)});
  return Stmt{std::move(s)};
}
inline Stmt if_else(Expr cond, Block body, Block otherwise) {
  Stmt::If s;
  s.arms.push_back({std::move(cond), std::move(body)});
  s.otherwise = std::move(otherwise);
  return Stmt{std::move(s)};
}
// The missing step is stored as nullopt, leaving the default to whoever reads the tree. In the
// node the step comes before the direction flag, unlike the argument order here.
inline Stmt for_(std::string v, Expr from, bool upto, Expr to, Block body) {
  return Stmt{Stmt::For{std::move(v), std::move(from), std::move(to), std::nullopt, upto, std::move(body)}};
}
inline Stmt for_step(std::string v, Expr from, bool upto, Expr to, Expr step, Block body) {
  return Stmt{
      Stmt::For{std::move(v), std::move(from), std::move(to), std::move(step), upto, std::move(body)}};
}
inline Stmt foreach_(std::string v, std::vector<Expr> items, Block body) {
  return Stmt{Stmt::Foreach{std::move(v), std::move(items), std::move(body)}};
}
// The function body sits behind a shared pointer, so a holder of that pointer can keep it alive
// after the tree is gone.
inline Stmt func(std::string name, std::vector<std::string> params, Block body) {
  auto f = std::make_shared<Func>();
  f->params = std::move(params);
  f->body = std::move(body);
  return Stmt{Stmt::Func{std::move(name), std::move(f)}};
}
// A return without a value, kept apart from ret(null()).
inline Stmt ret() {
  return Stmt{Stmt::Return{std::nullopt}};
}
inline Stmt ret(Expr e) {
  return Stmt{Stmt::Return{std::move(e)}};
}
inline Stmt brk() {
  return Stmt{Stmt::Break{}};
}
inline Stmt cont() {
  return Stmt{Stmt::Continue{}};
}
inline Stmt exit_() {
  return Stmt{Stmt::Exit{}};
}
inline Stmt throw_(Expr e) {
  return Stmt{Stmt::Throw{std::move(e)}};
}

}  // namespace fc_tree
