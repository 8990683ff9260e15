/*
 * Reads, checks and writes the page label ranges of a document, kept in the catalog as a number
 * tree under PageLabels. Reading goes from checked_ranges through read_label_node to read_label,
 * with limits on reference chains, nodes and prefix text, and yields ranges sorted by start page.
 * Writing goes through set_page_label_ranges, which makes its checks before it adds an object.
 * number_pages joins the two: it reads the ranges, splices in a new one, merges what simply
 * continues and writes the list back.
 */
#include "quarn_organize/labels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_cos/page_labels.hpp"
#include "quarn_model/number_tree.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/page_index.hpp"

namespace quarn_organize::labels {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// Numbers are computed in 64 bits and compared with this limit before they are narrowed to 32.
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();

OrganizeError refused(std::string_view detail) {
  return OrganizeError("Page labels could not be processed: " + std::string(detail));
}

constexpr std::string_view kBadReference = "a number tree reference is cyclic or too deeply nested";

// Follows a value while it is a reference, refusing a chain that repeats a
// reference or runs past the limit. The result holds what it points to; the
// last reference followed is `*last`.
std::optional<ObjectPtr> follow(const Document& document, const Object& value, std::optional<ObjRef>* last = nullptr) {
  auto current = std::make_shared<const Object>(value);
  std::vector<ObjRef> seen;
  while (auto ref = current->as_ref()) {
    // The length is tested before the push, so a chain of exactly kMaxChain references passes if
    // it ends in a direct value.
    if (seen.size() == kMaxChain || std::find(seen.begin(), seen.end(), *ref) != seen.end()) return std::nullopt;
    seen.push_back(*ref);
    current = document.get(*ref);
  }
  // For a value given directly, `*last` stays as the caller set it.
  if (last && !seen.empty()) *last = seen.back();
  return current;
}

std::expected<ObjectPtr, OrganizeError> chain(const Document& document, const Object& value) {
  auto held = follow(document, value);
  if (!held) return std::unexpected(refused(kBadReference));
  return *held;
}

// The number tree's walk reaches its nodes the same way.
class ChainSource final : public quarn_model::Source {
 public:
  explicit ChainSource(const Document& document) : document_(document) {}
  std::expected<quarn_model::Reached, std::string> reach(const Object& value) const override {
    std::optional<ObjRef> last;
    auto held = follow(document_, value, &last);
    if (!held) return std::unexpected(std::string(kBadReference));
    // Taken before the pointer is moved into the result. The object stays where it is, kept alive
    // by the moved pointer, so the raw address remains valid.
    const Object* object = held->get();
    return quarn_model::Reached{std::move(*held), object, last};
  }

 private:
  const Document& document_;
};

// A key counts when given directly as a non-negative whole number.
std::optional<std::size_t> key_of(const Object& key) {
  auto n = key.as_int();
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// Gives nothing for a missing value, a name longer than one letter or an unknown letter;
// read_label turns that into PrefixOnly.
std::optional<LabelStyle> style_of(const Object* value) {
  auto name = value ? value->as_name() : std::nullopt;
  if (!name || name->size() != 1) return std::nullopt;
  switch ((*name)[0]) {
    case 'D':
      return LabelStyle::Decimal;
    case 'R':
      return LabelStyle::UpperRoman;
    case 'r':
      return LabelStyle::LowerRoman;
    case 'A':
      return LabelStyle::UpperAlpha;
    case 'a':
      return LabelStyle::LowerAlpha;
    default:
      return std::nullopt;
  }
}

// The reverse of style_of. PrefixOnly has no letter, so the null result tells the writer to leave
// S out, and such a label reads back as PrefixOnly.
const char* style_name(LabelStyle style) {
  switch (style) {
    case LabelStyle::Decimal:
      return "D";
    case LabelStyle::UpperRoman:
      return "R";
    case LabelStyle::LowerRoman:
      return "r";
    case LabelStyle::UpperAlpha:
      return "A";
    case LabelStyle::LowerAlpha:
      return "a";
    case LabelStyle::PrefixOnly:
      break;
  }
  return nullptr;
}

// /St: whole numbers below 2 and anything unusable start at 1.
std::int64_t first_number_of(const Object* value) {
  auto n = value ? value->as_int() : std::nullopt;
  return n && *n >= 2 ? *n : 1;
}

// A label dictionary read into a range appended to `out`; a value that is no
// dictionary adds nothing.
std::expected<void, OrganizeError> read_label(const Document& document, const Object& value,
                                              std::size_t start, std::size_t& prefix_budget,
                                              std::vector<LabelRange>& out) {
  auto held = chain(document, value);
  if (!held) return std::unexpected(held.error());
  const Dict* dict = (*held)->dict_or_stream_dict();
  if (!dict) return {};
  LabelRange range;
  range.start_page = start;
  if (const Object* p = dict->get("P")) {
    auto prefix = chain(document, *p);
    if (!prefix) return std::unexpected(prefix.error());
    if (const auto* s = (*prefix)->as_string()) {
      // The raw bytes are limited before decoding, so an oversized string isn't converted at all.
      // The text is measured again afterwards because its UTF-8 length can differ from the raw
      // length.
      if (s->bytes.size() > kMaxRawPrefix) return std::unexpected(refused("a raw prefix exceeds 2050 bytes"));
      std::string text = s->to_text();
      if (text.size() > kMaxPrefix)
        return std::unexpected(refused("a decoded prefix exceeds 1024 UTF-8 bytes"));
      // This budget is shared by the labels of one read, so many prefixes that are each within
      // their own limit still can't add up without bound.
      if (text.size() > prefix_budget)
        return std::unexpected(refused("decoded prefixes exceed 4 MiB in total"));
      prefix_budget -= text.size();
      range.prefix = std::move(text);
    }
  }
  range.style = style_of(dict->get("S")).value_or(LabelStyle::PrefixOnly);
  const std::int64_t first = first_number_of(dict->get("St"));
  // A prefix-only label shows no number, so a start beyond the limit is cut to it below instead of
  // being refused.
  if (static_cast<std::uint64_t>(first) > kMaxNumber && range.style != LabelStyle::PrefixOnly)
    return std::unexpected(refused("a first number exceeds the supported integer range"));
  range.first_number = static_cast<std::uint32_t>(std::min<std::uint64_t>(first, kMaxNumber));
  out.push_back(std::move(range));
  return {};
}

// Letters of the longest roman numeral: the thousands repeat m, and each
// lower digit costs 0, 1, 2, 3, 2, 1, 2, 3, 4 or 2 letters.
std::uint64_t roman_length(std::uint64_t n) {
  static constexpr std::uint64_t kCost[10] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};
  // For 1994 this gives 1 + 2 + 2 + 2 = 7, the length of mcmxciv.
  return n / 1000 + kCost[n / 100 % 10] + kCost[n / 10 % 10] + kCost[n % 10];
}

// The longest numeral among the numbers from `low` to `high`. Within one
// thousand the lower digits cost at most 12 letters, so nothing below the
// thousand before the highest one can be longer than the numbers examined.
std::uint64_t longest_roman(std::uint64_t low, std::uint64_t high) {
  // Starting one thousand lower is needed because a smaller number can be longer. For 1 to 3100
  // the search starts at 2000 and finds 14 letters at 2888, while nothing from 3000 to 3100 has
  // more than 11. At most 2000 numbers are examined, however wide the range.
  const std::uint64_t block = high / 1000;
  std::uint64_t from = std::max(low, block >= 1 ? (block - 1) * 1000 : 0);
  std::uint64_t longest = 0;
  for (std::uint64_t n = from; n <= high; ++n) longest = std::max(longest, roman_length(n));
  return longest;
}

std::uint64_t digits(std::uint64_t n) {
  // Starts at 1, so that 0 counts as one digit.
  std::uint64_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// Tells whether `next` only repeats what `kept` would give anyway. Decimal from 1 at page 0 and
// decimal from 6 at page 5 agree, as 1 + 5 = 6. `next` must not start before `kept`, or the
// unsigned distance wraps.
bool continues(const LabelRange& kept, const LabelRange& next) {
  if (kept.style != next.style || kept.prefix != next.prefix) return false;
  const std::size_t distance = next.start_page - kept.start_page;
  if (distance > kMaxNumber) return false;
  const std::uint64_t expected = std::uint64_t{kept.first_number} + distance;
  return expected <= kMaxNumber && expected == next.first_number;
}

}  // namespace

// Formats the number alone, without the prefix. Callers pass what the prefix leaves of the label
// length as `limit`, and a longer numeral is an error, not a shortened text.
std::expected<std::string, OrganizeError> format_checked(LabelStyle style, std::uint32_t number,
                                                         std::size_t limit) {
  std::optional<std::string> text;
  switch (style) {
    case LabelStyle::PrefixOnly:
      return std::string();
    case LabelStyle::Decimal:
      text = std::to_string(number);
      break;
    case LabelStyle::LowerRoman:
    case LabelStyle::UpperRoman:
      text = quarn_cos::page_labels::roman(number, limit);
      break;
    case LabelStyle::LowerAlpha:
    case LabelStyle::UpperAlpha:
      text = quarn_cos::page_labels::alpha(number, limit);
      break;
  }
  if (!text || text->size() > limit) return std::unexpected(refused("a label exceeds 1024 UTF-8 bytes"));
  // The shift by letter offset works on lowercase ASCII letters, which is what the roman and alpha
  // helpers are expected to return.
  if (style == LabelStyle::UpperRoman || style == LabelStyle::UpperAlpha)
    for (char& c : *text) c = static_cast<char>(c - 'a' + 'A');
  return *text;
}

// For callers that need some text in every case: a numeral too long to format falls back to plain
// decimal digits.
std::string format(LabelStyle style, std::uint32_t number) {
  auto text = format_checked(style, number, kMaxLabel);
  return text ? *text : std::to_string(number);
}

// The number the range gives to `page`, counted from its start page; the caller must pick the
// range that covers the page. A prefix-only range returns its first number unchanged, as it
// doesn't count.
std::expected<std::uint32_t, OrganizeError> LabelRange::number(std::size_t page) const {
  if (style == LabelStyle::PrefixOnly) return first_number;
  if (page < start_page || page - start_page > kMaxNumber)
    return std::unexpected(refused("a page number is too large"));
  const std::uint64_t n = std::uint64_t{first_number} + (page - start_page);
  if (n > kMaxNumber) return std::unexpected(refused("a page number overflows"));
  return static_cast<std::uint32_t>(n);
}

// Reads the labels below one tree node into `out`, in the order the walk meets them. The node
// budget and visited set are moved into the walk's state and handed back afterwards, on failure
// too, so the caller's totals stay current.
std::expected<void, OrganizeError> read_label_node(const Document& document, const Object& node,
                                                   std::size_t depth, std::size_t& budget,
                                                   std::unordered_set<ObjRef>& visited,
                                                   std::vector<LabelRange>& out, std::size_t& prefix_budget) {
  namespace number_tree = quarn_model::number_tree;
  number_tree::Walk state;
  state.budget = budget;
  state.max_depth = static_cast<std::uint32_t>(kMaxTreeDepth);
  state.visited = std::move(visited);
  const ChainSource source(document);
  std::optional<OrganizeError> failed;
  // The depth is capped just above the limit before the cast. A huge value thus still counts as
  // too deep and can't wrap to a small one.
  auto walked = number_tree::walk(source, node, static_cast<std::uint32_t>(std::min<std::size_t>(depth, kMaxTreeDepth + 1)),
                                  state, [&](const Object& key, const Object& value) {
                                    auto first = key_of(key);
                                    // Returning true skips an entry with an unusable key and goes
                                    // on; returning false after a failed label stops the walk.
                                    if (!first) return true;
                                    auto ok = read_label(document, value, *first, prefix_budget, out);
                                    if (!ok) failed = std::move(ok.error());
                                    return ok.has_value();
                                  });
  budget = state.budget;
  visited = std::move(state.visited);
  // A label's own error is reported ahead of the walk's result, since it is the reason the walk
  // was stopped.
  if (failed) return std::unexpected(std::move(*failed));
  if (!walked) return std::unexpected(refused(walked.error().message()));
  return {};
}

// Returns the ranges sorted by start page, with no start page twice. A document without a usable
// catalog or without PageLabels gives an empty list, not an error; a broken tree or an exceeded
// limit is an error.
std::expected<std::vector<LabelRange>, OrganizeError> checked_ranges(const Document& document) {
  std::vector<LabelRange> out;
  const Object* root = document.trailer.get("Root");
  auto root_ref = root ? root->as_ref() : std::nullopt;
  if (!root_ref) return out;
  auto catalog = document.get(*root_ref);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* labels = cd ? cd->get("PageLabels") : nullptr;
  if (!labels) return out;

  std::size_t budget = kReadBudget;
  std::size_t prefix_budget = kMaxPrefixTotal;
  std::unordered_set<ObjRef> visited;
  if (auto ok = read_label_node(document, *labels, 0, budget, visited, out, prefix_budget); !ok)
    return std::unexpected(ok.error());

  // The sort has to be stable: the pass below picks the last of equal start pages, which is the
  // last in tree order only if the sort keeps that order.
  std::stable_sort(out.begin(), out.end(),
                   [](const LabelRange& a, const LabelRange& b) { return a.start_page < b.start_page; });
  // Of equal start pages, the one met last in the tree stands.
  std::vector<LabelRange> unique;
  unique.reserve(out.size());
  for (auto& range : out) {
    if (!unique.empty() && unique.back().start_page == range.start_page) {
      unique.back() = std::move(range);
    } else {
      unique.push_back(std::move(range));
    }
  }
  return unique;
}

// Checks that the labels shown on existing pages stay within the length and number limits. The
// ranges must be sorted with unique start pages, as the end of one is taken from the start of the
// next.
std::expected<void, OrganizeError> check_spans(const std::vector<LabelRange>& ranges,
                                               std::size_t page_count) {
  if (page_count == 0 || ranges.empty()) return {};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const LabelRange& range = ranges[i];
    // Ranges that start behind the last page show nothing, and prefix-only ranges have no number
    // to measure.
    if (range.start_page > page_count - 1 || range.style == LabelStyle::PrefixOnly) continue;
    std::size_t end = page_count - 1;
    // With unique sorted starts a following range begins at page 1 or later, so the subtraction
    // can't wrap.
    if (i + 1 < ranges.size() && ranges[i + 1].start_page - 1 < end) end = ranges[i + 1].start_page - 1;
    const std::uint64_t largest = std::uint64_t{range.first_number} + (end - range.start_page);
    if (range.prefix.size() > kMaxPrefix)
      return std::unexpected(refused("a prefix exceeds 1024 UTF-8 bytes"));
    // The width is measured on a capped number, so an overlong label is reported ahead of the
    // overflow, which is tested last on the uncapped value.
    const std::uint64_t capped = std::min(largest, kMaxNumber);
    std::uint64_t width = 0;
    switch (range.style) {
      case LabelStyle::Decimal:
        width = digits(capped);
        break;
      case LabelStyle::LowerAlpha:
      case LabelStyle::UpperAlpha:
        // Alphabetic labels repeat one letter and grow by one every 26 numbers: 26 gives 25 / 26 +
        // 1 = 1 letter, 27 gives 26 / 26 + 1 = 2.
        width = (capped == 0 ? 0 : capped - 1) / 26 + 1;
        break;
      case LabelStyle::LowerRoman:
      case LabelStyle::UpperRoman:
        // Decimal and alphabetic widths never shrink as numbers grow, so their largest number is
        // enough. Roman numerals can shrink, viii to ix for instance, so the span has to be
        // searched.
        width = longest_roman(std::min<std::uint64_t>(range.first_number, capped), capped);
        break;
      case LabelStyle::PrefixOnly:
        break;
    }
    if (range.prefix.size() + width > kMaxLabel)
      return std::unexpected(refused("a label exceeds 1024 UTF-8 bytes"));
    if (largest > kMaxNumber) return std::unexpected(refused("a page number overflows"));
  }
  return {};
}

// Replaces the document's page labels with `ranges`, which may come in any order. An empty list
// removes PageLabels altogether.
std::expected<void, OrganizeError> set_page_label_ranges(Document& document,
                                                         const std::vector<LabelRange>& ranges) {
  auto pages_root = quarn_organize::pages_root(document);
  if (!pages_root) return std::unexpected(pages_root.error());
  const auto catalog = document.trailer.reference("Root");
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());

  if (ranges.empty()) {
    auto stored =
        document.update_dict(catalog->num, catalog->generation, [](Dict& d) { d.remove("PageLabels"); });
    if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
    return {};
  }

  if (ranges.size() >= kMaxRanges) return std::unexpected(refused("the number tree has too many entries"));
  for (const auto& range : ranges) {
    // Start pages are written as signed 64-bit integers, so larger ones are refused before the
    // cast below.
    if (range.first_number == 0 ||
        range.start_page > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(refused("range starts and first numbers must be valid positive PDF integers"));
    if (range.prefix.size() > kMaxPrefix)
      return std::unexpected(refused("a prefix exceeds 1024 UTF-8 bytes"));
    // The prefix test just above keeps this subtraction from wrapping, as long as kMaxPrefix is no
    // larger than kMaxLabel.
    if (auto text = format_checked(range.style, range.first_number, kMaxLabel - range.prefix.size()); !text)
      return std::unexpected(text.error());
  }
  std::vector<LabelRange> sorted = ranges;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const LabelRange& a, const LabelRange& b) { return a.start_page < b.start_page; });
  // After sorting, equal start pages are neighbours, so comparing adjacent entries finds them.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].start_page == sorted[i - 1].start_page)
      return std::unexpected(refused("range start pages must be unique"));
  auto count = page_count(document);
  if (!count) return std::unexpected(count.error());
  if (auto ok = check_spans(sorted, *count); !ok) return ok;

  // The tree is a single node whose Nums array alternates start page and label reference. Number
  // tree keys must ascend, which the sorted list provides.
  Array nums;
  nums.reserve(sorted.size() * 2);
  for (const auto& range : sorted) {
    Dict label;
    if (const char* s = style_name(range.style)) label.set("S", Object::name(s));
    if (!range.prefix.empty()) label.set("P", Object(quarn_cos::object::PdfString::text(range.prefix)));
    // St is left out when it is 1, the value first_number_of assumes for a missing entry.
    if (range.first_number != 1) label.set("St", Object(range.first_number));
    nums.emplace_back(static_cast<std::int64_t>(range.start_page));
    nums.emplace_back(document.add(Object(std::move(label))));
  }
  Dict tree;
  tree.set("Nums", Object(std::move(nums)));
  const ObjRef tree_ref = document.add(Object(std::move(tree)));
  auto stored = document.update_dict(catalog->num, catalog->generation,
                                     [&](Dict& d) { d.set("PageLabels", Object(tree_ref)); });
  if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// Labels the pages `first` to `last`, both zero-based and inclusive, and leaves the labels of the
// others as they were. With 10 unlabelled pages, giving 2 to 4 lowercase roman from 1 makes three
// ranges: decimal 1 at page 0, roman 1 at page 2 and decimal 6 at page 5.
std::expected<void, OrganizeError> number_pages(Document& document, std::size_t first, std::size_t last,
                                                LabelStyle style, const std::string& prefix,
                                                std::uint32_t first_number) {
  if (prefix.size() > kMaxPrefix) return std::unexpected(refused("a prefix exceeds 1024 UTF-8 bytes"));
  auto count = page_count(document);
  if (!count) return std::unexpected(count.error());
  const std::size_t last_index[] = {last};
  if (auto ok = check_page_indices(last_index, *count); !ok) return ok;
  if (first > last) return std::unexpected(OrganizeError::no_such_page(first));

  auto existing = checked_ranges(document);
  if (!existing) return std::unexpected(existing.error());
  const LabelRange plain{0, LabelStyle::Decimal, {}, 1};
  // Pages ahead of the first range are treated as plain decimal from 1. This also ensures a range
  // at page 0, on which the search for `covering` depends.
  if (existing->empty() || existing->front().start_page != 0) existing->insert(existing->begin(), plain);

  std::vector<LabelRange> list;
  for (const auto& range : *existing)
    if (range.start_page < first) list.push_back(range);
  // A first number of 0 is taken as 1, since set_page_label_ranges refuses 0.
  list.push_back(LabelRange{first, style, prefix, first_number == 0 ? 1 : first_number});
  if (last + 1 < *count) {
    const std::size_t next = last + 1;
    // The ranges ascend, so the last match is the one in force at `next`. It is reopened there
    // with the number it had reached, or the pages behind `last` would go on with the new labels.
    const LabelRange* covering = nullptr;
    for (const auto& range : *existing)
      if (range.start_page <= next) covering = &range;
    auto number = covering->number(next);
    if (!number) return std::unexpected(number.error());
    list.push_back(LabelRange{next, covering->style, covering->prefix, *number});
    for (const auto& range : *existing)
      if (range.start_page > next) list.push_back(range);
  }

  std::vector<LabelRange> merged;
  for (auto& range : list) {
    // The comparison is with the last range kept, not the last one skipped, and still holds
    // because a skipped range continued the kept one's count.
    if (!merged.empty() && continues(merged.back(), range)) continue;
    merged.push_back(std::move(range));
  }
  // Plain decimal from 1 over the whole document is what pages show without labels, so the list is
  // emptied and PageLabels removed. Setting pages 2 to 4 of the example back to decimal from 3
  // ends here, as both later ranges merge into the first.
  if (merged.size() == 1 && merged.front() == plain) merged.clear();
  return set_page_label_ranges(document, merged);
}

}  // namespace quarn_organize::labels
