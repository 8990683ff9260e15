#pragma once
// Page texts read for the text tools, kept between calls and evicted least
// recently used first.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "quarn_render/text.hpp"

namespace quarn_automation::text_cache {

using Key = std::pair<std::uint64_t, std::size_t>;  // document id, 0-based page

struct Cached {
  // The content buffer the text was read from; the entry is stale once the
  // document holds another one.
  std::weak_ptr<const std::vector<std::uint8_t>> version;
  std::shared_ptr<const quarn_render::text::PageText> text;
  std::size_t size = 0;
  std::uint64_t stamp = 0;
};

class TextCache {
 public:
  static constexpr std::size_t kMaxEntries = 4096;

  std::map<Key, Cached> entries;
  std::map<std::uint64_t, Key> by_stamp;
  std::uint64_t counter = 0;
  std::size_t bytes = 0;
  std::size_t limit = 67'108'864;
  // Held by whoever reads or changes the entries: calls on different
  // documents run at once and share the cache.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

  std::uint64_t stamp();
  void remove_page(std::uint64_t doc, std::size_t page);
  // Every entry of one document.
  void remove_document(std::uint64_t doc);
  // The fresh text of a page, re-stamped as just used; null when absent or stale.
  std::shared_ptr<const quarn_render::text::PageText> get(
      std::uint64_t doc, std::size_t page, const std::shared_ptr<const std::vector<std::uint8_t>>& version);
  // Keeps a text, evicting the least recently used entries to stay within
  // the entry count and the byte limit; a text larger than the limit alone
  // is not kept.
  void put(std::uint64_t doc, std::size_t page,
           const std::shared_ptr<const std::vector<std::uint8_t>>& version,
           std::shared_ptr<const quarn_render::text::PageText> text);

  // The estimated memory of one page text.
  static std::size_t estimate(const quarn_render::text::PageText& text);
};

}  // namespace quarn_automation::text_cache
