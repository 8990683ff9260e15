#pragma once
// Word segmentation by Unicode's default word boundary rules, with the
// character properties of the linked ICU, so a count agrees with what other
// word counters report. ICU's own word
// break iterator is not used: it joins runs of CJK ideographs and kana by
// dictionary and tailors the colon out of MidLetter, and the word count
// wants the plain rules (every ideograph a word of its own).

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarn_engine::word_count::detail {

// The boundaries between segments as indices into `text`, in ascending
// order: 0 and text.size() included for non-empty text, nothing for empty
// text. Linear in the length of the text.
std::vector<std::size_t> word_boundaries(std::u32string_view text);

}  // namespace quarn_engine::word_count::detail
