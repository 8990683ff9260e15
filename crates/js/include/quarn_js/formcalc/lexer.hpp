#pragma once
// The FormCalc tokenizer: the whole script text to a list of tokens, each
// with the line on which it was completed. A line end outside brackets is a
// token of its own, because FormCalc statements end at line ends only where
// the grammar says so; inside "(" or "[" an expression runs on over lines.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn_js::formcalc::lexer {

struct Tok {
  // Never negative: a minus sign is an operator.
  struct Num {
    double value = 0;
  };
  // The content of a string literal.
  struct Str {
    std::string text;
  };
  // A name as written; keywords and word operators are names too.
  struct Ident {
    std::string text;
  };
  // One of the fixed operator texts (static storage).
  struct Op {
    std::string_view text;
  };
  struct Newline {};
  struct Eof {};
  std::variant<Num, Str, Ident, Op, Newline, Eof> kind;
};

struct Token {
  Tok tok;
  std::uint64_t line = 0;

  template <typename T>
  const T* get() const {
    return std::get_if<T>(&tok.kind);
  }
  // True for the operator token with exactly this text.
  bool is_op(std::string_view text) const {
    const auto* op = get<Tok::Op>();
    return op && op->text == text;
  }
};

// The tokens of a script, ending with a `Newline` and an `Eof` on the last
// line; or the first lexical error ("line {}: ...").
std::expected<std::vector<Token>, std::string> tokenize(std::string_view source);

// A character quoted for a message: in single quotes, with a quote, a
// backslash and control characters escaped ("'#'", "'\\''").
std::string quote_char(char32_t c);
// A text quoted for a message: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quote_text(std::string_view text);

}  // namespace quarn_js::formcalc::lexer
