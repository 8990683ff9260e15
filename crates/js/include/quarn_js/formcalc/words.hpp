#pragma once
// Numbers spelled in English words, as cheques and invoices print amounts:
// "One Thousand Two Hundred Thirty-Four Dollars And 56 Cents". No "and"
// inside a group, groups up to billions, nothing for 1e12 and above.

#include <cstdint>
#include <string>

namespace quarn_js::formcalc::words {

// The words of 0 to 999 ("Zero", "Ninety", "Nine Hundred Ninety-Nine").
std::string words_below_1000(std::uint32_t n);

// The words of `x`; with `amount` rounded to cents and followed by
// "Dollar(s) And nn Cent(s)". Empty for NaN, infinities, negative numbers
// and numbers of 1e12 or more (after rounding to cents in the amount form).
std::string word_num(double x, bool amount);

}  // namespace quarn_js::formcalc::words
