// Writing format, validation and calculation descriptions as the standard
// form-script calls that the recognisers read back.

#include <fmt/format.h>

#include <algorithm>

#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"
#include "text.hpp"

namespace quarn_forms::af::script {

namespace {

// Plain decimal notation, the form that calculation results use too, so script arguments carry no
// exponent.
std::string number(double value) {
  return quarn_forms::detail::plain_decimal(value);
}
const char* boolean(bool value) {
  return value ? "true" : "false";
}

// Indexed by the numeric value of the operation, so the entries have to keep the order of the
// enumerators; moving one would write a different operation into the script.
constexpr std::string_view kOpNames[] = {"SUM", "PRD", "AVG", "MIN", "MAX"};

}  // namespace

// Returns the format script first and the keystroke script second. Both calls of a twin get the
// same arguments, so display and typing follow the same rules. A mask has no format script, and
// its first text is empty.
std::optional<std::pair<std::string, std::string>> format_js(const Format& format) {
  auto twin = [](std::string_view format_name, std::string_view keystroke_name, const std::string& args) {
    return std::pair{fmt::format("{}({});", format_name, args), fmt::format("{}({});", keystroke_name, args)};
  };
  if (auto n = std::get_if<Format::Number>(&format.value)) {
    // The fourth argument, the currency style of the standard function, is
    // always written as 0.
    auto args = fmt::format("{}, {}, {}, 0, {}, {}", n->decimals, n->separator, n->negative,
                            js_str(n->currency), boolean(n->currency_first));
    return twin("AFNumber_Format", "AFNumber_Keystroke", args);
  }
  if (auto p = std::get_if<Format::Percent>(&format.value))
    return twin("AFPercent_Format", "AFPercent_Keystroke", fmt::format("{}, {}", p->decimals, p->separator));
  if (auto d = std::get_if<Format::Date>(&format.value))
    return twin("AFDate_FormatEx", "AFDate_KeystrokeEx", js_str(d->format));
  if (auto t = std::get_if<Format::Time>(&format.value))
    return twin("AFTime_FormatEx", "AFTime_KeystrokeEx", js_str(t->format));
  if (auto s = std::get_if<Format::Special>(&format.value))
    return twin("AFSpecial_Format", "AFSpecial_Keystroke", fmt::format("{}", s->kind));
  if (auto m = std::get_if<Format::Mask>(&format.value))
    return std::pair{std::string(), fmt::format("AFSpecial_KeystrokeEx({});", js_str(m->mask))};
  return std::nullopt;
}

// Each bound is written as a flag and a number, and the flag is what tells a missing bound from a
// bound of 0. A minimum of 5 alone gives AFRange_Validate(true, 5, false, 0).
std::optional<std::string> validate_js(const Validate& validation) {
  auto range = std::get_if<Validate::Range>(&validation.value);
  if (!range) return std::nullopt;
  return fmt::format("AFRange_Validate({}, {}, {}, {});", boolean(range->min.has_value()),
                     number(range->min.value_or(0)), boolean(range->max.has_value()),
                     number(range->max.value_or(0)));
}

std::optional<std::string> calculate_js(const Calculate& calculation) {
  if (auto s = std::get_if<Calculate::Simple>(&calculation.value)) {
    std::string fields;
    // Each name is its own string in the array, so a comma within a name does not split it.
    for (const auto& f : s->fields) {
      if (!fields.empty()) fields += ", ";
      fields += js_str(f);
    }
    // The index is capped at 4, the last entry, so that no operation value reads past the table.
    return fmt::format("AFSimple_Calculate({}, new Array({}));",
                       js_str(kOpNames[std::min<std::size_t>(static_cast<std::size_t>(s->op), 4)]), fields);
  }
  if (auto n = std::get_if<Calculate::Notation>(&calculation.value)) {
    // The notation sits in a comment so that a host without native notation
    // runs the JavaScript after it.
    return fmt::format("/** BVCALC {} EVCALC **/ event.value = {};", n->text, calc::notation_js(n->text));
  }
  return std::nullopt;
}

}  // namespace quarn_forms::af::script
