#include "quarn_desktop/options/page_ranges.hpp"

#include <algorithm>
#include <utility>

#include "../prefs/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"

namespace quarn_desktop::options::page_ranges {

using quarn_print::PrintError;

namespace {

using prefs::text::trim;

// One number of an item: ASCII digits only (no '+'), any leading zeros, a
// value that fits in 64 bits, from 1 to the page count. `raw` is the number
// as it stood in its piece, which is what a not-a-page error quotes.
std::expected<std::uint64_t, PrintError> page_number(std::string_view raw, std::size_t page_count) {
  const auto value = quarn_print::range::read_number(trim(raw), false);
  if (!value) return std::unexpected(PrintError::not_a_page(raw));
  if (*value < 1 || *value > page_count) return std::unexpected(PrintError::out_of_range(*value, page_count));
  return *value;
}

// The first `n` characters, each ill-formed byte run counting as one, so a
// quoted beginning never ends inside a character.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += quarn_platform::utf8::decode(text, pos).len;
  return text.substr(0, pos);
}

}  // namespace

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t len = quarn_platform::utf8::decode(text, pos).len;
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return text.substr(0, pos);
}

std::expected<std::vector<std::size_t>, PrintError> parse(std::string_view text, std::size_t page_count) {
  if (text.size() > kMaxTextBytes) return std::unexpected(PrintError::not_a_page(first_chars(text, kQuotedChars)));
  if (trim(text).empty()) return std::vector<std::size_t>{};

  // Inclusive index ranges, merged at the end: a set of a million indices
  // would cost far more than the list it becomes.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  quarn_print::range::Budget budget(kPageBudget);
  quarn_print::range::Items items(text, {.separators = ",;", .trim = trim});
  while (const auto item = items.next()) {
    const std::string_view piece = item->text;
    if (piece.empty()) return std::unexpected(PrintError::not_a_page(piece));
    // Both ends of a range are written; either order selects the same pages.
    auto a = page_number(item->first, page_count);
    if (!a) return std::unexpected(a.error());
    std::uint64_t lo = *a, hi = *a;
    if (item->dashed) {
      auto b = page_number(item->last, page_count);
      if (!b) return std::unexpected(b.error());
      lo = std::min(*a, *b);
      hi = std::max(*a, *b);
    }
    if (!budget.take(hi - lo + 1)) return std::unexpected(PrintError::not_a_page(piece));
    spans.emplace_back(static_cast<std::size_t>(lo - 1), static_cast<std::size_t>(hi - 1));
  }

  std::sort(spans.begin(), spans.end());
  std::vector<std::size_t> out;
  for (const auto& [lo, hi] : spans) {
    std::size_t p = out.empty() || out.back() < lo ? lo : out.back() + 1;
    for (; p <= hi; ++p) out.push_back(p);
  }
  return out;
}

std::string formatted(const std::set<std::size_t>& pages) {
  return quarn_print::range::range_text(pages);
}

std::string range_of(const std::vector<std::size_t>& pages, std::uint64_t page_count) {
  if (pages.size() == page_count) {
    bool in_order = true;
    for (std::size_t i = 0; i < pages.size() && in_order; ++i) in_order = pages[i] == i;
    if (in_order) return {};
  }
  std::string out;
  std::size_t i = 0;
  while (i < pages.size()) {
    std::size_t j = i;
    if (i + 1 < pages.size() && (pages[i + 1] == pages[i] + 1 || pages[i + 1] + 1 == pages[i])) {
      const bool up = pages[i + 1] == pages[i] + 1;
      j = i + 1;
      while (j + 1 < pages.size() && (up ? pages[j + 1] == pages[j] + 1 : pages[j + 1] + 1 == pages[j])) ++j;
    }
    if (!out.empty()) out += ", ";
    out += std::to_string(pages[i] + 1);
    if (j > i) out += "-" + std::to_string(pages[j] + 1);
    i = j + 1;
  }
  return out;
}

}  // namespace quarn_desktop::options::page_ranges
