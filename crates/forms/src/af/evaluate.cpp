// Native calculation (simple operations and simplified field notation), the
// JavaScript form of notation, and renaming fields inside calculations.

#include <cmath>
#include <limits>

#include "af/common.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"

namespace quarn_forms::af::calc {

namespace {

namespace text = quarn_forms::detail;

// Parentheses and unary minus signs nest at most this deep, which bounds
// the recursion on hostile notation.
constexpr std::size_t kMaxNesting = 64;

// Integral values below 1e15 as integers, others in the shortest
// round-trip form, never with an exponent.
std::string result_text(double value) {
  // Shared by simple() and notation(), so both kinds of calculation write a number the same way.
  // Both check for infinity and NaN before they call it.
  return text::plain_decimal(value);
}

// Reads one field for a notation. Just the first value that the lookup returns counts, and a field
// with no value, or with text that does not read as a number, is taken as 0 and does not fail the
// calculation. simple() differs here: it takes every value of a name.
double number_of(const Lookup& lookup, std::string_view name) {
  auto values = lookup(name);
  if (values.empty()) return 0;
  return format::make_number(values.front()).value_or(0);
}

// False for a number token as well as for a different operator, so callers can test any token
// without first asking which kind it holds.
bool is_op(const eval_notation::ValueToken& t, char c) {
  auto op = std::get_if<char>(&t);
  return op && *op == c;
}

// Multiplication and division, the middle level between expr and factor. It works from left to
// right, so 8 / 4 * 2 is (8 / 4) * 2 = 4. Dividing by zero is not caught here: the infinity or NaN
// travels up, and notation() rejects a result that is not finite.
std::optional<double> term(std::span<const eval_notation::ValueToken> tokens, std::size_t& cursor,
                           std::size_t depth) {
  auto value = eval_notation::factor(tokens, cursor, depth);
  if (!value) return std::nullopt;
  while (cursor < tokens.size() && (is_op(tokens[cursor], '*') || is_op(tokens[cursor], '/'))) {
    const bool times = is_op(tokens[cursor], '*');
    ++cursor;
    auto right = eval_notation::factor(tokens, cursor, depth);
    if (!right) return std::nullopt;
    *value = times ? *value * *right : *value / *right;
  }
  return value;
}

// Applies one operation to the values of all the named fields. Unreadable values count as 0 and
// still take part, so they pull down an average and can become the minimum. This path always
// returns a text, never nullopt.
std::optional<std::string> simple(const Calculate::Simple& s, const Lookup& lookup) {
  std::vector<double> values;
  for (const auto& name : s.fields) {
    for (const auto& v : lookup(name)) values.push_back(format::make_number(v).value_or(0));
  }
  double result = 0;
  switch (s.op) {
    case SimpleOp::Sum:
      // Negative zero is the exact identity of floating-point addition: -0.0 + x gives x for both
      // signs of zero, while a start at 0.0 would turn a lone -0.0 into 0.0.
      result = -0.0;
      for (double v : values) result += v;
      break;
    case SimpleOp::Product:
      result = 1;
      for (double v : values) result *= v;
      break;
    case SimpleOp::Average:
      result = -0.0;
      for (double v : values) result += v;
      // With no values the division would be 0 / 0, so the average is set to 0 directly.
      result = values.empty() ? 0 : result / static_cast<double>(values.size());
      break;
    case SimpleOp::Min:
      // Infinity loses to any finite value, so the first one replaces it. With no values it stays,
      // and the finite check after the switch turns it into "0". Max works the same way from the
      // other end.
      result = std::numeric_limits<double>::infinity();
      for (double v : values) result = std::fmin(result, v);
      break;
    case SimpleOp::Max:
      result = -std::numeric_limits<double>::infinity();
      for (double v : values) result = std::fmax(result, v);
      break;
  }
  if (!std::isfinite(result)) return "0";
  return result_text(result);
}

// Evaluates in two passes: every token first becomes a number or an operator character, with field
// names already replaced by their values, and then the eval_notation functions parse that list.
// Field values therefore cannot add operators to the expression.
std::optional<std::string> notation(std::string_view notation_text, const Lookup& lookup) {
  std::vector<eval_notation::ValueToken> values;
  for (const auto& [range, token] : notation_tokens(notation_text)) {
    if (std::holds_alternative<Notation::Number>(token.value)) {
      // The token tells only that this is a number; its digits are cut from the source text by the
      // token's byte range.
      auto v = detail::decimal(notation_text.substr(range.start, range.end - range.start), false);
      if (!v) return std::nullopt;
      values.emplace_back(*v);
    } else if (auto op = std::get_if<Notation::Op>(&token.value)) {
      values.emplace_back(op->op);
    } else {
      values.emplace_back(number_of(lookup, std::get<Notation::Name>(token.value).name));
    }
  }
  std::size_t cursor = 0;
  auto value = eval_notation::expr(values, cursor, 0);
  // The cursor has to reach the end: in "1 + 2)" expr stops after 3 with the parenthesis unread,
  // and the whole notation is refused.
  if (!value || cursor != values.size() || !std::isfinite(*value)) return std::nullopt;
  return result_text(*value);
}

// A name written so that the notation tokenizer reads it back whole.
std::string notation_name(std::string_view name) {
  std::string out;
  bool first = true;
  for (char32_t c : text::chars(name)) {
    // Digits and dots are escaped only at the start, where they would read as a number. So "2-b"
    // becomes "\2\-b", while "a1" stays as it is.
    bool escape = text::is_white(c) || c == U'(' || c == U')' || c == U'*' || c == U'+' || c == U'-' ||
                  c == U'/' || c == U'\\' || (first && ((c >= U'0' && c <= U'9') || c == U'.'));
    if (escape) out += '\\';
    text::append(out, c);
    first = false;
  }
  return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text is found at every position without moving forward, so the loop below
  // would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t at = 0;
  while (true) {
    auto next = s.find(from, at);
    if (next == std::string_view::npos) break;
    out.append(s.substr(at, next - at));
    out.append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again,
    // even when the new name contains the old one.
    at = next + from.size();
  }
  out.append(s.substr(at));
  return out;
}

// Flattens the names of all sites in order and keeps duplicates. rename_in_calculation compares
// two such lists element by element, so order and count both matter.
std::vector<std::string> all_names(const std::vector<std::pair<Range, Site>>& sites) {
  std::vector<std::string> out;
  for (const auto& [range, site] : sites) {
    for (auto& n : site.names()) out.push_back(std::move(n));
  }
  return out;
}

}  // namespace

namespace eval_notation {

// Addition and subtraction, the loosest level. Since term takes products first, 2 + 3 * 4 adds 2
// and 12, and working from left to right makes 8 - 3 - 2 equal 3. On success the cursor stands on
// the first token that does not belong to the expression.
std::optional<double> expr(std::span<const ValueToken> tokens, std::size_t& cursor, std::size_t depth) {
  auto value = term(tokens, cursor, depth);
  if (!value) return std::nullopt;
  while (cursor < tokens.size() && (is_op(tokens[cursor], '+') || is_op(tokens[cursor], '-'))) {
    const bool plus = is_op(tokens[cursor], '+');
    ++cursor;
    auto right = term(tokens, cursor, depth);
    if (!right) return std::nullopt;
    *value = plus ? *value + *right : *value - *right;
  }
  return value;
}

// Reads a number, a parenthesised expression or a negated factor. Depth grows only here, so chains
// such as 1 + 1 + 1 are not limited by it. Running out of tokens, as after "2 +", gives nullopt.
std::optional<double> factor(std::span<const ValueToken> tokens, std::size_t& cursor, std::size_t depth) {
  if (depth > kMaxNesting || cursor >= tokens.size()) return std::nullopt;
  const ValueToken& t = tokens[cursor];
  if (auto v = std::get_if<double>(&t)) {
    ++cursor;
    return *v;
  }
  if (is_op(t, '(')) {
    ++cursor;
    auto inner = expr(tokens, cursor, depth + 1);
    if (!inner || cursor >= tokens.size() || !is_op(tokens[cursor], ')')) return std::nullopt;
    ++cursor;
    return inner;
  }
  if (is_op(t, '-')) {
    ++cursor;
    // The minus takes a factor and not an expr, so it binds tighter than the other operators: -2 +
    // 3 is 1, not -5.
    auto operand = factor(tokens, cursor, depth + 1);
    if (!operand) return std::nullopt;
    return -*operand;
  }
  return std::nullopt;
}

}  // namespace eval_notation

// Swaps each field name for a script call that reads the field as a number. Everything between
// names, such as operators, numbers and spacing, is copied unchanged.
std::string notation_js(std::string_view notation_text) {
  std::string out;
  std::size_t copied = 0;
  for (const auto& [range, token] : notation_tokens(notation_text)) {
    auto name = std::get_if<Notation::Name>(&token.value);
    if (!name || range.start < copied) continue;
    out.append(notation_text.substr(copied, range.start - copied));
    out += "AFMakeNumber(this.getField(" + script::js_str(name->name) + ").value)";
    copied = range.end;
  }
  out.append(notation_text.substr(copied));
  return out;
}

// Nullopt means that there is no result to store: the notation could not be evaluated, or the
// calculation is of neither kind handled here.
std::optional<std::string> calculate(const Calculate& calculation, const Lookup& lookup) {
  if (auto s = std::get_if<Calculate::Simple>(&calculation.value)) return simple(*s, lookup);
  if (auto n = std::get_if<Calculate::Notation>(&calculation.value)) return notation(n->text, lookup);
  return std::nullopt;
}

// Works in three steps: collect an edit for each site that names the field, splice the edits into
// the script, then read the result again to check it. Nullopt covers both a script that does not
// mention the old name and a rewrite that fails the check.
std::optional<std::string> rename_in_calculation(std::string_view script_text, std::string_view old_name,
                                                 std::string_view new_name) {
  const auto sites = calculation_sites(script_text);
  std::vector<std::pair<Range, std::string>> edits;
  for (const auto& [range, site] : sites) {
    if (auto f = std::get_if<Site::Field>(&site.value)) {
      if (f->name == old_name) edits.push_back({range, script::js_str(new_name)});
    } else if (auto n = std::get_if<Site::Notation>(&site.value)) {
      if (n->name == old_name) edits.push_back({range, notation_name(new_name)});
    } else if (auto l = std::get_if<Site::List>(&site.value)) {
      std::vector<std::string_view> pieces;
      std::string_view rest = l->text;
      while (true) {
        auto comma = rest.find(',');
        // When no comma is left, substr gets npos and takes the whole rest as the last piece.
        pieces.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      bool named = false;
      std::string joined;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) joined += ',';
        if (text::trim(pieces[k]) == old_name) {
          named = true;
          // Replacing inside the piece keeps the spaces around the name: renaming B to C in "A, B"
          // gives "A, C".
          joined += replace_all(pieces[k], old_name, new_name);
        } else {
          joined.append(pieces[k]);
        }
      }
      if (named) edits.push_back({range, script::js_str(joined)});
    }
  }
  if (edits.empty()) return std::nullopt;

  std::string out;
  std::size_t copied = 0;
  for (const auto& [range, replacement] : edits) {
    // Edits that overlap an earlier one, lie outside the script or would cut a character in two
    // are passed over. Such a site keeps its old text, so the comparison of names at the end
    // decides whether the result is returned.
    if (range.start < copied || range.end > script_text.size() || range.start > range.end ||
        !text::on_boundary(script_text, range.start) || !text::on_boundary(script_text, range.end))
      continue;
    out.append(script_text.substr(copied, range.start - copied));
    out += replacement;
    copied = range.end;
  }
  out.append(script_text.substr(copied));

  // The rewrite must read exactly the old names with the one renamed: a new
  // name with a comma inside a list, or with EVCALC or */ inside a notation
  // comment, would change what the script reads.
  auto expected = all_names(sites);
  for (auto& n : expected) {
    if (n == old_name) n = std::string(new_name);
  }
  if (all_names(calculation_sites(out)) != expected) return std::nullopt;
  return out;
}

}  // namespace quarn_forms::af::calc
