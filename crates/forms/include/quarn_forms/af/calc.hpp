#pragma once
// Simplified field notation and the field names a calculation script reads,
// found by a light JavaScript scanner (no script is run).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_forms/af/actions.hpp"

namespace quarn_forms::af::calc {

// Half-open UTF-8 byte offsets into the text a token was read from.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Range&) const = default;
};

struct Notation {
  struct Number {
    bool operator==(const Number&) const = default;
  };
  struct Op {
    char op = '+';
    bool operator==(const Op&) const = default;
  };
  // The name with its backslash escapes resolved.
  struct Name {
    std::string name;
    bool operator==(const Name&) const = default;
  };
  std::variant<Number, Op, Name> value;
  bool operator==(const Notation&) const = default;
};

std::vector<std::pair<Range, Notation>> notation_tokens(std::string_view text);
// Where the notation sits between "BVCALC" and "EVCALC" in the first comment
// that holds both.
std::optional<Range> notation_range(std::string_view script, const std::vector<Range>& comments);

struct Js {
  struct Ident {
    bool operator==(const Ident&) const = default;
  };
  struct Str {
    std::string text;
    bool operator==(const Str&) const = default;
  };
  struct Punct {
    char c = 0;
    bool operator==(const Punct&) const = default;
  };
  // A number, template or regular-expression literal.
  struct Other {
    bool operator==(const Other&) const = default;
  };
  std::variant<Ident, Str, Punct, Other> value;
  bool operator==(const Js&) const = default;
};

struct Scanned {
  std::vector<std::pair<Range, Js>> tokens;
  // Comment bodies without their delimiters.
  std::vector<Range> comments;
};
Scanned js_tokens(std::string_view script);

struct Site {
  struct Field {
    std::string name;
    bool operator==(const Field&) const = default;
  };
  struct List {
    std::string text;
    bool operator==(const List&) const = default;
  };
  struct Notation {
    std::string name;
    bool operator==(const Notation&) const = default;
  };
  // A name computed when the script runs.
  struct Built {
    bool operator==(const Built&) const = default;
  };
  std::variant<Field, List, Notation, Built> value;

  std::vector<std::string> names() const;
  bool operator==(const Site&) const = default;
};

std::vector<std::pair<Range, Site>> calculation_sites(std::string_view script);
std::vector<std::string> calculation_reads(std::string_view script);
bool reads_built_names(std::string_view script);

// The JavaScript expression equivalent to a notation: every name becomes
// AFMakeNumber(this.getField("name").value).
std::string notation_js(std::string_view notation);

// The value texts of a field by name: none, one, or several (a list with
// several selections).
using Lookup = std::function<std::vector<std::string>(std::string_view name)>;

// The new value text of a calculated field; nothing when the calculation
// cannot be computed natively (none recognised, a malformed or too deeply
// nested notation, a result that is not finite). Values that are not
// numbers count as 0.
std::optional<std::string> calculate(const Calculate& calculation, const Lookup& lookup);

namespace eval_notation {

// A number or one of the operators + - * / ( ).
using ValueToken = std::variant<double, char>;

// Recursive descent over value tokens with the usual precedence; `cursor`
// moves past what was read. Parentheses and unary minus nest at most 64
// deep.
std::optional<double> expr(std::span<const ValueToken> tokens, std::size_t& cursor, std::size_t depth);
std::optional<double> factor(std::span<const ValueToken> tokens, std::size_t& cursor, std::size_t depth);

}  // namespace eval_notation

// The script with every place that names `old_name` (getField literals,
// simple-calculation lists, notation names) renamed; nothing when no place
// names it, or when the rewrite would change what else the script reads.
std::optional<std::string> rename_in_calculation(std::string_view script, std::string_view old_name,
                                                 std::string_view new_name);

}  // namespace quarn_forms::af::calc
