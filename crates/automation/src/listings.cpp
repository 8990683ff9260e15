/*
 * Keeps, for each listed page of a document, the block keys its paragraphs had at listing time, so
 * that a paragraph number given later can still be traced to its block after edits. record stores
 * a listing, index turns a 1-based number into a position in the current blocks, and follow
 * re-keys an edited paragraph and reports the numbers that no longer resolve. All of them share
 * the pages map and the dropped set, and hold the mutex for their whole body.
 */
#include "quarn_automation/listings.hpp"

#include <fmt/format.h>

namespace quarn_automation::listings {

using error::ToolError;
using quarn_edit::text::blocks::BlockKey;

namespace {

ToolError out_of_range(std::int64_t paragraph, std::size_t page, std::size_t count) {
  return ToolError::invalid(
      fmt::format("paragraph {} is out of range: page {} has {} paragraphs", paragraph, page + 1, count));
}

}  // namespace

void Listings::record(std::uint64_t doc, std::size_t page, const Blocks& current) {
  std::lock_guard lock(*mutex_);
  // At the limit the whole map is emptied, not a single entry. Each document that loses a listing
  // goes into dropped, which lets index tell a lost listing from a page that was not listed.
  // Listing a page again while it is held just replaces its keys.
  if (pages.size() >= kMaxPages && !pages.contains({doc, page})) {
    for (const auto& [key, keys] : pages) dropped.insert(key.first);
    pages.clear();
  }
  std::vector<BlockKey> keys;
  keys.reserve(current.size());
  for (const auto& block : current) keys.push_back(BlockKey::of(block));
  pages[{doc, page}] = std::move(keys);
}

std::expected<std::size_t, ToolError> Listings::index(std::uint64_t doc, std::size_t page, std::int64_t paragraph,
                                                      const Blocks& current) const {
  std::lock_guard lock(*mutex_);
  if (auto it = pages.find({doc, page}); it != pages.end()) {
    const auto& keys = it->second;
    // The range is that of the listing, not of the current blocks. With five listed keys,
    // paragraph 5 looks up keys[4] even if the page now has four blocks.
    if (paragraph < 1 || static_cast<std::uint64_t>(paragraph) > keys.size())
      return std::unexpected(out_of_range(paragraph, page, keys.size()));
    const auto at = static_cast<std::size_t>(paragraph - 1);
    if (auto found = keys[at].find(current, at)) return *found;
    return std::unexpected(ToolError::invalid(
        fmt::format("paragraph {} of page {} is no longer a paragraph of its own: an edit changed it or how the "
                    "page is grouped. List the page again with text_paragraphs",
                    paragraph, page + 1)));
  }
  if (dropped.contains(doc))
    return std::unexpected(ToolError::invalid(
        fmt::format("page {} has no paragraph listing any more: too many pages were listed and the oldest "
                    "listings were dropped. List the page again with text_paragraphs",
                    page + 1)));
  // Without a listing the number counts straight into the current blocks, so paragraph 1 gives 0.
  if (paragraph < 1 || static_cast<std::uint64_t>(paragraph) > current.size())
    return std::unexpected(out_of_range(paragraph, page, current.size()));
  return static_cast<std::size_t>(paragraph - 1);
}

std::vector<std::size_t> Listings::follow(std::uint64_t doc, std::size_t page, std::int64_t edited,
                                          const quarn_edit::text::blocks::TextBlock* replacement,
                                          const Blocks& current) {
  std::lock_guard lock(*mutex_);
  auto it = pages.find({doc, page});
  if (it == pages.end()) return {};
  auto& keys = it->second;
  // A null replacement or a number outside the listing leaves the keys as they were; the stale
  // check below still runs.
  if (edited >= 1 && static_cast<std::uint64_t>(edited) <= keys.size() && replacement)
    keys[static_cast<std::size_t>(edited - 1)] = BlockKey::of(*replacement);
  std::vector<std::size_t> stale;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!keys[i].find(current, i)) stale.push_back(i + 1);
  return stale;
}

void Listings::remove_document(std::uint64_t doc) {
  std::lock_guard lock(*mutex_);
  std::erase_if(pages, [&](const auto& entry) { return entry.first.first == doc; });
  dropped.erase(doc);
}

}  // namespace quarn_automation::listings
