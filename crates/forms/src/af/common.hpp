#pragma once
// Helpers shared by the standard form-script readers, formats and the
// native calculation.

#include <cstddef>
#include <optional>
#include <string_view>

#include "quarn_forms/af/script.hpp"

namespace quarn_forms::af::detail {

// A decimal number with an optional sign (digits, optional point and
// fraction, optional exponent); the whole text must be used. With `words`
// the words inf, infinity and nan are read as well. Overflow reads as an
// infinity and underflow as zero, as correct rounding gives.
std::optional<double> decimal(std::string_view text, bool words);

// Letters: ASCII letters and Unicode alphabetic characters.
bool is_alpha(char32_t c);
// Letters and digits: ASCII letters and digits, Unicode alphabetic and
// numeric characters.
bool is_alnum(char32_t c);

// The first call of `function` in the script (the rules of
// script::call), with where its name starts and where its closing
// parenthesis ends.
struct FoundCall {
  script::ArgList args;
  std::size_t start = 0;
  std::size_t end = 0;
};
std::optional<FoundCall> find_call(std::string_view script, std::string_view function);

}  // namespace quarn_forms::af::detail
