#pragma once
// The FormCalc parser: script text to the statement list the interpreter
// runs. Tokenizing and parsing are all-or-nothing: the first error ends the
// parse with one message and no partial tree. Syntax errors begin
// "line {}: " with a 1-based line; only the nesting limit has no line.
//
// Recursion is bounded by a nesting counter (statement lists, full
// expressions and each prefix-or-primary step, at most 64 deep) and the size
// of one expression by an operator counter (1000 operators), so a hostile
// script can neither exhaust the stack nor build an unbounded tree.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_js/formcalc/ast.hpp"
#include "quarn_js/formcalc/lexer.hpp"

namespace quarn_js::formcalc {

// True exactly for the resource-limit messages of the language ("a list is
// too long", "the script ran too long", ...); a message with a line prefix
// is never one.
bool is_limit(std::string_view message);

}  // namespace quarn_js::formcalc

namespace quarn_js::formcalc::parser {

template <typename T>
using PRes = std::expected<T, std::string>;

// The statements of a whole script, or the first error.
PRes<ast::Block> parse(std::string_view source);

// How a token is named in "unexpected" messages: "number 1.5",
// "string \"a\"", a name as written, "\"+\"", "end of line", "end of script".
std::string describe(const lexer::Token& token);

inline constexpr std::uint32_t kMaxNesting = 64;
inline constexpr std::uint32_t kMaxOperators = 1000;

class Parser {
 public:
  explicit Parser(std::vector<lexer::Token> tokens) : tokens_(std::move(tokens)) {}

  // A statement list up to end of script or, before a statement, one of the
  // end words (left for the caller).
  PRes<ast::Block> block(std::initializer_list<std::string_view> end_words);
  PRes<ast::Expr> expr();
  PRes<ast::Expr> and_expr();
  PRes<ast::Expr> cmp_expr();
  PRes<ast::Expr> add_expr();
  PRes<ast::Expr> mul_expr();
  PRes<ast::Expr> unary();

  // Consumes the current token when it is the word (ASCII case ignored).
  bool eat_kw(std::string_view word);
  PRes<void> expect_kw(std::string_view word);
  PRes<void> expect_op(std::string_view op);

 private:
  class Nest;

  const lexer::Token& cur() const { return at(pos_); }
  const lexer::Token& at(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : eof_; }
  void advance() {
    if (pos_ < tokens_.size()) ++pos_;
  }
  bool is_kw(std::string_view word) const;
  void skip_newlines();

  PRes<ast::Stmt> statement();
  // A statement-level expression: the operator counter starts again.
  PRes<ast::Expr> top_expr();
  PRes<ast::Expr> postfix(ast::Expr base);
  PRes<ast::Expr> primary();
  PRes<void> count_operator(std::uint64_t line);
  std::unexpected<std::string> unexpected() const;

  std::vector<lexer::Token> tokens_;
  std::size_t pos_ = 0;
  std::uint32_t nesting_ = 0;
  std::uint32_t operators_ = 0;
  lexer::Token eof_{lexer::Tok{lexer::Tok::Eof{}}, 0};
};

}  // namespace quarn_js::formcalc::parser
