#pragma once
// Reading and writing the JavaScript literals of standard form-script calls,
// and recognising calculation scripts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_forms/af/actions.hpp"

namespace quarn_forms::af::script {

struct Arg;
using ArgList = std::vector<Arg>;

struct Arg {
  std::variant<double, std::string, bool, ArgList> value;

  std::optional<double> num() const;
  std::optional<std::string> string() const;
};

// The reading state over one script. depth counts open array literals.
struct Parser {
  std::string_view text;
  std::size_t pos = 0;
  std::size_t depth = 0;

  // The string literal starting at pos (either quote); on success pos is
  // just past the closing quote.
  std::optional<std::string> string();
  // A comma-separated list of literals up to `close`, which is consumed.
  std::optional<ArgList> list(char close);
};

std::optional<std::uint16_t> hex4(std::string_view four);
// A double-quoted literal in pure ASCII.
std::string js_str(std::string_view text);

// The arguments of the first call of `function` in the script.
std::optional<ArgList> call(std::string_view script, std::string_view function);

// The recognised format of a format script (never None); AFSpecial_KeystrokeEx
// gives a Mask, the other keystroke functions are not recognised.
std::optional<Format> parse_format(std::string_view script);
// An AFRange_Validate call, always a Range.
std::optional<Validate> parse_validate(std::string_view script);
// A simple calculation or a notation calculation; nothing when the script
// is neither.
std::optional<Calculate> parse_calculate(std::string_view script);
// Whether a notation survives being written as a calculate script and read
// back with the same tokens.
bool notation_storable(std::string_view notation);

// The scripts that carry a description: the format script and its keystroke
// twin, the validation script, the calculation script. Nothing for None.
std::optional<std::pair<std::string, std::string>> format_js(const Format& format);
std::optional<std::string> validate_js(const Validate& validation);
std::optional<std::string> calculate_js(const Calculate& calculation);

}  // namespace quarn_forms::af::script
