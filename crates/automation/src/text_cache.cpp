/*
 * Keeps extracted page text in memory under document and page, dropping the least recently used
 * entries when the entry count or byte budget is reached. `entries` holds the texts and `by_stamp`
 * orders their keys by last use, so both maps and `bytes` must change together; remove_page does
 * this for single entries and stamp() when it resets.
 */
#include "quarn_automation/text_cache.hpp"

#include <limits>

namespace quarn_automation::text_cache {

// Stamps must keep rising for by_stamp to stay in order of use, so an exhausted counter empties
// the cache instead of wrapping.
std::uint64_t TextCache::stamp() {
  if (counter == std::numeric_limits<std::uint64_t>::max()) {
    entries.clear();
    by_stamp.clear();
    bytes = 0;
    counter = 0;
  }
  return ++counter;
}

void TextCache::remove_page(std::uint64_t doc, std::size_t page) {
  auto it = entries.find({doc, page});
  if (it == entries.end()) return;
  by_stamp.erase(it->second.stamp);
  bytes -= it->second.size;
  entries.erase(it);
}

void TextCache::remove_document(std::uint64_t doc) {
  std::vector<std::size_t> pages;
  // Pages are collected first because remove_page erases from the map being walked.
  for (auto it = entries.lower_bound({doc, 0}); it != entries.end() && it->first.first == doc; ++it)
    pages.push_back(it->first.second);
  for (auto page : pages) remove_page(doc, page);
}

std::shared_ptr<const quarn_render::text::PageText> TextCache::get(
    std::uint64_t doc, std::size_t page, const std::shared_ptr<const std::vector<std::uint8_t>>& version) {
  auto it = entries.find({doc, page});
  if (it == entries.end()) return nullptr;
  // Compares object identity, not content. An expired version locks to null and so matches no live
  // one.
  if (it->second.version.lock() != version) {
    remove_page(doc, page);
    return nullptr;
  }
  // This shared copy keeps the text alive if stamp() clears the entries.
  auto text = it->second.text;
  by_stamp.erase(it->second.stamp);
  std::uint64_t s = stamp();
  // stamp() may have emptied the cache when the counter ran out.
  it = entries.find({doc, page});
  if (it == entries.end()) return text;
  it->second.stamp = s;
  by_stamp[s] = {doc, page};
  return text;
}

void TextCache::put(std::uint64_t doc, std::size_t page,
                    const std::shared_ptr<const std::vector<std::uint8_t>>& version,
                    std::shared_ptr<const quarn_render::text::PageText> text) {
  // The old entry goes first, so a text over the limit still displaces it.
  remove_page(doc, page);
  std::size_t size = estimate(*text);
  if (size > limit) return;
  while (!by_stamp.empty() && (entries.size() >= kMaxEntries || bytes + size > limit)) {
    Key oldest = by_stamp.begin()->second;
    remove_page(oldest.first, oldest.second);
  }
  // Taken before inserting, since a reset would wipe the new entry.
  std::uint64_t s = stamp();
  entries[{doc, page}] = Cached{version, std::move(text), size, s};
  by_stamp[s] = {doc, page};
  bytes += size;
}

std::size_t TextCache::estimate(const quarn_render::text::PageText& text) {
  // Allocated capacity, not length, so the budget bounds real memory; the
  // sums saturate rather than wrap.
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  auto add = [](std::size_t a, std::size_t b) { return a > kMax - b ? kMax : a + b; };
  auto times = [](std::size_t n, std::size_t each) { return n > kMax / each ? kMax : n * each; };
  std::size_t size = sizeof(text);
  size = add(size, times(text.glyphs.capacity(), sizeof(quarn_render::text::TextGlyph)));
  size = add(size, times(text.lines.capacity(), sizeof(std::uint32_t)));
  size = add(size, text.spaces.capacity() / 8);
  for (const auto& g : text.glyphs) size = add(size, g.text.capacity());
  return size;
}

}  // namespace quarn_automation::text_cache
