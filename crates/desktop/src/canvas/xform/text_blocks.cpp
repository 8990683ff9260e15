/*
 * Keeps each page's text blocks until the document's revision changes, then reads them again on
 * the next request.
 */
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas {

std::shared_ptr<const TextBlockCache::Listing> cached_text_blocks(TextBlockCache& cache,
                                                                  const quarn_engine::document::Document& document,
                                                                  std::size_t page) {
  const std::uint64_t revision = document.changes();
  if (auto it = cache.entries.find(page); it != cache.entries.end() && it->second.first == revision)
    return it->second.second;
  auto listing = std::make_shared<const TextBlockCache::Listing>(document.text_blocks(page));
  cache.entries.insert_or_assign(page, std::pair{revision, listing});
  // The listing is shared with the caller, so one still in use outlives its replacement in the
  // cache.
  return listing;
}

}  // namespace quarn_desktop::canvas
