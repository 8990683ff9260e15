/*
 * Turns the JSON rule arguments of a form field into format, validate, calculate and look values,
 * and a stored calculation back into JSON. The format, validate and calculate readers first take
 * the string "none" as an empty rule, then require an object and read its members through the
 * small helpers at the top. Nothing here keeps state or touches a document: a bad argument comes
 * back as an error value, so a caller can read its arguments before it changes anything. The op
 * names written out by op_name are also accepted by calculate_arg, so a reported op and field list
 * can be passed back in.
 */
#include "forms_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_forms/af/script.hpp"
#include "readers.hpp"

namespace quarn_automation::forms {

namespace {

// Must stay in step with kOps in calculate_arg, which reads these same words back. A new
// enumerator needs an entry in both places.
std::string_view op_name(quarn_forms::af::SimpleOp op) {
  switch (op) {
    case quarn_forms::af::SimpleOp::Sum: return "sum";
    case quarn_forms::af::SimpleOp::Product: return "product";
    case quarn_forms::af::SimpleOp::Average: return "average";
    case quarn_forms::af::SimpleOp::Min: return "min";
    case quarn_forms::af::SimpleOp::Max: return "max";
  }
  // Reached only for a value outside the listed enumerators; the switch has no default, so a
  // compiler that checks enum switches can point out a new op.
  return "sum";
}

using error::ToolError;
using Json = nlohmann::json;
using quarn_forms::af::Calculate;
using quarn_forms::af::Format;
using quarn_forms::af::Validate;
namespace look = quarn_forms::author::look;

// The std::unexpected it gives converts to the std::expected of whichever reader returns it, so
// all the readers share this one way to report an invalid argument.
std::unexpected<ToolError> refuse(std::string message) {
  return std::unexpected(ToolError::invalid(std::move(message)));
}

// Gives a pointer into `object`, so it must not outlive it. A key holding JSON null still gives a
// non-null pointer; callers that treat null as absent add present().
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A non-negative JSON integer capped at `cap`; anything else (a negative
// number, a fraction, another type, absence) gives the default, since these
// members are settings with safe defaults rather than required values.
std::uint8_t small_count(const Json& object, std::string_view key, std::uint8_t cap, std::uint8_t fallback) {
  const Json* v = member(object, key);
  if (!v || !v->is_number_integer()) return fallback;
  if (!v->is_number_unsigned() && v->get<std::int64_t>() < 0) return fallback;
  // The cap is applied while the number is still 64 bits wide, as narrowing first would wrap: 300
  // with cap 255 gives 255, where a bare cast would give 44.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), cap));
}

// A member of the wrong type is treated like a missing one, without an error: {"pattern": 5} on a
// date gives the fallback pattern.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

// The first key of `object` (keys come sorted) outside `allowed`.
template <std::size_t N>
const std::string* stray_key(const Json& object, const std::string_view (&allowed)[N]) {
  // Stops at the first unknown key, so a refusal names one key even when several are wrong; null
  // means that every key is allowed.
  for (const auto& [key, v] : object.items()) {
    if (std::find(std::begin(allowed), std::end(allowed), key) == std::end(allowed)) return &key;
  }
  return nullptr;
}

// Lets a caller send null for a member it leaves out. The look and format readers don't use this,
// so a null border or width is refused there as a wrong type.
bool present(const Json* v) { return v && !v->is_null(); }

// Keeps "remove the colour" apart from "set this colour" in the result; leaving the colour
// unchanged is expressed by the caller not calling this at all.
std::expected<look::ColorChange, ToolError> colour_member(const Json& v, std::string_view key) {
  if (!v.is_string()) return refuse(fmt::format("{} must be a colour or \"none\"", key));
  const auto& text = v.get_ref<const std::string&>();
  if (text == "none") return look::ColorChange{look::Remove{}};
  auto c = readers::parse_color(text);
  if (!c) return std::unexpected(c.error());
  return look::ColorChange{look::Rgb{(*c)[0], (*c)[1], (*c)[2]}};
}

}  // namespace

// Unlike the other readers, this one doesn't turn away unknown keys, and bad number settings fall
// back to defaults. An object without a type goes through every test with an empty string and ends
// at the unknown type refusal.
std::expected<Format, ToolError> format_arg(const Json& value) {
  if (value.is_string() && value.get_ref<const std::string&>() == "none") return Format{};
  if (!value.is_object())
    return refuse("format must be an object such as {\"type\": \"number\", \"decimals\": 2}, or \"none\"");
  const std::string type = text_or(value, "type", "");
  if (type == "none") return Format{};
  if (type == "number") {
    Format::Number n;
    n.decimals = small_count(value, "decimals", 255, 2);
    n.separator = small_count(value, "separator", 4, 0);
    n.negative = small_count(value, "negative", 3, 0);
    n.currency = text_or(value, "currency", "");
    const Json* after = member(value, "currency_after");
    // The JSON flag is the reverse of the stored one. Only a boolean true puts the currency after
    // the number; absence, false or another type leaves it first.
    n.currency_first = !(after && after->is_boolean() && after->get<bool>());
    return Format{std::move(n)};
  }
  if (type == "percent")
    return Format{Format::Percent{small_count(value, "decimals", 255, 2), small_count(value, "separator", 4, 0)}};
  if (type == "date") return Format{Format::Date{text_or(value, "pattern", "mm/dd/yyyy")}};
  if (type == "time") return Format{Format::Time{text_or(value, "pattern", "HH:MM")}};
  // The position in this list is the code stored in Format::Special, so "zip" is 0 and "ssn" is 3.
  // Reordering the names would change the meaning of the stored rule.
  static constexpr std::string_view kSpecial[] = {"zip", "zip4", "phone", "ssn"};
  for (std::uint8_t k = 0; k < 4; ++k)
    if (type == kSpecial[k]) return Format{Format::Special{k}};
  if (type == "mask") {
    const Json* mask = member(value, "mask");
    if (!mask || !mask->is_string()) return refuse("mask needs \"mask\"");
    return Format{Format::Mask{mask->get<std::string>()}};
  }
  return refuse(fmt::format("unknown format type {} (none, number, percent, date, time, zip, zip4, phone, ssn, mask)",
                            quote_name(type)));
}

std::expected<Validate, ToolError> validate_arg(const Json& value) {
  if (value.is_string() && value.get_ref<const std::string&>() == "none") return Validate{};
  if (!value.is_object()) return refuse("validate must be {\"min\": \u2026, \"max\": \u2026} or \"none\"");
  static constexpr std::string_view kKeys[] = {"max", "min"};
  // A misspelt bound such as "maximum" is refused here; otherwise it would be ignored and the
  // field left with a weaker rule than was asked for.
  if (const auto* key = stray_key(value, kKeys))
    return refuse(fmt::format("unknown key {} in validate (min, max)", quote_name(*key)));
  Validate::Range range;
  for (std::string_view key : {"min", "max"}) {
    const Json* v = member(value, key);
    if (!present(v)) continue;
    if (!v->is_number()) return refuse(fmt::format("validate {} must be a number", key));
    (key == "min" ? range.min : range.max) = v->get<double>();
  }
  // An object that is empty or holds only nulls gets this far without setting a bound. It is
  // refused because removing the rule is asked for with "none".
  if (!range.min && !range.max) return refuse("validate needs min, max or both");
  return Validate{range};
}

std::expected<Calculate, ToolError> calculate_arg(const Json& value) {
  using quarn_forms::af::SimpleOp;
  if (value.is_string() && value.get_ref<const std::string&>() == "none") return Calculate{};
  if (!value.is_object())
    return refuse(
        "calculate must be {\"op\": \u2026, \"fields\": [\u2026]}, {\"notation\": \u2026} or \"none\"");
  // Tested before the general key check so that the caller is pointed to the right tool.
  // calculate_json can report a script member, so a reported calculation may well be sent back
  // here.
  if (value.contains("script")) return refuse("a custom calculate script is set with form_set_script (event: calculate)");
  static constexpr std::string_view kKeys[] = {"fields", "notation", "op"};
  if (const auto* key = stray_key(value, kKeys))
    return refuse(fmt::format("unknown key {} in calculate (op and fields, or notation)", quote_name(*key)));
  const Json* op = member(value, "op");
  const Json* fields = member(value, "fields");
  // A null notation counts as not given, so {"notation": null, "op": "sum", "fields": ["A"]} is
  // read as an op with fields.
  if (const Json* notation = member(value, "notation"); present(notation)) {
    if (present(op) || present(fields)) return refuse("calculate takes a notation, or op and fields, not both");
    if (!notation->is_string()) return refuse("notation must be a string such as \"Price * Qty\"");
    const auto& text = notation->get_ref<const std::string&>();
    // A blank notation would store a calculation that computes nothing.
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank || !quarn_forms::af::script::notation_storable(text))
      return refuse(
          "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\");
    return Calculate{Calculate::Notation{text}};
  }
  if (!present(op)) return refuse("calculate needs op and fields, or a notation");
  if (!op->is_string()) return refuse("op must be one of sum, product, average, min, max");
  struct Named {
    std::string_view name;
    SimpleOp op;
  };
  // "minimum" and "maximum" are accepted as second names; they are reported back as "min" and
  // "max", since op_name has one word per op.
  static constexpr Named kOps[] = {{"sum", SimpleOp::Sum},         {"product", SimpleOp::Product},
                                   {"average", SimpleOp::Average}, {"min", SimpleOp::Min},
                                   {"max", SimpleOp::Max},         {"minimum", SimpleOp::Min},
                                   {"maximum", SimpleOp::Max}};
  const auto& op_text = op->get_ref<const std::string&>();
  const auto* found = std::find_if(std::begin(kOps), std::end(kOps), [&](const Named& n) { return n.name == op_text; });
  if (found == std::end(kOps))
    return refuse(fmt::format("unknown op {} (sum, product, average, min, max)", quote_name(op_text)));
  if (!fields || !fields->is_array()) return refuse("calculate fields must be a list of field names");
  Calculate::Simple simple{found->op, {}};
  for (const auto& f : *fields) {
    if (!f.is_string()) return refuse("calculate fields must be field names (strings)");
    simple.fields.push_back(f.get<std::string>());
  }
  // An empty list passes the loop above untouched, so it has to be caught after it.
  if (simple.fields.empty()) return refuse("calculate needs fields");
  return Calculate{std::move(simple)};
}

// Only members that are given set something in the patch. It is returned once every member has
// passed, so a refusal never hands out a half-read patch.
std::expected<look::LookPatch, ToolError> look_arg(const Json& value) {
  if (!value.is_object()) return refuse("appearance must be an object");
  static constexpr std::string_view kKeys[] = {"border", "fill", "font", "style", "text_color", "width"};
  if (const auto* key = stray_key(value, kKeys))
    return refuse(fmt::format("unknown appearance property {}", quote_name(*key)));
  look::LookPatch patch;
  if (const Json* v = member(value, "border")) {
    auto c = colour_member(*v, "border");
    if (!c) return std::unexpected(c.error());
    patch.border_color = *c;
  }
  if (const Json* v = member(value, "fill")) {
    auto c = colour_member(*v, "fill");
    if (!c) return std::unexpected(c.error());
    patch.fill_color = *c;
  }
  if (const Json* v = member(value, "text_color")) {
    auto c = colour_member(*v, "text_color");
    if (!c) return std::unexpected(c.error());
    // Text always has a colour: "none" means the default, black.
    const auto* rgb = std::get_if<look::Rgb>(&*c);
    patch.text_color = rgb ? *rgb : look::Rgb{};
  }
  if (const Json* v = member(value, "width")) {
    // Both ends are allowed. The range is tested as a negated "inside", which refuses NaN as well.
    if (!v->is_number() || !(v->get<double>() >= 0 && v->get<double>() <= 12))
      return refuse("appearance.width must be between 0 and 12 points");
    patch.border_width = v->get<double>();
  }
  if (const Json* v = member(value, "style")) {
    if (!v->is_string()) return refuse("appearance.style must be a string");
    static constexpr std::string_view kStyles[] = {"solid", "dashed", "beveled", "inset", "underline"};
    const auto& text = v->get_ref<const std::string&>();
    const auto* at = std::find(std::begin(kStyles), std::end(kStyles), text);
    if (at == std::end(kStyles)) return refuse(fmt::format("unknown style {}", quote_name(text)));
    // The index in kStyles is cast straight to the enum, so the list must keep the order of
    // BorderStyle's values.
    patch.border_style = static_cast<look::BorderStyle>(at - std::begin(kStyles));
  }
  if (const Json* v = member(value, "font")) {
    if (!v->is_string()) return refuse("appearance.font must be a string");
    const auto& text = v->get_ref<const std::string&>();
    if (text == "helvetica") patch.font = look::FieldFont::Helvetica;
    else if (text == "times") patch.font = look::FieldFont::TimesRoman;
    else if (text == "courier") patch.font = look::FieldFont::Courier;
    else return refuse(fmt::format("unknown font {} (helvetica, times, courier)", quote_name(text)));
  }
  return patch;
}

std::optional<nlohmann::json> calculate_json(const quarn_forms::af::Actions& actions) {
  using nlohmann::json;
  using quarn_forms::af::Calculate;
  // The recognised forms are tried before the raw script, so a script is reported only when the
  // calculation is neither an op with fields nor a notation.
  if (const auto* simple = std::get_if<Calculate::Simple>(&actions.calculate.value))
    return json{{"fields", simple->fields}, {"op", op_name(simple->op)}};
  if (const auto* notation = std::get_if<Calculate::Notation>(&actions.calculate.value))
    return json{{"notation", notation->text}};
  if (actions.calculate_script) return json{{"script", *actions.calculate_script}};
  return std::nullopt;
}

}  // namespace quarn_automation::forms
