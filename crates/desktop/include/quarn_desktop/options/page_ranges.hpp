#pragma once
// Page-range texts ("1-3, 5"): the reader the view option "select", the
// page-range field and the compare screens take them with, and the writer
// that folds a selection back into one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_print/error.hpp"

namespace quarn_desktop::options::page_ranges {

// A longer text is refused before it is read, quoting only its beginning.
inline constexpr std::size_t kMaxTextBytes = 16384;
// The characters the page-selection field holds.
inline constexpr std::size_t kMaxTextChars = 16384;
inline constexpr std::size_t kQuotedChars = 80;
// Pages a whole text may name, repeats counted.
inline constexpr std::uint64_t kPageBudget = 1'000'000;

// Page numbers and ranges from 1, separated by "," or ";": the distinct
// 0-based indices in ascending order, or the first fault found. A blank
// text names no page (an empty list).
std::expected<std::vector<std::size_t>, quarn_print::PrintError> parse(std::string_view text,
                                                                      std::size_t page_count);

// The set as runs: {0, 1, 2, 4} gives "1-3, 5"; the empty set "".
std::string formatted(const std::set<std::size_t>& pages);

// The longest start of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 sequence.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

// The shortest range text for 0-based pages of a document of `page_count`
// pages: empty for every page in order, else runs ("1-3, 6-4, 8").
std::string range_of(const std::vector<std::size_t>& pages, std::uint64_t page_count);

}  // namespace quarn_desktop::options::page_ranges
