// Page images drawn from a snapshot of a document, on worker threads and
// written in list order, and the images pages display taken out as files.
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "quarn_cos/document.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_render/raster/pool.hpp"
#include "pool_arrivals.hpp"

namespace quarn_engine::exports {

namespace raster = quarn_render::raster;

namespace {

// Workers of a page image export at most: each holds a page's raster and
// its own view of the parse.
constexpr std::size_t kMostImageWorkers = 8;

float held_dpi(double dpi) { return std::isnan(dpi) ? 18.0f : static_cast<float>(std::clamp(dpi, 18.0, 1200.0)); }

// The scale a page of w x h points is drawn at: the request, within 8,192
// pixels a side and 64,000,000 in all.
float page_scale(float width, float height, double dpi) {
  const float w = std::max(width, 1.0f), h = std::max(height, 1.0f);
  const float side = 8192.0f / std::max(w, h);
  const float area = std::sqrt(64'000'000.0f / (w * h));
  float s = held_dpi(dpi) / 72.0f;
  if (!std::isnan(side)) s = std::min(s, side);
  if (!std::isnan(area)) s = std::min(s, area);
  if (!(s > 0) || !std::isfinite(s)) s = std::max(std::min(side, area), std::numeric_limits<float>::min());
  return s;
}

ExportSource snapshot(const document::Document& d) {
  ExportSource s;
  s.bytes = d.display_bytes() ? d.display_bytes() : d.current_bytes();
  s.config = d.render_config();
  s.config.strict_scale = false;
  s.config.transparent = false;
  // Each page is drawn once.
  s.config.pages_once = true;
  for (const auto& page : d.info().pages) s.sizes.push_back(page.size);
  s.text = d.page_text_reader();
  // The document's own parse serves when it is of these bytes.
  if (d.render_pool().bytes() == s.bytes) s.parsed = d.render_pool().parsed(s.failure);
  return s;
}

}  // namespace

ExportSource export_source(const document::Document& document) { return snapshot(document); }

double dpi_used(const ExportSource& source, std::size_t page, double dpi) {
  if (page >= source.sizes.size()) return held_dpi(dpi);
  return static_cast<double>(page_scale(source.sizes[page][0], source.sizes[page][1], dpi)) * 72.0;
}

std::size_t image_workers(const ExportSource& source, std::span<const std::size_t> pages, double dpi) {
  if (pages.size() < 2) return 1;
  double largest = 0;
  for (auto page : pages) {
    if (page >= source.sizes.size()) continue;
    const auto [w, h] = source.sizes[page];
    const float s = page_scale(w, h, dpi);
    const double bytes = std::ceil(double(w * s)) * std::ceil(double(h * s)) * 8.0;
    if (!std::isnan(bytes)) largest = std::max(largest, bytes);
  }
  // One processor is left to the calling thread, which writes the pages
  // out and keeps the program answering.
  const unsigned cpus = std::max(quarn_platform::thread::usable_cpus(), 1u);
  std::size_t cap = std::min<std::size_t>(cpus - 1, kMostImageWorkers);
  if (largest > 0) cap = std::min<std::size_t>(cap, static_cast<std::size_t>(std::floor(1073741824.0 / largest)));
  return std::max<std::size_t>(1, std::min(cap, pages.size()));
}

namespace {

// What the pages in flight of a page image export may hold, their rasters
// counted at 3 bytes a pixel: two pages of A4 at 150 dpi, six at 100 dpi,
// twelve at 72. Pages drawn side by side multiply the memory (a 352-page book
// at 150 dpi peaked at 300 MiB on eight threads against 80 MiB one page at
// a time), so the workers draw no more at once than this holds; the
// compressors are the export's crew's, held once, not a page's.
constexpr std::uint64_t kInFlightBytes = 18ull << 20;

// A page raster's bytes a pixel (opaque RGB), and a raster of the render
// pool's (premultiplied RGBA words).
constexpr double kRasterBytes = 3.0;
constexpr double kPoolRasterBytes = 4.0;
// What a page drawn inside a group of its own holds more a pixel: the
// group's RGBA raster, and its own raster in RGBA words.
constexpr double kGroupBytes = 5.0;

// Blocks from this size on (a page's raster, a group drawn aside, a decoded
// image) are mapped on their own and handed back when freed. By default
// the allocator raises its threshold for mapping each time a mapped block
// is freed and from then on keeps such blocks in the heap of the thread
// that made them, where what is freed stays: workers drawing side by side
// each kept a raster or two more than they held.
constexpr int kMappedBlock = 1 << 20;

// The pages a thread draws between handing freed memory back.
constexpr unsigned kTrimEvery = 2;

// The encoder's threads for a page drawn beside another while processors
// are left over and no crew could be started: each thread more holds a
// compressor and its buffers, and two compress as one more would.
constexpr unsigned kEncodeThreadsBeside = 2;

std::expected<Bytes, std::string> draw_encoded(raster::PageRenderer& renderer, std::size_t page, double dpi,
                                               ImageFormat format, int quality, double used, unsigned threads,
                                               const quarn_filters::flate::Crew* crew = nullptr) {
  raster::RenderRequest request;
  request.page = page;
  request.scale = held_dpi(dpi) / 72.0f;
  // The export's paper is opaque, and every format writes an opaque page
  // without its alpha: most pages are drawn into three bytes a pixel. The
  // renderer's raster is the encoder's to change: words that are not
  // opaque are un-premultiplied or flattened in place, not copied. Encoded,
  // the raster goes back to the renderer for its next page.
  auto rendered = renderer.render_rgb(request);
  if (rendered.error) return std::unexpected(fmt::format("page {}: {}", page + 1, *rendered.error));
  auto& pixels = rendered.pixels;
  auto encoded = pixels.rgb() ? encode_rgb(format, pixels.width(), pixels.height(), pixels.bytes(), quality, used,
                                           threads, crew)
                              : encode_image_over(format, pixels.width(), pixels.height(), pixels.bytes_mut(), quality,
                                                  used, threads, crew);
  renderer.recycle(std::move(pixels));
  // What drawing the pages freed (their recordings, the images and
  // shadings they decoded, the blocks drawn aside) is handed back every
  // other page a thread draws: left in the heaps of the threads drawing
  // side by side, it added up to a page raster or more at the peak. After
  // every page, the handing back and the faults that bring the pages in
  // again cost a twentieth of the export's time.
  thread_local unsigned drawn_here = 0;
  if (++drawn_here % kTrimEvery == 0) ::malloc_trim(0);
  return encoded;
}

}  // namespace

std::expected<Bytes, std::string> draw_image(raster::PageRenderer& renderer, std::size_t page, double dpi,
                                             ImageFormat format, int quality, double used) {
  return draw_encoded(renderer, page, dpi, format, quality, used, 0);
}

std::expected<void, std::string> run_ordered(std::span<const std::size_t> pages, std::size_t workers,
                                             const DrawImage& draw, const WriteImage& write,
                                             const InFlight* in_flight) {
  auto crashed = [&](std::size_t position) { return fmt::format("page {}: the export crashed", pages[position] + 1); };
  auto guarded = [&](std::size_t worker, std::size_t position) -> std::expected<Bytes, std::string> {
    auto drawn = quarn_platform::guard("exporting a page image", [&] { return draw(worker, position); });
    if (!drawn) return std::unexpected(crashed(position));
    return std::move(*drawn);
  };
  if (workers < 2 || pages.size() < 2) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      auto drawn = guarded(0, i);
      if (!drawn) return std::unexpected(drawn.error());
      if (auto written = write(pages[i], *drawn); !written) return written;
    }
    return {};
  }
  // Shared with the workers: the next position to take, the positions
  // written (the window's base), the stop flag, the results that came back
  // and the bytes the positions in flight hold. One mutex guards all but
  // the counter.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t written = 0;
  bool stop = false;
  std::size_t running = 0;  // workers started and not yet ended
  std::map<std::size_t, std::expected<Bytes, std::string>> arrived;
  std::uint64_t held = 0;
  // Positions start in list order whichever worker reaches the mutex
  // first, so the bound is spent on the pages written next, not on a
  // later page that happened to ask before them.
  std::size_t started = 0;
  auto result_bytes = [](const std::expected<Bytes, std::string>& r) -> std::uint64_t {
    return r ? r->capacity() : 0;
  };
  // Whether position i may start now; under the mutex.
  auto may_start = [&](std::size_t i, std::uint64_t cost) {
    if (i != started) return false;
    if (i == written) return true;
    if (!in_flight) return i < written + workers;
    return held <= in_flight->budget && cost <= in_flight->budget - held;
  };
  std::expected<void, std::string> outcome;
  std::vector<std::jthread> threads;
  auto end_run = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    threads.clear();  // joins
  };
  auto worker = [&](std::size_t me) {
    while (true) {
      const std::size_t i = next.fetch_add(1);
      if (i >= pages.size()) break;
      const std::uint64_t cost = in_flight && in_flight->drawing ? in_flight->drawing(i) : 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || may_start(i, cost); });
        if (stop) break;
        held += cost;
        ++started;
      }
      changed.notify_all();
      auto result = guarded(me, i);
      std::lock_guard lock(mutex);
      held -= cost;
      held += result_bytes(result);
      arrived.emplace(i, std::move(result));
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    --running;
    changed.notify_all();
  };
  // Fewer threads than asked still finish the list: each takes positions
  // until none is left. With none started the run cannot go on.
  for (std::size_t k = 0; k < workers; ++k) {
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    try {
      threads.emplace_back(worker, k);
    } catch (const std::system_error&) {
      std::lock_guard lock(mutex);
      --running;
      break;
    }
  }
  if (threads.empty()) return std::unexpected(std::string("the export could not start a worker thread"));
  for (std::size_t expected = 0; expected < pages.size(); ++expected) {
    std::expected<Bytes, std::string> result;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return arrived.contains(expected) || running == 0; });
      auto it = arrived.find(expected);
      if (it == arrived.end()) {
        outcome = std::unexpected(fmt::format("page {}: the export stopped unexpectedly", pages[expected] + 1));
        break;
      }
      result = std::move(it->second);
      arrived.erase(it);
    }
    const std::uint64_t size = result_bytes(result);
    if (!result) {
      outcome = std::unexpected(result.error());
      break;
    }
    if (auto w = write(pages[expected], *result); !w) {
      outcome = std::move(w);
      break;
    }
    {
      std::lock_guard lock(mutex);
      written = expected + 1;
      held -= size;
    }
    changed.notify_all();
  }
  end_run();
  return outcome;
}

// The same snapshot a caller takes with export_source, the document's own
// parse shared when it is of the same bytes; the document is kept for the
// office export, which reads its pages.
Exporter::Exporter(const document::Document& document) : Exporter(&document, export_source(document)) {}

Exporter Exporter::from_source(ExportSource source) { return Exporter(nullptr, std::move(source)); }

raster::PageRenderer Exporter::renderer() const {
  if (!source_.parsed && source_.failure.empty()) {
    // Not parsed with the snapshot: a parse of its own, once per renderer.
    return raster::PageRenderer(source_.bytes, source_.config, source_.cancel);
  }
  return raster::PageRenderer(source_.bytes, source_.parsed, source_.config, source_.cancel);
}

std::expected<Bytes, std::string> Exporter::image(std::size_t page, double dpi, ImageFormat format,
                                                  int quality) const {
  if (page >= source_.sizes.size()) return std::unexpected(fmt::format("page {} does not exist", page + 1));
  auto mine = renderer();
  return draw_image(mine, page, dpi, format, quality, dpi_used(page, dpi));
}

std::expected<void, std::string> Exporter::images_on(std::span<const std::size_t> pages, double dpi,
                                                     ImageFormat format, int quality, std::size_t workers,
                                                     const WriteImage& write) const {
  // One parse for every worker, when the snapshot came without one.
  std::shared_ptr<raster::ParsedDocument> parsed = source_.parsed;
  // A parse that fails was logged; the renderers made without it answer
  // that the document could not be parsed.
  if (!parsed && source_.failure.empty() && !pages.empty())
    if (auto made = raster::parse_reporting(source_.bytes)) parsed = std::move(*made);
  std::vector<double> used;
  used.reserve(pages.size());
  for (auto page : pages) used.push_back(dpi_used(page, dpi));
  // A page drawn inside a group of its own holds a page-sized RGBA raster
  // for the group beside its own raster, which is then RGBA too: two such
  // pages drawn side by side held four page rasters (the 352-page book's
  // peak).
  const std::vector<bool> groups =
      parsed && pages.size() > 1 ? raster::page_groups(*parsed, pages) : std::vector<bool>(pages.size(), false);
  // The pages in flight are bounded by what they hold, not by how far they
  // run ahead of the one written last.
  auto holds = [&](std::size_t position, double a_pixel) -> std::uint64_t {
    const std::size_t page = pages[position];
    if (page >= source_.sizes.size()) return 0;
    const auto [w, h] = source_.sizes[page];
    const double s = used[position] / 72.0;
    const double bytes = std::ceil(double(w) * s) * std::ceil(double(h) * s) * a_pixel;
    return std::isfinite(bytes) && bytes > 0 ? static_cast<std::uint64_t>(std::min(bytes, 1e18)) : 0;
  };
  InFlight in_flight;
  in_flight.drawing = [&](std::size_t position) {
    return holds(position, groups[position] ? kRasterBytes + kGroupBytes : kRasterBytes);
  };
  std::uint64_t largest = 1;
  for (std::size_t position = 0; position < pages.size(); ++position)
    largest = std::max(largest, holds(position, kRasterBytes));
  // A thread more than the pages in flight have room for would only wait.
  const std::size_t room = static_cast<std::size_t>(std::max<std::uint64_t>(kInFlightBytes / largest, 1));
  const std::size_t threads = std::clamp<std::size_t>(std::min(workers, room), 1, std::max<std::size_t>(pages.size(), 1));
  // Beside the pages' rasters, room for one page's group: a page drawn in a
  // group of its own is drawn beside other pages, never beside another
  // such page.
  std::uint64_t largest_group = 0;
  for (std::size_t position = 0; position < pages.size(); ++position)
    if (groups[position]) largest_group = std::max(largest_group, holds(position, kGroupBytes));
  in_flight.budget = kInFlightBytes + largest_group;
  if (threads > 1) ::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
  // A PNG is compressed in blocks on the export's crew, started once for
  // the pages, beside the worker that drew it: as many threads as the
  // process may use, up to the encoder's most, whichever workers draw (the
  // same file for any count). Without a crew, each page is compressed on
  // the whole machine when pages are drawn one at a time; beside other
  // pages, on two threads while the memory bound leaves processors over,
  // and on its worker alone when every worker draws.
  const unsigned cpus = quarn_platform::thread::usable_cpus();
  std::optional<quarn_filters::flate::Crew> crew;
  if (format == ImageFormat::Png && pages.size() > 1 && cpus > 1)
    crew.emplace(std::min(cpus, quarn_filters::flate::kMaxThreads) - 1);
  if (crew && crew->helpers() == 0) crew.reset();
  const unsigned encode_threads = crew                                                    ? crew->helpers() + 1
                                  : threads <= 1 || std::thread::hardware_concurrency() <= 1 ? 0
                                  : threads < workers                                   ? kEncodeThreadsBeside
                                                                                        : kEncodeHereInBlocks;
  const quarn_filters::flate::Crew* helpers = crew ? &*crew : nullptr;
  // Each worker's renderer, made on first use on that worker's thread; all
  // share the snapshot's parse.
  std::vector<std::optional<raster::PageRenderer>> renderers(std::max<std::size_t>(threads, 1));
  auto draw = [&](std::size_t worker, std::size_t position) -> std::expected<Bytes, std::string> {
    const std::size_t page = pages[position];
    if (page >= source_.sizes.size()) return std::unexpected(fmt::format("page {} does not exist", page + 1));
    auto& mine = renderers[worker];
    if (!mine) mine.emplace(source_.bytes, parsed, source_.config, source_.cancel);
    return draw_encoded(*mine, page, dpi, format, quality, used[position], encode_threads, helpers);
  };
  return run_ordered(pages, threads, draw, write, &in_flight);
}

namespace {

// How long the calling thread sleeps between looks at the pool while the
// page it waits for has not come: the pool gives up a page that keeps its
// worker too long only when it is looked at.
constexpr auto kPoolLook = std::chrono::milliseconds(100);

}  // namespace

std::expected<void, std::string> Exporter::images_on_pool(raster::pool::RenderPool& pool,
                                                          std::span<const std::size_t> pages, double dpi,
                                                          ImageFormat format, int quality, std::size_t workers,
                                                          const WriteImage& write) const {
  const std::shared_ptr<raster::ParsedDocument>& parsed = source_.parsed;
  // A pool of one worker draws the next page while this thread encodes the
  // one before on the crew, where images_on draws and encodes every page
  // here in turn. A pool of more draws no faster than images_on's workers,
  // each drawing and encoding its own page, and holds more: a raster drawn
  // on one thread and freed on another stays in the heap of the thread
  // that made it, and each worker's heap then keeps a page or two. A JPEG
  // or TIFF is encoded on one thread, with no crew to share it out. On one
  // processor the worker's drawing ahead overlaps nothing and holds a
  // second page's raster. Where images_on has two workers or more, they
  // draw as fast, in less memory: each draws over the raster of its page
  // before, mostly in three bytes a pixel, where the pool's rasters are
  // RGBA words allocated for each page.
  if (format != ImageFormat::Png || pages.size() < 2 || !parsed || pool.threads() != 1 ||
      pool.bytes() != source_.bytes || quarn_platform::thread::usable_cpus() <= 1 || workers > 1)
    return images_on(pages, dpi, format, quality, workers, write);
  std::vector<double> used;
  std::vector<std::uint64_t> cost;
  used.reserve(pages.size());
  cost.reserve(pages.size());
  for (auto page : pages) {
    used.push_back(dpi_used(page, dpi));
    std::uint64_t bytes = 0;
    if (page < source_.sizes.size()) {
      const auto [w, h] = source_.sizes[page];
      const double s = used.back() / 72.0;
      const double b = std::ceil(double(w) * s) * std::ceil(double(h) * s) * kPoolRasterBytes;
      if (std::isfinite(b) && b > 0) bytes = static_cast<std::uint64_t>(std::min(b, 1e18));
    }
    cost.push_back(bytes);
  }
  // The compressors are the export's, started once for the pages; without
  // a second processor a page is compressed in blocks on this thread alone
  // (the same file), with no threads started for it.
  const unsigned cpus = quarn_platform::thread::usable_cpus();
  std::optional<quarn_filters::flate::Crew> crew;
  if (cpus > 1) crew.emplace(std::min(cpus, quarn_filters::flate::kMaxThreads) - 1);
  if (crew && crew->helpers() == 0) crew.reset();
  const unsigned encode_threads = crew ? crew->helpers() + 1 : kEncodeHereInBlocks;
  const quarn_filters::flate::Crew* helpers = crew ? &*crew : nullptr;

  raster::RenderRequest request;
  request.scale = held_dpi(dpi) / 72.0f;

  // The positions a page came for (at `ready`, or failed, at `redraw`) and
  // the first position not yet written.
  std::vector<bool> came(pages.size(), false);
  std::map<std::size_t, raster::RenderedPage> ready;
  std::set<std::size_t> redraw;
  std::size_t next = 0;

  // The positions from `next` on that may be in flight at once: the one
  // being encoded and the one the worker draws, within what images_on's
  // pages in flight may hold; the next position always.
  auto window_end = [&] {
    std::size_t end = next;
    std::uint64_t held = 0;
    while (end < pages.size() && end - next < 2 &&
           (end == next || (held <= kInFlightBytes && cost[end] <= kInFlightBytes - held)))
      held += cost[end++];
    return end;
  };
  auto ask = [&] {
    std::vector<raster::RenderRequest> wanted;
    std::set<std::size_t> asked;
    for (std::size_t i = next, end = window_end(); i < end; ++i) {
      if (came[i] || pages[i] >= source_.sizes.size() || !asked.insert(pages[i]).second) continue;
      raster::RenderRequest r = request;
      r.page = pages[i];
      wanted.push_back(r);
    }
    pool.set_queue(std::move(wanted));
  };
  // The earliest position of the window still without the page takes a
  // page that came; true when the page is wanted again later in the window.
  auto place = [&](raster::RenderedPage page) {
    if (page.request.kind != raster::RequestKind::Pixels || page.request.scale != request.scale) return false;
    const std::size_t end = window_end();
    for (std::size_t i = next; i < end; ++i) {
      if (pages[i] != page.request.page || came[i]) continue;
      came[i] = true;
      if (page.error)
        redraw.insert(i);
      else
        ready.emplace(i, std::move(page));
      for (std::size_t j = i + 1; j < end; ++j)
        if (pages[j] == pages[i] && !came[j]) return true;
      return false;
    }
    return false;
  };

  // A page the pool could not draw (or no longer can) is drawn here, on a
  // view opened for that page alone, failing as it fails in images_on.
  auto draw_here = [&](std::size_t position) -> std::expected<Bytes, std::string> {
    auto drawn = quarn_platform::guard("exporting a page image", [&] {
      raster::PageRenderer mine(source_.bytes, parsed, source_.config, source_.cancel);
      return draw_encoded(mine, pages[position], dpi, format, quality, used[position], encode_threads, helpers);
    });
    if (!drawn) return std::unexpected(fmt::format("page {}: the export crashed", pages[position] + 1));
    return std::move(*drawn);
  };
  auto encode = [&](std::size_t position, raster::RenderedPage& page) -> std::expected<Bytes, std::string> {
    auto encoded = quarn_platform::guard("exporting a page image", [&] {
      return encode_image_over(format, page.pixels.width(), page.pixels.height(), page.pixels.bytes_mut(), quality,
                               used[position], encode_threads, helpers);
    });
    if (!encoded) return std::unexpected(fmt::format("page {}: the export crashed", pages[position] + 1));
    return std::move(*encoded);
  };

  auto arrivals = std::make_shared<detail::PoolArrivals>();
  pool.set_waker([arrivals] { arrivals->notify(); });
  // The pool is left wanting nothing and waking no one, however the run ends.
  struct Release {
    raster::pool::RenderPool& pool;
    ~Release() {
      pool.set_queue({});
      pool.set_waker({});
    }
  } release{pool};

  ask();
  while (next < pages.size()) {
    bool again = false;
    while (auto page = pool.try_recv()) again = place(std::move(*page)) || again;
    if (again) ask();
    std::expected<Bytes, std::string> image;
    if (pages[next] >= source_.sizes.size()) {
      image = std::unexpected(fmt::format("page {} does not exist", pages[next] + 1));
    } else if (auto it = ready.find(next); it != ready.end()) {
      raster::RenderedPage page = std::move(it->second);
      ready.erase(it);
      // The worker draws the page after this one meanwhile.
      image = encode(next, page);
    } else if (redraw.contains(next) || (!came[next] && pool.threads() == 0)) {
      // A page the pool failed is drawn once more here, and so is every page
      // once the pool's worker is gone.
      image = draw_here(next);
    } else if (source_.cancel && source_.cancel->load()) {
      return std::unexpected(fmt::format("page {}: rendering was cancelled", pages[next] + 1));
    } else {
      arrivals->wait(kPoolLook);
      continue;
    }
    if (!image) return std::unexpected(image.error());
    if (auto written = write(pages[next], *image); !written) return written;
    ++next;
    ask();
  }
  return {};
}

std::expected<quarn_create::extract::ImageExport, std::string> extract_images(const ExportSource& source,
                                                                             std::span<const std::size_t> pages,
                                                                             std::uint32_t min_side) {
  auto document = quarn_cos::document::Document::open_as(source.bytes, 1073741824);
  if (!document) return std::unexpected(document.error().message());
  std::vector<std::uint32_t> list;
  list.reserve(pages.size());
  for (auto p : pages) list.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(p, UINT32_MAX)));
  auto found = quarn_platform::guard("exporting images",
                                     [&] { return quarn_create::extract::extract_images(*document, list, min_side); });
  if (!found) return std::unexpected(found.error().message());
  return std::move(*found);
}

std::string image_file_name(std::string_view stem, const quarn_create::extract::ExtractedImage& image,
                            std::size_t number, std::size_t page_count, std::size_t number_digits) {
  const std::size_t digits = std::to_string(std::max<std::size_t>(page_count, 1)).size();
  return fmt::format("{}_Page_{:0{}}_Image_{:0{}}.{}", stem, image.page + 1, digits, number,
                     std::max<std::size_t>(number_digits, 1), image.extension);
}

}  // namespace quarn_engine::exports
