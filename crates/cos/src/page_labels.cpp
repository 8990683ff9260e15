/*
 * Formats page numbers as repeated letters or roman numerals, in lowercase. Both forms work out
 * the length before writing, and give nothing when it would pass the limit.
 */
#include "quarn_cos/page_labels.hpp"

#include <algorithm>
#include <string_view>

namespace quarn_cos::page_labels {
namespace {

// A caller can tighten the built-in cap but not raise it.
std::size_t effective(std::size_t limit) { return std::min(limit, kMaxNumeralBytes); }

struct RomanDigit {
  std::uint64_t value;
  std::string_view text;
};

// Descending order with the subtractive pairs included lets a greedy pass work: 1994 becomes m,
// cm, xc, iv.
constexpr RomanDigit kRoman[] = {
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"},
};

}  // namespace

std::optional<std::string> alpha(std::uint64_t number, std::size_t limit) {
  // Zero is treated as 1 and gives "a". For 28, k is 27, so the count is 2 and the letter is b:
  // "bb".
  std::uint64_t k = number == 0 ? 0 : number - 1;
  std::uint64_t count = k / 26 + 1;
  if (count > effective(limit)) return std::nullopt;
  return std::string(static_cast<std::size_t>(count), static_cast<char>('a' + k % 26));
}

std::optional<std::string> roman(std::uint64_t number, std::size_t limit) {
  const std::size_t max = effective(limit);
  std::string out;
  std::uint64_t remaining = number;
  for (const auto& digit : kRoman) {
    std::uint64_t q = remaining / digit.value;
    // Checked before anything is appended, so a number like 2^64 - 1 (which
    // would need quadrillions of m's) costs nothing.
    std::uint64_t len = digit.text.size();
    // Rules out wrapping in the product below.
    if (q > UINT64_MAX / len) return std::nullopt;
    // The output never exceeds max, so this subtraction cannot wrap.
    if (q * len > max - out.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < q; ++i) out.append(digit.text);
    remaining %= digit.value;
  }
  // Zero takes no digits and yields an empty string, not a failure.
  return out;
}

}  // namespace quarn_cos::page_labels
