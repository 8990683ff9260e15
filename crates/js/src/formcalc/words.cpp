/*
 * Spells non-negative numbers below 1e12 in English, one group of three digits at a time. word_num
 * splits off billions, millions and thousands and has words_below_1000 spell each group, so 1234.5
 * as an amount gives "One Thousand Two Hundred Thirty-Four Dollars And 50 Cents". A number out of
 * range gives an empty string.
 */
#include "quarn_js/formcalc/words.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace quarn_js::formcalc::words {

namespace {

constexpr std::string_view kOnes[] = {"Zero",    "One",     "Two",       "Three",    "Four",
                                      "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                      "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                      "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
// The first two entries are never read: remainders below 20 come from kOnes.
constexpr std::string_view kTens[] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                      "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

void join(std::string& out, std::string_view part) {
  if (!out.empty()) out += ' ';
  out += part;
}

}  // namespace

std::string words_below_1000(std::uint32_t n) {
  n %= 1000;
  std::string out;
  if (n >= 100) join(out, std::string(kOnes[n / 100]) + " Hundred");
  const std::uint32_t r = n % 100;
  if (r >= 20) {
    std::string tens(kTens[r / 10]);
    if (r % 10 != 0) tens += "-" + std::string(kOnes[r % 10]);
    join(out, tens);
  } else if (r >= 1) {
    join(out, kOnes[r]);
  } else if (n == 0) {
    // Only a group that is zero as a whole says so; 100 stays "One Hundred".
    join(out, kOnes[0]);
  }
  return out;
}

std::string word_num(double x, bool amount) {
  if (!std::isfinite(x) || !(x >= 0) || x >= 1e12) return {};
  std::uint64_t whole = 0, cents = 0;
  if (amount) {
    // Rounding the total in cents lets a carry reach the dollars: 1.999 becomes 200 cents, so 2
    // dollars and 0 cents.
    const auto c = static_cast<std::uint64_t>(std::round(x * 100));
    whole = c / 100;
    cents = c % 100;
    // That carry can also pass the limit checked above: 999999999999.999 rounds up to 1e12
    // dollars, which would need a fourth digit in the billions.
    if (whole >= 1'000'000'000'000ULL) return {};
  } else {
    whole = static_cast<std::uint64_t>(std::trunc(x));
  }
  std::string out;
  std::uint64_t rest = whole;
  struct Group {
    std::uint64_t size;
    std::string_view word;
  };
  for (const Group g :
       {Group{1'000'000'000, "Billion"}, Group{1'000'000, "Million"}, Group{1'000, "Thousand"}}) {
    if (rest > g.size - 1) {
      join(out, words_below_1000(static_cast<std::uint32_t>(rest / g.size)) + " " + std::string(g.word));
      rest %= g.size;
    }
  }
  // Zero is spelled only when no larger group was, so 1000000 is just "One Million".
  if (rest != 0 || out.empty()) join(out, words_below_1000(static_cast<std::uint32_t>(rest)));
  if (amount)
    out += fmt::format(" {} And {:02} {}", whole == 1 ? "Dollar" : "Dollars", cents,
                       cents == 1 ? "Cent" : "Cents");
  return out;
}

}  // namespace quarn_js::formcalc::words
