// Simple stand-ins for functions built elsewhere in the form library.

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_platform/numbers.hpp"
#include "values.hpp"

namespace quarn_forms::appearance {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {

Stream form_stream(const Widget& widget, std::string body) {
  Dict d;
  d.set("Type", Object::name("XObject"));
  d.set("Subtype", Object::name("Form"));
  d.set("BBox", Object(Array{Object(0), Object(0), Object(widget.rect[2] - widget.rect[0]),
                             Object(widget.rect[3] - widget.rect[1])}));
  return Stream::from_raw(std::move(d), quarn_cos::Buffer(body.begin(), body.end()));
}

}  // namespace

FittedAppearance field_appearance_fit(const quarn_cos::document::Document&, const Field&, const Widget& widget,
                                      const std::vector<std::string>& values, bool) {
  std::string body = "/Tx BMC\n";
  std::optional<char32_t> missing;
  for (const auto& v : values) {
    if (!missing) missing = quarn_fonts::first_non_win_ansi(v);
    body += "% " + v + "\n";
  }
  body += "EMC\n";
  return FittedAppearance{form_stream(widget, std::move(body)), missing};
}

Dict check_box_states(quarn_cos::document::Document& document, const Widget& widget, FieldKind,
                      std::string_view on_state, std::string_view) {
  Dict states;
  states.set(name_bytes(on_state), Object(document.add(Object(form_stream(widget, "0 g\n")))));
  states.set("Off", Object(document.add(Object(form_stream(widget, "")))));
  Dict ap;
  ap.set("N", Object(std::move(states)));
  return ap;
}

}  // namespace quarn_forms::appearance

namespace quarn_forms::appearances {

bool declares_pdfa(const quarn_cos::document::Document&) { return false; }

}  // namespace quarn_forms::appearances

namespace quarn_forms::author::tree {

bool ancestor_sets(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef field,
                   std::string_view key) {
  std::vector<quarn_cos::object::ObjRef> seen{field};
  auto at = field;
  while (seen.size() <= 65) {
    auto held = document.get(at);
    const auto* dict = held->dict_or_stream_dict();
    if (!dict) return false;
    auto parent = dict->reference("Parent");
    if (!parent || std::find(seen.begin(), seen.end(), *parent) != seen.end()) return false;
    seen.push_back(*parent);
    auto parent_held = document.get(*parent);
    const auto* parent_dict = parent_held->dict_or_stream_dict();
    if (!parent_dict) return false;
    if (parent_dict->contains(key)) return true;
    at = *parent;
  }
  return false;
}

}  // namespace quarn_forms::author::tree

namespace quarn_forms::af::format {

std::expected<std::string, std::string> keystroke(const Format&, std::string_view, std::string_view text) {
  return std::string(text);
}

std::optional<std::string> validate(const Validate&, std::string_view) { return std::nullopt; }

}  // namespace quarn_forms::af::format

namespace quarn_forms::af::calc {

namespace {

double number_of(const std::string& text) { return quarn_platform::numbers::parse_double(text).value_or(0); }

// + - * / and parentheses over numbers, left to right with precedence.
struct Eval {
  std::vector<std::pair<Range, Notation>> tokens;
  std::string_view text;
  const Lookup& lookup;
  std::size_t at = 0;

  std::optional<double> primary() {
    if (at >= tokens.size()) return std::nullopt;
    const auto& [range, token] = tokens[at++];
    if (std::holds_alternative<Notation::Number>(token.value))
      return quarn_platform::numbers::parse_double(text.substr(range.start, range.end - range.start));
    if (const auto* name = std::get_if<Notation::Name>(&token.value)) {
      auto values = lookup(name->name);
      return values.empty() ? 0.0 : number_of(values.front());
    }
    if (std::get<Notation::Op>(token.value).op == '(') {
      auto v = sum();
      if (at >= tokens.size() || !std::holds_alternative<Notation::Op>(tokens[at].second.value) ||
          std::get<Notation::Op>(tokens[at].second.value).op != ')')
        return std::nullopt;
      ++at;
      return v;
    }
    return std::nullopt;
  }
  std::optional<char> op() {
    if (at >= tokens.size()) return std::nullopt;
    const auto* o = std::get_if<Notation::Op>(&tokens[at].second.value);
    return o ? std::optional(o->op) : std::nullopt;
  }
  std::optional<double> product() {
    auto v = primary();
    while (v && (op() == '*' || op() == '/')) {
      char c = *op();
      ++at;
      auto r = primary();
      if (!r) return std::nullopt;
      v = c == '*' ? *v * *r : *v / *r;
    }
    return v;
  }
  std::optional<double> sum() {
    auto v = product();
    while (v && (op() == '+' || op() == '-')) {
      char c = *op();
      ++at;
      auto r = product();
      if (!r) return std::nullopt;
      v = c == '+' ? *v + *r : *v - *r;
    }
    return v;
  }
};

}  // namespace

std::optional<std::string> calculate(const Calculate& calculation, const Lookup& lookup) {
  if (const auto* simple = std::get_if<Calculate::Simple>(&calculation.value)) {
    std::vector<double> xs;
    for (const auto& name : simple->fields) {
      for (const auto& v : lookup(name)) xs.push_back(number_of(v));
    }
    if (xs.empty()) return std::nullopt;
    double r = simple->op == SimpleOp::Product ? 1 : 0;
    for (double x : xs) r = simple->op == SimpleOp::Product ? r * x : r + x;
    if (simple->op == SimpleOp::Average) r /= static_cast<double>(xs.size());
    if (simple->op == SimpleOp::Min) r = *std::min_element(xs.begin(), xs.end());
    if (simple->op == SimpleOp::Max) r = *std::max_element(xs.begin(), xs.end());
    return quarn_platform::numbers::format_shortest(r);
  }
  if (const auto* notation = std::get_if<Calculate::Notation>(&calculation.value)) {
    Eval eval{notation_tokens(notation->text), notation->text, lookup};
    auto v = eval.sum();
    if (!v || eval.at != eval.tokens.size()) return std::nullopt;
    return quarn_platform::numbers::format_shortest(*v);
  }
  return std::nullopt;
}

}  // namespace quarn_forms::af::calc
