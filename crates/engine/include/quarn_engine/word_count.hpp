#pragma once
// Word counts: the counting rule for a piece of page text, and the tagged
// content (tables, code blocks, figures) a count may leave out. The callers
// take each page's text from the page renderer with the excluded marked
// content filtered out, count it with Counts::of and add the counts up.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarn_engine/doc_state.hpp"

namespace quarn_engine::word_count {

struct Counts {
  std::uint64_t words = 0;
  // Unicode scalar values, not bytes.
  std::uint64_t characters = 0;
  // Scalar values without the White_Space property.
  std::uint64_t characters_without_spaces = 0;

  // The counts of UTF-8 text; an ill-formed sequence reads as one U+FFFD.
  // Words are the segments of Unicode's default word boundaries that hold
  // at least one Alphabetic or Numeric character.
  static Counts of(std::string_view text);

  bool operator==(const Counts&) const = default;
};

// Each switch is off unless the user turns it on.
struct ExclusionOptions {
  bool tables = false;   // "Exclude tagged tables"
  bool code = false;     // "Exclude tagged code blocks"
  bool figures = false;  // "Exclude image/OCR text"
};

struct Exclusions {
  // Page index (0-based) -> the marked-content identifiers on that page
  // whose content is left out; pages with nothing to leave out have no entry.
  std::map<std::size_t, std::unordered_set<std::int32_t>> pages;
  // Some content could not be classified safely and stays in the count.
  bool approximate = false;
};

// The warning shown when `approximate` is set.
inline constexpr std::string_view kApproximateWarning =
    "Some content could not be classified safely and was kept in the count.";

// The marked content of the document's structure tree that the options
// leave out. Works on its own parse of the shared bytes, so it may run on
// any thread. Fails only when the bytes cannot be parsed (the object
// layer's sentence) or the walk fails unexpectedly; damaged or hostile
// structure trees end as `approximate`.
std::expected<Exclusions, std::string> exclusions(doc_state::SharedBytes bytes, ExclusionOptions options);

// The counts of each listed page (0-based), in the order given: the page's
// text from the page renderer, without the marked content `excluded` lists
// for it and the tagged content `options` names, counted by Counts::of.
// Fails with the first page that cannot be read, never with a partial list.
std::expected<std::vector<Counts>, std::string> page_counts(doc_state::SharedBytes bytes,
                                                            std::span<const std::size_t> pages,
                                                            const Exclusions& excluded,
                                                            ExclusionOptions options);

}  // namespace quarn_engine::word_count
