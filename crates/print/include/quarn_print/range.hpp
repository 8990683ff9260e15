#pragma once
// Typed page ranges ("1-3, 6, 9-", "ii-1", "A-2-A-4") turned into page
// indices, for printing and for every other command that takes a range.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_print/error.hpp"

namespace quarn_print::range {

enum class Subset : std::uint8_t {
  All = 0,   // "All pages in range"
  Odd = 1,   // "Odd pages only": page numbers 1, 3, 5 ...
  Even = 2,  // "Even pages only"
};

// The zero-based indices a range selects, in the order written, repeats
// kept; then the subset filter (by page number, not by position) and, when
// `reverse`, the whole list reversed. Items are separated by "," or ";";
// each is a page reference or a range "a-b" (either side may be empty: the
// first or the last page; b before a runs downwards). A reference is a page
// label (matched exactly, before numbers) or a decimal page number with an
// optional "+". An absent or blank text selects every page. `labels` holds
// one label per page or is empty. An empty result is NoPages.
std::expected<std::vector<std::uint64_t>, PrintError> select_pages(std::uint64_t page_count,
                                                                   std::optional<std::string_view> text,
                                                                   std::span<const std::string> labels,
                                                                   Subset subset, bool reverse);

// One page reference, trimmed: the first page whose label equals it, else a
// page number 1 ... page_count.
std::expected<std::uint64_t, PrintError> page_of(std::string_view text, std::uint64_t page_count,
                                                 std::span<const std::string> labels);

}  // namespace quarn_print::range
