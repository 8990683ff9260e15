#pragma once
// Lower-case numerals for page labels. Callers upper-case them for the
// upper-case styles and add prefixes; both operations take a length limit so
// that a huge page number cannot make a huge string.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn_cos::page_labels {

// The longest numeral either operation returns, whatever the caller allows.
inline constexpr std::size_t kMaxNumeralBytes = 1024;

// a .. z, aa .. zz, aaa ..: the letter for (n - 1) mod 26 repeated
// (n - 1) / 26 + 1 times; 0 counts as 1. None when longer than the limit.
std::optional<std::string> alpha(std::uint64_t number, std::size_t limit);

// Greedy Roman numeral without an upper bound (4000 is mmmm); 0 gives the
// empty text. None when longer than the limit.
std::optional<std::string> roman(std::uint64_t number, std::size_t limit);

}  // namespace quarn_cos::page_labels
