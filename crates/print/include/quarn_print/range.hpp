#pragma once
// Typed page ranges ("1-3, 6, 9-", "ii-1", "A-2-A-4") turned into page
// indices, for printing and for every other command that takes a range.
// The reading of a list (items, dashes, numbers, a page budget) is shared
// here; what a caller accepts beyond it and how it words a fault stay its
// own.

#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_print/error.hpp"

namespace quarn_print::range {

// ASCII white space off both ends.
std::string_view trim_blanks(std::string_view text);

// How a list is cut into items.
struct ItemSyntax {
  std::string_view separators = ",;";
  std::string_view (*trim)(std::string_view) = trim_blanks;
};

// One item of a list: its text between two separators, trimmed, and the
// two sides of its first dash as they stand, untrimmed, so that a caller
// can quote either as typed. Without a dash, `first` is the whole text.
struct Item {
  std::string_view text;
  bool dashed = false;
  std::string_view first, last;
};

// The items of a list in order, empty ones included ("1,,2" has three and
// "" one): each caller says whether an empty item is a fault. Reads the
// text once and holds nothing but a position in it.
class Items {
 public:
  explicit Items(std::string_view text, ItemSyntax syntax = {}) : text_(text), syntax_(syntax) {}
  // The next item; none after the last.
  std::optional<Item> next();

 private:
  std::string_view text_;
  ItemSyntax syntax_;
  std::size_t start_ = 0;
  bool done_ = false;
};

// A page number as typed, already trimmed: ASCII digits, after a '+' when
// `plus` allows one. None for anything else or a value past 64 bits; 0 and
// numbers past the page count are the caller's to judge.
std::optional<std::uint64_t> read_number(std::string_view text, bool plus);

// The range text of 0-based page indices, the other way round ({0, 1, 2,
// 4} gives "1-3, 5", nothing gives ""): each run of consecutive indices as
// "first{dash}last", runs joined by ", ". The indices are taken in the
// order given, so a caller passes them ascending; a repeat starts a run.
template <class Indices>
std::string range_text(const Indices& pages, std::string_view dash = "-") {
  std::string out;
  for (auto it = std::begin(pages); it != std::end(pages);) {
    const std::uint64_t first = *it;
    std::uint64_t last = first;
    for (++it; it != std::end(pages) && static_cast<std::uint64_t>(*it) == last + 1; ++it) last = *it;
    if (!out.empty()) out += ", ";
    out += std::to_string(first + 1);
    if (last != first) {
      out += dash;
      out += std::to_string(last + 1);
    }
  }
  return out;
}

// The pages a list may still select in all: many large ranges would
// otherwise build a list that exhausts memory.
class Budget {
 public:
  explicit Budget(std::uint64_t pages) : left_(pages) {}
  // Takes `pages` from what is left; false, taking nothing, when fewer are left.
  bool take(std::uint64_t pages) {
    if (pages > left_) return false;
    left_ -= pages;
    return true;
  }

 private:
  std::uint64_t left_;
};

// The most page entries one print selection may hold (32 MiB of indices):
// far past any real print run, well short of exhausting memory.
inline constexpr std::uint64_t kPageBudget = std::uint64_t{1} << 22;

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
// one label per page or is empty. An empty result is NoPages; an item that
// would take the selection past kPageBudget entries is NotAPage.
std::expected<std::vector<std::uint64_t>, PrintError> select_pages(std::uint64_t page_count,
                                                                   std::optional<std::string_view> text,
                                                                   std::span<const std::string> labels,
                                                                   Subset subset, bool reverse);

// Indices already known (the current page, the selected pages): the first
// one at or past the page count is OutOfRange; then the subset, the
// reversal and NoPages as for select_pages.
std::expected<std::vector<std::uint64_t>, PrintError> select_listed(std::uint64_t page_count,
                                                                    std::span<const std::uint64_t> listed,
                                                                    Subset subset, bool reverse);

// One page reference, trimmed: the first page whose label equals it, else a
// page number 1 ... page_count.
std::expected<std::uint64_t, PrintError> page_of(std::string_view text, std::uint64_t page_count,
                                                 std::span<const std::string> labels);

}  // namespace quarn_print::range
