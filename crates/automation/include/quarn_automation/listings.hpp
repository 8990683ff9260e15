#pragma once
// Paragraph numbers that stay put for an agent. Listing a page records one
// key (text and box) per paragraph; a later call that names a paragraph by
// its listed number is resolved through the key against the page as it is
// now, so edits that regroup the page cannot make a number name another
// paragraph.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "quarn_automation/error.hpp"
#include "quarn_edit/text/blocks.hpp"

namespace quarn_automation::listings {

using Key = std::pair<std::uint64_t, std::size_t>;  // document id, 0-based page
using Blocks = std::vector<quarn_edit::text::blocks::TextBlock>;

class Listings {
 public:
  // Overflow drops every listing at once rather than page by page.
  static constexpr std::size_t kMaxPages = 256;

  // Records the page's paragraphs in order, replacing its earlier listing.
  void record(std::uint64_t doc, std::size_t page, const Blocks& current);
  // The 0-based index among `current` of the paragraph listed (or, for a
  // page never listed, standing) as number `paragraph`; an argument error
  // when there is none.
  std::expected<std::size_t, error::ToolError> index(std::uint64_t doc, std::size_t page, std::int64_t paragraph,
                                                     const Blocks& current) const;
  // After an edit of listed number `edited` (0: none): the paragraph now
  // standing there takes over that number, and the listed numbers whose
  // paragraph can no longer be found are answered, ascending.
  std::vector<std::size_t> follow(std::uint64_t doc, std::size_t page, std::int64_t edited,
                                  const quarn_edit::text::blocks::TextBlock* replacement, const Blocks& current);
  // Forgets a closed document's listings and that they were ever dropped.
  void remove_document(std::uint64_t doc);

  std::map<Key, std::vector<quarn_edit::text::blocks::BlockKey>> pages;
  std::set<std::uint64_t> dropped;

 private:
  // Calls on different documents run at once and share these records; a
  // copy of the records shares the lock.
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

}  // namespace quarn_automation::listings
