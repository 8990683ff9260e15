/*
 * Turns a typed page selection such as "1-3, 7" into zero-based page indices. select_pages cuts
 * the text into items and tries each one as a whole label, then as a range with a dashed label in
 * it, then as a single page or a plain range. Typed numbers count from 1, results from 0, and the
 * first item that cannot be read ends the call with its error. select_listed starts from ready
 * indices; both end in finish, which filters, reverses and refuses an empty result.
 */
#include "quarn_print/range.hpp"

#include <algorithm>

#include "quarn_platform/numbers.hpp"

namespace quarn_print::range {

// The result is a view into the caller's text, so it lives no longer than that text. Text of
// nothing but blanks returns early, before the length is computed from npos.
std::string_view trim_blanks(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  const auto a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// An empty piece is returned like any other: "1," gives "1" and then "", and empty text gives one
// empty item. The caller has to skip them.
std::optional<Item> Items::next() {
  if (done_) return std::nullopt;
  const std::size_t sep = text_.find_first_of(syntax_.separators, start_);
  Item item;
  item.text = syntax_.trim(text_.substr(start_, sep == std::string_view::npos ? text_.npos : sep - start_));
  if (sep == std::string_view::npos) {
    done_ = true;
  } else {
    start_ = sep + 1;
  }
  // The split is at the first dash, and the two halves are not trimmed again: "1 - 3" gives "1 "
  // and " 3".
  const std::size_t dash = item.text.find('-');
  item.dashed = dash != std::string_view::npos;
  item.first = item.dashed ? item.text.substr(0, dash) : item.text;
  if (item.dashed) item.last = item.text.substr(dash + 1);
  return item;
}

// One leading plus is dropped when the caller allows it, so "+5" reads as 5, while "++5" still has
// a sign and is refused.
std::optional<std::uint64_t> read_number(std::string_view text, bool plus) {
  if (plus && text.starts_with('+')) text.remove_prefix(1);
  // The shared reader takes digits only (no sign, no blanks) and refuses a
  // value past 64 bits.
  return quarn_platform::numbers::parse_int<std::uint64_t>(text);
}

namespace {

// The match is exact, and of two equal labels the first page wins.
std::optional<std::uint64_t> label_index(std::string_view text, std::span<const std::string> labels) {
  const auto it = std::find(labels.begin(), labels.end(), text);
  if (it == labels.end()) return std::nullopt;
  return static_cast<std::uint64_t>(it - labels.begin());
}

bool is_dashed_label(std::string_view text, std::span<const std::string> labels) {
  return std::any_of(labels.begin(), labels.end(),
                     [&](const std::string& l) { return l == text && l.find('-') != std::string::npos; });
}

// Both ends are included, and a falling range counts down: 4 to 2 gives 4, 3, 2. The test for the
// end comes after the push because p >= to would hold forever at to = 0, with --p wrapping around.
void append_range(std::vector<std::uint64_t>& out, std::uint64_t from, std::uint64_t to) {
  if (from <= to) {
    for (std::uint64_t p = from;; ++p) {
      out.push_back(p);
      if (p == to) break;
    }
  } else {
    for (std::uint64_t p = from;; --p) {
      out.push_back(p);
      if (p == to) break;
    }
  }
}

// A range split at one of its dashes where one side is a label that has a
// dash itself ("A-2-A-4", "-A-3"); none when no split both matches and
// resolves.
std::optional<std::pair<std::uint64_t, std::uint64_t>> dashed_label_range(std::string_view item,
                                                                          std::uint64_t page_count,
                                                                          std::span<const std::string> labels) {
  // With labels "A-2" and "A-4", the first dash of "A-2-A-4" leaves "A" and "2-A-4", neither of
  // them a label, so the loop moves on; the second leaves "A-2" and "A-4" and is taken.
  for (auto dash = item.find('-'); dash != std::string_view::npos; dash = item.find('-', dash + 1)) {
    const std::string_view left = trim_blanks(item.substr(0, dash));
    const std::string_view right = trim_blanks(item.substr(dash + 1));
    if (!is_dashed_label(left, labels) && !is_dashed_label(right, labels)) continue;
    std::optional<std::uint64_t> start, end;
    if (left.empty()) {
      start = 0;
    } else if (auto p = page_of(left, page_count, labels)) {
      start = *p;
    }
    if (right.empty()) {
      // In a document without pages an open right end has no value, so this split fails instead of
      // wrapping to a huge index.
      if (page_count > 0) end = page_count - 1;
    } else if (auto p = page_of(right, page_count, labels)) {
      end = *p;
    }
    if (start && end) return std::pair{*start, *end};
  }
  return std::nullopt;
}

// The subset filter (by page number), the reversal, and no pages as a fault.
std::expected<std::vector<std::uint64_t>, PrintError> finish(std::vector<std::uint64_t> pages, Subset subset,
                                                             bool reverse) {
  if (subset != Subset::All) {
    // Odd page numbers have even indices: page 1 is index 0.
    const std::uint64_t keep = subset == Subset::Odd ? 0 : 1;
    std::erase_if(pages, [&](std::uint64_t i) { return i % 2 != keep; });
  }
  if (reverse) std::reverse(pages.begin(), pages.end());
  // Checked after the filter, so that page 2 alone with the odd subset is a fault too.
  if (pages.empty()) return std::unexpected(PrintError::no_pages());
  return pages;
}

}  // namespace

std::expected<std::uint64_t, PrintError> page_of(std::string_view text, std::uint64_t page_count,
                                                 std::span<const std::string> labels) {
  text = trim_blanks(text);
  // Labels come before numbers: if the third page is labelled "5", then "5" means index 2.
  if (auto i = label_index(text, labels)) return *i;
  const auto n = read_number(text, true);
  if (!n) return std::unexpected(PrintError::not_a_page(text));
  // Zero is refused before the subtraction below, which would wrap.
  if (*n == 0 || *n > page_count) return std::unexpected(PrintError::out_of_range(*n, page_count));
  return *n - 1;
}

std::expected<std::vector<std::uint64_t>, PrintError> select_pages(std::uint64_t page_count,
                                                                   std::optional<std::string_view> text,
                                                                   std::span<const std::string> labels,
                                                                   Subset subset, bool reverse) {
  std::vector<std::uint64_t> pages;
  // Missing text and blank text both select the whole document. The item loop then sees a single
  // empty item and skips it, so no page is added twice.
  const std::string_view all = text ? trim_blanks(*text) : std::string_view{};
  if (all.empty()) {
    for (std::uint64_t i = 0; i < page_count; ++i) pages.push_back(i);
  }
  // Many large ranges ("1-, 1-, 1-, ...") would otherwise build a list that
  // exhausts memory; the item that goes past the budget is named.
  Budget budget(kPageBudget);
  // Counts both ends in either direction, so 2 to 5 costs 4. It is called before the pages are
  // appended, so a refused range adds nothing to the list.
  const auto take = [&](std::uint64_t from, std::uint64_t to) {
    return budget.take((from <= to ? to - from : from - to) + 1);
  };
  Items items(all);
  while (const auto next = items.next()) {
    const std::string_view item = next->text;
    if (item.empty()) continue;

    // The whole item is tried first, so that a label such as "A-2" is one page and not a range.
    if (auto i = label_index(item, labels)) {
      if (!take(*i, *i)) return std::unexpected(PrintError::not_a_page(item));
      pages.push_back(*i);
      continue;
    }
    if (!labels.empty()) {
      if (auto r = dashed_label_range(item, page_count, labels)) {
        if (!take(r->first, r->second)) return std::unexpected(PrintError::not_a_page(item));
        append_range(pages, r->first, r->second);
        continue;
      }
    }
    if (!next->dashed) {
      auto p = page_of(item, page_count, labels);
      if (!p) return std::unexpected(p.error());
      if (!take(*p, *p)) return std::unexpected(PrintError::not_a_page(item));
      pages.push_back(*p);
      continue;
    }
    const std::string_view left = trim_blanks(next->first);
    const std::string_view right = trim_blanks(next->last);
    std::uint64_t from = 0;
    // An open left end means the first page: "-3" gives indices 0 to 2.
    if (!left.empty()) {
      auto p = page_of(left, page_count, labels);
      if (!p) return std::unexpected(p.error());
      from = *p;
    }
    std::uint64_t to = 0;
    // An open right end means the last page: "3-" in a document of 4 pages gives indices 2 and 3.
    if (right.empty()) {
      if (page_count == 0) return std::unexpected(PrintError::no_pages());
      to = page_count - 1;
    } else {
      auto p = page_of(right, page_count, labels);
      if (!p) return std::unexpected(p.error());
      to = *p;
    }
    if (!take(from, to)) return std::unexpected(PrintError::not_a_page(item));
    append_range(pages, from, to);
  }
  return finish(std::move(pages), subset, reverse);
}

std::expected<std::vector<std::uint64_t>, PrintError> select_listed(std::uint64_t page_count,
                                                                    std::span<const std::uint64_t> listed,
                                                                    Subset subset, bool reverse) {
  for (const std::uint64_t i : listed) {
    if (i >= page_count) {
      // The error names the page counted from 1. The largest index is reported as it stands, since
      // adding 1 would turn it into 0.
      const std::uint64_t n = i == UINT64_MAX ? i : i + 1;
      return std::unexpected(PrintError::out_of_range(n, page_count));
    }
  }
  return finish(std::vector<std::uint64_t>(listed.begin(), listed.end()), subset, reverse);
}

}  // namespace quarn_print::range
