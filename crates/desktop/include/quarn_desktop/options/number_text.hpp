#pragma once
// Numbers typed as option values, with the one set of messages a refused
// number gets. Unlike the strict reader of the platform layer these accept
// what a person types on a command line: a leading "+", "1." and ".5", and
// the words inf and nan, which read but then fail every range test.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarn_desktop::options {

inline constexpr std::string_view kNumberEmpty = "the number is empty";
inline constexpr std::string_view kNumberNotDigit = "the number has a character that is not a digit";
inline constexpr std::string_view kNumberTooLarge = "the number is too large";
inline constexpr std::string_view kNumberMalformed = "the number is not a valid decimal number";

// One or more ASCII digits with an optional leading "+", nothing else.
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view s);

// Optional sign, digits with an optional fraction (a digit on at least one
// side of the point), optional exponent; or inf, infinity, nan in any case.
// A value beyond the double range reads as infinity.
std::expected<double, std::string> parse_decimal(std::string_view s);

// A decimal number optionally followed by any number of "%", divided by 100.
std::expected<double, std::string> parse_percentage(std::string_view s);

}  // namespace quarn_desktop::options
