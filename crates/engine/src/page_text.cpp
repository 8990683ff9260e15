#include "quarn_engine/page_text.hpp"
#include "quarn_engine/page_text_file.hpp"

#include "quarn_engine/document.hpp"
#include "quarn_edit/text/lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "quarn_platform/log.hpp"
#include "quarn_render/raster/per_taker.hpp"
#include "quarn_render/raster/pool.hpp"
#include "pool_arrivals.hpp"

namespace quarn_engine::page_text {

namespace raster = quarn_render::raster;

namespace {

bool same_settings(const Cache::Cached& entry, const raster::RenderConfig& config) {
  return entry.layers.lock() == config.layers && entry.hide_comments == config.hide_comments &&
         entry.system_fonts == config.system_fonts;
}

}  // namespace

// One page at scale 1 with text capture. A renderer that answers neither
// text nor a failure has not read the page: that is a failure too, never an
// empty page.
Result read_with(raster::PageRenderer& renderer, std::size_t page, const Flag& stop) {
  if (stop && stop->load()) return std::unexpected(std::string(kCancelled));
  raster::RenderRequest request;
  request.page = page;
  request.kind = raster::RequestKind::Text;
  request.scale = 1.0f;
  auto rendered = renderer.render(request);
  // Told to stop while the page was read: what was read of it is a part,
  // never the page's text, and is not kept for a later reader.
  if (stop && stop->load()) return std::unexpected(std::string(kCancelled));
  if (rendered.error) return std::unexpected(std::move(*rendered.error));
  if (!rendered.text) return std::unexpected(std::string(kNotRead));
  return std::move(rendered.text);
}

struct Reader::Sequential {
  std::mutex mutex;
  std::optional<raster::PageRenderer> renderer;
};

namespace {

// (page, text or failure) for each of the sorted pages. Each worker parses
// the bytes for its own renderer and takes the next page from the shared
// counter, so a slow page holds up only its worker. Read on the calling
// thread alone and without a stop flag, the reader's kept renderer is used.
std::vector<std::pair<std::size_t, Result>> read_pages(const Bytes& bytes, const raster::RenderConfig& config,
                                                       const std::vector<std::size_t>& pages, const Flag& stop,
                                                       Reader::Sequential* sequential) {
  std::vector<std::pair<std::size_t, Result>> out;
  const std::size_t workers = workers_for(pages.size(), std::thread::hardware_concurrency());
  if (workers == 1 && sequential && !stop) {
    std::lock_guard lock(sequential->mutex);
    if (!sequential->renderer) sequential->renderer.emplace(bytes, config);
    for (auto page : pages) out.emplace_back(page, read_with(*sequential->renderer, page, stop));
    return out;
  }
  if (workers == 1) {
    raster::PageRenderer renderer(bytes, config, stop);
    for (auto page : pages) out.emplace_back(page, read_with(renderer, page, stop));
    return out;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<std::pair<std::size_t, Result>>> lists(workers);
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        std::vector<std::pair<std::size_t, Result>> mine;
        try {
          raster::PageRenderer renderer(bytes, config, stop);
          for (std::size_t at = next.fetch_add(1); at < pages.size(); at = next.fetch_add(1))
            mine.emplace_back(pages[at], read_with(renderer, pages[at], stop));
        } catch (...) {
          // A worker that stops abnormally hands back what it read; the
          // caller answers its other pages as not read.
        }
        lists[w] = std::move(mine);
      });
    }
  }
  for (auto& list : lists)
    for (auto& item : list) out.push_back(std::move(item));
  return out;
}

}  // namespace

std::size_t workers_for(std::size_t pages, std::size_t processors) {
  if (processors == 0) processors = 1;
  if (pages < kParallelFrom || processors == 1) return 1;
  return std::min(processors, kMaxWorkers);
}

raster::RenderConfig text_config(raster::RenderConfig config) {
  config.hide_text = false;
  config.hide_images = false;
  return config;
}

// ---- Cache ----

std::uint64_t Cache::stamp() {
  if (counter == std::numeric_limits<std::uint64_t>::max()) {
    entries.clear();
    by_stamp.clear();
    bytes = 0;
    counter = 0;
  }
  return ++counter;
}

void Cache::remove_page(Key key) {
  auto it = entries.find(key);
  if (it == entries.end()) return;
  by_stamp.erase(it->second.stamp);
  bytes -= it->second.size;
  entries.erase(it);
}

void Cache::drop_stale(std::uint64_t owner, const Bytes& version, const raster::RenderConfig& config) {
  std::vector<Key> stale;
  for (auto it = entries.lower_bound(Key{owner, 0}); it != entries.end() && it->first.first == owner; ++it)
    if (it->second.version.lock() != version || !same_settings(it->second, config)) stale.push_back(it->first);
  for (auto key : stale) remove_page(key);
}

void Cache::remove_owner(std::uint64_t owner) {
  std::vector<Key> kept_keys;
  for (auto it = entries.lower_bound(Key{owner, 0}); it != entries.end() && it->first.first == owner; ++it)
    kept_keys.push_back(it->first);
  for (auto key : kept_keys) remove_page(key);
}

std::size_t Cache::kept(std::uint64_t owner) const {
  std::size_t n = 0;
  for (auto it = entries.lower_bound(Key{owner, 0}); it != entries.end() && it->first.first == owner; ++it) ++n;
  return n;
}

Text Cache::get(Key key, const Bytes& version, const raster::RenderConfig& config) {
  auto it = entries.find(key);
  if (it == entries.end()) return nullptr;
  if (it->second.version.lock() != version || !same_settings(it->second, config)) {
    remove_page(key);
    return nullptr;
  }
  auto text = it->second.text;
  by_stamp.erase(it->second.stamp);
  const std::uint64_t s = stamp();
  // stamp() may have emptied the cache when the counter ran out.
  it = entries.find(key);
  if (it == entries.end()) return text;
  it->second.stamp = s;
  by_stamp[s] = key;
  return text;
}

void Cache::put(Key key, const Bytes& version, const raster::RenderConfig& config, Text text) {
  remove_page(key);
  const std::size_t size = estimate(*text);
  if (size > limit) return;
  while (!by_stamp.empty() && (entries.size() >= kMaxEntries || bytes + size > limit))
    remove_page(by_stamp.begin()->second);
  const std::uint64_t s = stamp();
  entries[key] = Cached{version, config.layers, config.hide_comments, config.system_fonts, std::move(text), size, s};
  by_stamp[s] = key;
  bytes += size;
}

std::size_t Cache::estimate(const quarn_render::text::PageText& text) {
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

// ---- Reader ----

Reader::Reader(std::shared_ptr<std::mutex> mutex, std::shared_ptr<Cache> cache, Bytes bytes,
               raster::RenderConfig config, std::size_t page_count, std::uint64_t owner)
    : mutex_(std::move(mutex)),
      cache_(std::move(cache)),
      bytes_(std::move(bytes)),
      config_(text_config(std::move(config))),
      page_count_(page_count),
      owner_(owner),
      sequential_(std::make_shared<Sequential>()) {}

std::vector<Result> Reader::read(const std::vector<std::size_t>& pages, const Flag& stop) const {
  std::map<std::size_t, Result> results;
  std::vector<std::size_t> wanted;
  {
    std::unique_lock lock(*mutex_);
    // Another state of the document was read before: its texts are stale,
    // asked for or not.
    cache_->drop_stale(owner_, bytes_, config_);
    for (auto page : pages) {
      if (page >= page_count_) {
        results.insert_or_assign(page, std::unexpected(std::string("page is out of range")));
        continue;
      }
      if (auto cached = cache_->get({owner_, page}, bytes_, config_))
        results.insert_or_assign(page, std::move(cached));
      else
        wanted.push_back(page);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (!wanted.empty()) {
    auto extracted = read_pages(bytes_, config_, wanted, stop, sequential_.get());
    std::stable_sort(extracted.begin(), extracted.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::unique_lock lock(*mutex_);
    for (auto& [page, result] : extracted) {
      // Failures are not kept: the next request tries the page again.
      if (result) cache_->put({owner_, page}, bytes_, config_, *result);
      results.insert_or_assign(page, std::move(result));
    }
  }
  std::vector<Result> out;
  out.reserve(pages.size());
  for (auto page : pages) {
    auto it = results.find(page);
    if (it == results.end())
      out.push_back(std::unexpected(std::string("text extraction returned no result")));
    else
      out.push_back(it->second);
  }
  return out;
}

std::size_t Reader::kept() const {
  if (!cache_) return 0;
  std::unique_lock lock(*mutex_);
  return cache_->kept(owner_);
}

Reader Store::reader(Bytes bytes, const raster::RenderConfig& config, std::size_t page_count,
                     std::uint64_t owner) const {
  return Reader(mutex_, cache_, std::move(bytes), config, page_count, owner);
}

std::size_t Store::kept(std::uint64_t owner) const {
  std::unique_lock lock(*mutex_);
  return cache_->kept(owner);
}

void Store::forget(std::uint64_t owner) const {
  std::unique_lock lock(*mutex_);
  cache_->remove_owner(owner);
}

Result filtered(const Bytes& bytes, const raster::RenderConfig& config, std::size_t page,
                quarn_render::text::TextFilter filter, const Flag& stop) {
  raster::PageRenderer renderer(bytes, text_config(config), stop);
  return renderer.filtered_text(page, std::move(filter));
}

}  // namespace quarn_engine::page_text

// ---- Files without a document ----

namespace quarn_engine::page_text {

namespace raster = quarn_render::raster;

namespace {

// Pages asked of the pool ahead of the next one to hand over: enough to keep
// every worker busy while one slow page holds the rest back, few enough that
// the pages waiting stay small.
constexpr std::size_t kWindow = 32;
// The window moves on once this many pages were handed over since it was
// last asked for: asking again replaces the pool's queue, which its workers
// wait on meanwhile, and the workers still hold three quarters of a window.
constexpr std::size_t kWindowStep = kWindow / 4;
// How long the reader sleeps when no page comes in: the pool wakes it for
// each result, so this only bounds how late it sees workers that stopped or
// a page past its time limit (which the pool notices when asked).
constexpr std::chrono::milliseconds kLongestWait{50};
// Pages that come in before this thread is woken, while as many are still
// to come from the window: each wake-up of a sleeping thread is a call to
// the system on both sides and a switch of threads, which a book paid for
// every page, and the pages are only handed on in order.
constexpr std::size_t kPagesPerWake = 4;


// Only the pages' text is printed: each is made into its string on the
// worker that read it, so that the glyphs never leave that worker's
// processor (read on this thread, they cost a 352-page book about 3% more
// processor time than its strings do).
raster::RenderRequest text_request(std::uint64_t page) {
  raster::RenderRequest request;
  request.page = page;
  request.kind = raster::RequestKind::PlainText;
  request.scale = 1.0f;
  return request;
}

}  // namespace

raster::RenderedPage one_page(const Bytes& bytes, const raster::RenderConfig& config, std::size_t page) {
  raster::PageRenderer renderer(bytes, config);
  return renderer.render(text_request(page));
}

void each_page(const Bytes& bytes, const raster::RenderConfig& config, std::size_t pages, std::size_t workers,
               const TakePage& take) {
  // The pages are only read for their text: each worker reads them in an
  // interpreter of its own, with no shared parse beside them, opened from
  // the caller's object-layer parse when it made one.
  auto pool =
      raster::pool::RenderPool::with_parsed(bytes, raster::parse_per_taker(bytes, config.parsed), {}, workers, config);
  // Shared with the waker, which a worker may still hold while the pool
  // retires.
  auto arrivals = std::make_shared<detail::PoolArrivals>();
  pool.set_waker([arrivals] { arrivals->notify(); });
  std::unordered_map<std::size_t, raster::RenderedPage> ready;
  std::size_t next = 0;
  std::size_t asked_at = 0;  // `next` when the window was last asked for
  auto ask = [&] {
    asked_at = next;
    std::vector<raster::RenderRequest> wanted;
    for (std::size_t k = next; k < pages && k < next + kWindow; ++k)
      if (!ready.contains(k)) wanted.push_back(text_request(k));
    pool.set_queue(std::move(wanted));
  };
  bool going = true;
  ask();
  // The pool hands results over without blocking; between them this thread
  // sleeps until the pool's waker says one came in.
  while (next < pages && going) {
    bool received = false;
    arrivals->taking();
    while (auto page = pool.try_recv()) {
      received = true;
      const auto k = static_cast<std::size_t>(page->request.page);
      if (k >= next && k < pages) ready.insert_or_assign(k, std::move(*page));
    }
    bool handed = false;
    for (auto it = ready.find(next); it != ready.end() && going; it = ready.find(next)) {
      going = take(next, it->second);
      ready.erase(it);
      ++next;
      handed = true;
    }
    if (!going || next == pages) break;
    if (handed && next - asked_at >= kWindowStep) ask();
    if (!received) {
      // Workers that failed are not replaced: once none is left, the rest
      // is read on this thread.
      if (pool.threads() == 0) break;
      // Woken once a few more pages came in, or every page of the window
      // still to come when fewer are: the pages workers read ahead are
      // handed on a few at a time, and the last ones at once.
      std::size_t coming = 0;
      for (std::size_t k = next; k < pages && k < asked_at + kWindow && coming < kPagesPerWake; ++k)
        if (!ready.contains(k)) ++coming;
      arrivals->wait_for(coming, kLongestWait);
    }
  }
  pool.set_waker({});
  // Workers never outlive the reading: they are idle or cancelled once the
  // pool retires, and the process does not exit under a running one.
  auto retiring = std::move(pool).retire();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (retiring.running() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (const auto left = retiring.running(); left > 0)
    quarn_platform::log::warn("quarn_engine::page_text", "{} page reader(s) still running after cancellation", left);
  if (!going || next == pages) return;

  quarn_platform::log::warn("quarn_engine::page_text",
                            "the page readers stopped; pages from {} on are read on one thread", next + 1);
  raster::PageRenderer renderer(bytes, config);
  for (; next < pages; ++next) {
    auto it = ready.find(next);
    if (!take(next, it != ready.end() ? it->second : renderer.render(text_request(next)))) return;
  }
}

}  // namespace quarn_engine::page_text

// ---- The document's page text ----

namespace quarn_engine::document {

page_text::Reader Document::page_text_reader() const {
  return page_text_.reader(display_bytes_ ? display_bytes_ : current_bytes_, render_config_,
                           info_.pages.size());
}

std::vector<page_text::Result> Document::page_texts(const std::vector<std::size_t>& pages,
                                                    const page_text::Flag& stop) const {
  return page_text_reader().read(pages, stop);
}

std::vector<page_text::Result> Document::stored_page_texts(const std::vector<std::size_t>& pages,
                                                           const page_text::Store& store,
                                                           const page_text::Flag& stop) const {
  return store.reader(current_bytes_, quarn_render::raster::RenderConfig{}, info_.pages.size(), id().value)
      .read(pages, stop);
}

page_text::Result Document::filtered_page_text(std::size_t page, quarn_render::text::TextFilter filter,
                                               const page_text::Flag& stop) const {
  if (page >= info_.pages.size()) return std::unexpected(std::string("page is out of range"));
  return page_text::filtered(display_bytes_ ? display_bytes_ : current_bytes_, render_config_, page,
                             std::move(filter), stop);
}

Answer<std::vector<quarn_edit::text::TextLine>> Document::text_line_glyphs(std::size_t page) const {
  if (!editor_) return std::unexpected(no_editor());
  auto dict = quarn_edit::text::lines::page_dict(editor_->doc, page);
  if (!dict) return std::unexpected(error::EditError::edit(std::move(dict.error())));
  auto lines = quarn_edit::text::lines::text_lines_in(editor_->doc, *dict, true, {.glyph_boxes = true});
  if (!lines) return std::unexpected(error::EditError::edit(std::move(lines.error())));
  return std::move(*lines);
}

}  // namespace quarn_engine::document
