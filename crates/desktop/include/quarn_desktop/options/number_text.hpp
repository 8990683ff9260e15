#pragma once
// Numbers typed as option values, with the one set of messages a refused
// number gets. Unlike the strict reader of the platform layer these accept
// what a person types on a command line: a leading "+", "1." and ".5", and
// the words inf and nan, which read but then fail every range test.

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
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

// A percentage within [low, high] percent as its factor. A text that is no
// number gets the number reader's message; one out of range (infinities
// and not-a-number included) gets `range`.
std::expected<double, std::string> percentage_in(std::string_view v, double low, double high, std::string_view range);

// "on" or "off"; none for anything else.
std::optional<bool> parse_on_off(std::string_view v);

// "PAGE:INDEX", both counted from 1 (0 reads as the first), as 0-based
// numbers; "comment: PAGE:INDEX" otherwise.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> parse_comment_place(std::string_view v);

}  // namespace quarn_desktop::options
