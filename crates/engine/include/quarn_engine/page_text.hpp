#pragma once
// The text of a document's pages as its readers are given it: the text
// tools, redaction's search and the desktop's whole-document copy (the
// desktop view takes the pages it shows from the document's render pool,
// which reads them the same way). It is read from the bytes the document is
// shown from, with the document's render settings, on several threads when
// enough pages are wanted, and kept per document until the bytes or the
// settings change. Hiding text from view is
// not a setting of the page's text: a page keeps saying what it says.
//
// A page whose text could not be read answers why; it is never an empty
// page.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quarn_render/raster.hpp"
#include "quarn_render/text.hpp"

namespace quarn_engine::page_text {

using Text = std::shared_ptr<const quarn_render::text::PageText>;
using Result = std::expected<Text, std::string>;
using Bytes = quarn_render::raster::SharedBytes;
using Flag = quarn_render::raster::Flag;

inline constexpr std::size_t kMaxWorkers = 8;
inline constexpr std::size_t kParallelFrom = 8;
inline constexpr std::string_view kCancelled = "text extraction was cancelled";
// A page the renderer answered neither text nor a failure for: not read,
// never an empty page.
inline constexpr std::string_view kNotRead = "the page's text could not be read";

// How many threads read `pages` pages on a machine with `processors` (0
// when unknown): 1 means the calling thread alone.
std::size_t workers_for(std::size_t pages, std::size_t processors);

// The render settings page text is read with: the document's, with text
// shown whatever the view hides.
quarn_render::raster::RenderConfig text_config(quarn_render::raster::RenderConfig config);

// The texts read so far, least recently used evicted first, bounded by
// count and by estimated memory. Each text is kept under its owner (the
// document it was read from, among all that share one cache) and its page.
class Cache {
 public:
  static constexpr std::size_t kMaxEntries = 4096;
  using Key = std::pair<std::uint64_t, std::size_t>;  // (owner, 0-based page)

  struct Cached {
    // The buffer and layer choice the text was read from; the entry is
    // stale once the document shows another.
    std::weak_ptr<const quarn_cos::Contents> version;
    std::weak_ptr<const std::vector<quarn_render::raster::LayerChoice>> layers;
    bool hide_comments = false;
    bool system_fonts = false;
    Text text;
    std::size_t size = 0;
    std::uint64_t stamp = 0;
  };

  std::map<Key, Cached> entries;
  std::map<std::uint64_t, Key> by_stamp;
  std::uint64_t counter = 0;
  std::size_t bytes = 0;
  std::size_t limit = 67'108'864;

  Text get(Key key, const Bytes& version, const quarn_render::raster::RenderConfig& config);
  void put(Key key, const Bytes& version, const quarn_render::raster::RenderConfig& config, Text text);
  void remove_page(Key key);
  // Drops every entry of `owner` not read from `version` with `config`;
  // other owners' entries stay.
  void drop_stale(std::uint64_t owner, const Bytes& version, const quarn_render::raster::RenderConfig& config);
  // Drops every entry of `owner`.
  void remove_owner(std::uint64_t owner);
  std::size_t kept(std::uint64_t owner) const;
  std::uint64_t stamp();
  static std::size_t estimate(const quarn_render::text::PageText& text);
};

// A reader of one document's page text at one state of it, safe to use on
// any thread, and after the document has moved on: it then reads what the
// document said when the reader was made (every cached text is checked
// against the bytes and settings it was read from). Copies share one cache.
// A reader asked for pages one call after another (without a stop flag)
// keeps its renderer between the calls.
class Reader {
 public:
  Reader() = default;
  Reader(std::shared_ptr<std::mutex> mutex, std::shared_ptr<Cache> cache, Bytes bytes,
         quarn_render::raster::RenderConfig config, std::size_t page_count, std::uint64_t owner = 0);

  // The text of each page asked for, in the order asked; a page out of
  // range, unreadable or not read because `stop` was set answers why.
  std::vector<Result> read(const std::vector<std::size_t>& pages, const Flag& stop = nullptr) const;
  std::size_t page_count() const { return page_count_; }
  // The texts the cache keeps for this reader's document.
  std::size_t kept() const;

  struct Sequential;  // the renderer kept between calls

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Cache> cache_;
  Bytes bytes_;
  quarn_render::raster::RenderConfig config_;
  std::size_t page_count_ = 0;
  std::uint64_t owner_ = 0;
  std::shared_ptr<Sequential> sequential_;
};

// One cache for every reader made from it: a document's own, or one shared
// by the documents of a server, each reader naming its document as owner.
class Store {
 public:
  Reader reader(Bytes bytes, const quarn_render::raster::RenderConfig& config, std::size_t page_count,
                std::uint64_t owner = 0) const;
  // The texts kept for `owner`, and dropping them when it closes.
  std::size_t kept(std::uint64_t owner) const;
  void forget(std::uint64_t owner) const;

 private:
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

// The text of one page with the given exclusions (word counts), read apart
// from the cache since the cache holds whole pages.
Result filtered(const Bytes& bytes, const quarn_render::raster::RenderConfig& config, std::size_t page,
                quarn_render::text::TextFilter filter, const Flag& stop = nullptr);

// Every page of a file without a document around it (the command line's
// text command), in page order: read ahead on a render pool of `workers`
// threads and handed to `take` when it is the next one; should the pool's
// workers all stop, the rest is read on this thread. `take` answering false
// ends the reading. Each page read is handed over as its plain text
// (RenderedPage::plain_text, RequestKind::PlainText), without its glyphs.
using TakePage = std::function<bool(std::size_t page, const quarn_render::raster::RenderedPage& read)>;
void each_page(const Bytes& bytes, const quarn_render::raster::RenderConfig& config, std::size_t pages,
               std::size_t workers, const TakePage& take);
// One page of such a file, read on this thread, handed over the same way.
quarn_render::raster::RenderedPage one_page(const Bytes& bytes, const quarn_render::raster::RenderConfig& config,
                                            std::size_t page);

}  // namespace quarn_engine::page_text
