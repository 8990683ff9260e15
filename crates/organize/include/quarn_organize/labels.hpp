#pragma once
// Page labels: the catalog's /PageLabels number tree read into sorted ranges
// under fixed limits, the number text of each numbering style, renumbering a
// span of pages while later pages keep their labels, and writing ranges back
// as one flat tree.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::labels {

// The limits shared by reading and writing.
inline constexpr std::size_t kMaxTreeDepth = 32;
inline constexpr std::size_t kMaxChain = 32;
inline constexpr std::size_t kReadBudget = 200'000;
inline constexpr std::size_t kMaxRawPrefix = 2050;
inline constexpr std::size_t kMaxPrefix = 1024;
inline constexpr std::size_t kMaxPrefixTotal = std::size_t{4} << 20;
inline constexpr std::size_t kMaxLabel = 1024;
inline constexpr std::size_t kMaxRanges = 200'000;

enum class LabelStyle { Decimal, UpperRoman, LowerRoman, UpperAlpha, LowerAlpha, PrefixOnly };

// The number text of `number` in `style`, or a refusal when it is longer
// than `limit` bytes. PrefixOnly gives the empty text.
std::expected<std::string, OrganizeError> format_checked(LabelStyle style, std::uint32_t number,
                                                         std::size_t limit);
// As format_checked with the limit of one label; what does not fit comes out
// as decimal digits.
std::string format(LabelStyle style, std::uint32_t number);

struct LabelRange {
  // Zero-based index of the range's first page.
  std::size_t start_page = 0;
  LabelStyle style = LabelStyle::Decimal;
  std::string prefix;
  // The number of the range's first page; later pages count up from it.
  std::uint32_t first_number = 1;

  // The number the range gives `page` (PrefixOnly: always first_number).
  std::expected<std::uint32_t, OrganizeError> number(std::size_t page) const;
  bool operator==(const LabelRange&) const = default;
};

// The ranges sorted by start page, each start page once (the one met last
// in the tree wins); empty when the document has no labels. Any limit
// exceeded refuses the whole reading.
std::expected<std::vector<LabelRange>, OrganizeError> checked_ranges(
    const quarn_cos::document::Document& document);

// One node of the number tree and everything below it, appended to `out`.
std::expected<void, OrganizeError> read_label_node(const quarn_cos::document::Document& document,
                                                   const quarn_cos::object::Object& node, std::size_t depth,
                                                   std::size_t& budget,
                                                   std::unordered_set<quarn_cos::object::ObjRef>& visited,
                                                   std::vector<LabelRange>& out, std::size_t& prefix_budget);

// Whether every label the ranges (sorted, unique start pages) give the
// document's `page_count` pages stays within the limits, without building
// any label.
std::expected<void, OrganizeError> check_spans(const std::vector<LabelRange>& ranges, std::size_t page_count);

// Replaces the document's labels by the ranges (any order); an empty list
// removes them. Everything is checked before any object is added.
std::expected<void, OrganizeError> set_page_label_ranges(quarn_cos::document::Document& document,
                                                         const std::vector<LabelRange>& ranges);

// Labels pages `first` to `last` (zero-based, inclusive) in `style` from
// `first_number` (0 counts as 1); the page after the span keeps its label.
std::expected<void, OrganizeError> number_pages(quarn_cos::document::Document& document, std::size_t first,
                                                std::size_t last, LabelStyle style, const std::string& prefix,
                                                std::uint32_t first_number);

}  // namespace quarn_organize::labels
