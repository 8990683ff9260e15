#pragma once
// Small text readers the template readers share: Unicode trimming and the
// number forms the template's attributes are written in.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn_xfa::text {

bool is_white(char32_t c);
// Strips leading and trailing Unicode white space.
std::string_view trim(std::string_view s);
// A decimal floating-point number with an optional sign ('+' or '-'); a value
// past the double range reads as infinity of its sign.
std::optional<double> read_float(std::string_view s);
// Digits with one optional leading '+'; none on overflow of 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view s);
// Digits with one optional leading '+' or '-'; none on overflow of 64 bits.
std::optional<std::int64_t> read_signed(std::string_view s);

}  // namespace quarn_xfa::text
