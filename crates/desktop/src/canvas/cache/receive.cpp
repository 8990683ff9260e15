// Finished renders become textures: results of older queues are dropped,
// failures recorded, and rasters stored within their budgets, a few per
// frame so that a burst of results does not stall one frame.

#include <algorithm>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster/pool.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::cache {

namespace {

constexpr std::string_view kTarget = "quarn_desktop::canvas::cache";
// Checked after each upload, so a frame can pass it by its last texture: 15 MiB followed by 10 MiB
// uploads 25 MiB before the loop stops.
constexpr std::uint64_t kUploadLimit = 16 * kMiB;
constexpr std::chrono::milliseconds kTimeLimit{4};
constexpr std::size_t kResultLimit = 8;

PageIndex distance(PageIndex a, PageIndex b) { return a > b ? a - b : b - a; }

// While this holds, the page still shows some old tiles, so take_raster keeps its pending form
// overlays.
bool stale_tile_left(const RenderCache& cache, PageIndex page) {
  return std::any_of(cache.stale_tiles.begin(), cache.stale_tiles.end(),
                     [page](const TileKey& k) { return k.page == page; });
}

void drop_form_overlays(RenderCache& cache, PageIndex page) {
  std::erase_if(cache.pending_form_overlays, [page](const FormOverlay& f) { return f.page == page; });
}

// What waits on the page's fresh picture hears of it once per step.
void note_receipt(RenderCache& cache, PageIndex page, bool raster) {
  auto it = std::find_if(cache.receipts.begin(), cache.receipts.end(),
                         [page](const PageReceipt& r) { return r.page == page; });
  // A page has one receipt however many results arrive; the flags add up until the view takes the
  // list.
  if (it == cache.receipts.end()) it = cache.receipts.insert(cache.receipts.end(), PageReceipt{page});
  (raster ? it->raster : it->tiles) = true;
  if (!page_out_of_date(cache, page)) it->up_to_date = true;
}

std::uint64_t total_bytes(const std::unordered_map<PageIndex, PageTex>& map) {
  std::uint64_t total = 0;
  for (const auto& [p, tex] : map) total += tex.bytes();
  return total;
}

// Makes room for a whole-page raster or thumbnail; false when an off-screen
// result still does not fit.
bool make_room(RenderCache& cache, const ViewFacts& facts, bool thumbnail, PageIndex page, std::uint64_t bytes,
               bool on_screen) {
  auto& map = thumbnail ? cache.thumbnails : cache.page_rasters;
  // Worked out before anything is evicted. The page's old raster is left out, and its new size
  // takes part only when the page is on screen.
  const std::uint64_t budget = thumbnail ? kThumbnailBudget : on_screen_page_budget(cache, on_screen ? bytes : 0, true, page);
  // The picture being replaced goes first, so that it is not counted beside its successor or
  // picked as a victim.
  if (auto it = map.find(page); it != map.end()) {
    cache.release(it->second.texture);
    map.erase(it);
  }
  std::uint64_t total = total_bytes(map);
  // The first test catches a sum that would overflow, so the second adds without wrapping.
  auto over = [&] { return total > std::numeric_limits<std::uint64_t>::max() - bytes || total + bytes > budget; };
  while (over()) {
    auto victim = map.end();
    if (thumbnail) {
      // Thumbnails have no on-screen protection: the one farthest from the current page goes
      // first.
      victim = std::max_element(map.begin(), map.end(), [&](const auto& a, const auto& b) {
        return distance(a.first, facts.current_page) < distance(b.first, facts.current_page);
      });
    } else {
      // The highest rank is evicted first: unwanted pages, then pages behind the scroll direction,
      // then the farthest. Scrolling forward from page 10 with both wanted, page 8 goes before
      // page 14 although it is nearer.
      auto rank = [&](PageIndex p) {
        const bool behind = facts.continuous && ((facts.scroll_direction > 0 && p < facts.current_page) ||
                                                 (facts.scroll_direction < 0 && p > facts.current_page));
        return std::make_tuple(!cache.wanted_pages.contains(p), behind, distance(p, facts.current_page));
      };
      for (auto it = map.begin(); it != map.end(); ++it) {
        // On-screen rasters are not victims, so the search can come back empty and end the loop
        // while still over budget.
        if (cache.on_screen_set.contains(it->first)) continue;
        if (victim == map.end() || rank(it->first) > rank(victim->first)) victim = it;
      }
    }
    if (victim == map.end()) break;
    total -= victim->second.bytes();
    cache.release(victim->second.texture);
    map.erase(victim);
  }
  // An on-screen raster is accepted even over budget; an off-screen one must fit.
  return on_screen || !over();
}

std::string label_for(std::string_view doc, PageIndex page, ScaleKey key, const std::optional<Tile>& tile) {
  if (tile) return fmt::format("tile-{}-{}-{}-{}", doc, page, tile->x, tile->y);
  if (key & kThumbnailBit) return fmt::format("thumb-{}-{}", doc, page);
  if (key & kGridBit) return fmt::format("grid-{}-{}", doc, page);
  if (key & kPrintBit) return fmt::format("print-{}-{}", doc, page);
  return fmt::format("page-{}-{}", doc, page);
}

// Returns the bytes uploaded.
std::uint64_t take_raster(RenderCache& cache, const ViewFacts& facts, weft_ui::tk::Context& ctx,
                          quarn_render::raster::RenderedPage& result, std::string_view doc) {
  const auto& request = result.request;
  const PageIndex page = request.page;
  const std::uint32_t w = result.width, h = result.height;
  const std::uint32_t max_side = ctx.max_texture_side();
  if (w == 0 || h == 0 || w > max_side || h > max_side) return 0;
  // Noted before the pixel buffer is checked, so a slow render counts even if its picture is then
  // rejected.
  if (result.elapsed_ms >= kSlowRenderMs) cache.slow_pages.insert(page);
  // Rejects a buffer of the wrong length before any texture is let go.
  auto image = texture_image(w, h, result.pixels.bytes(), max_side);
  if (!image) return 0;

  const ScaleKey key = key_of(request);
  // Thumbnails count as off screen even for a visible page, so make_room may refuse them.
  const bool on_screen = !(key & kThumbnailBit) && cache.on_screen_set.contains(page);
  const std::uint64_t bytes = texture_bytes(w, h);
  // A tile comes before any key bit, then thumbnail, grid and print. Each test excludes the kinds
  // before it, so a key with several bits takes only one of the branches below.
  const bool grid = !request.tile && (key & kGridBit) && !(key & kThumbnailBit);
  const bool print = !request.tile && (key & kPrintBit) && !(key & (kThumbnailBit | kGridBit));
  std::optional<TileKey> tile_key;
  if (request.tile) {
    tile_key = TileKey{page, key, request.tile->x, request.tile->y};
    // The old tile under this key is let go before the sum, so the total does not include both
    // versions.
    if (auto it = cache.tiles.find(*tile_key); it != cache.tiles.end()) {
      cache.release(it->second.texture);
      cache.tiles.erase(it);
    }
    std::uint64_t total = 0;
    for (const auto& [k, tex] : cache.tiles) total += tex.bytes();
    // Unlike make_room, this evicts nothing: an off-screen tile over the budget is simply dropped,
    // and an on-screen one is stored regardless.
    if (!on_screen && total + bytes > kTileBudget) return 0;
  } else if (!grid && !print) {
    if (!make_room(cache, facts, (key & kThumbnailBit) != 0, page, bytes, on_screen)) return 0;
  }

  if (print && (key & kGreyBit)) *image = grayscale(std::move(*image));
  const TextureId texture = ctx.load_texture(label_for(doc, page, key, request.tile), *image);
  if (!texture) return 0;

  if (tile_key) {
    cache.tiles[*tile_key] = TileTex{texture, w, h};
    cache.stale_tiles.erase(*tile_key);
    // Tiles arrive one by one, so the overlays wait until the page's last stale tile has been
    // replaced; dropping them earlier would uncover old content.
    if (!stale_tile_left(cache, page)) {
      drop_form_overlays(cache, page);
      note_receipt(cache, page, false);
    }
  } else if (grid) {
    if (auto it = cache.grid_thumbnails.find(page); it != cache.grid_thumbnails.end())
      cache.release(it->second.texture);
    cache.grid_thumbnails[page] = GridTex{w, texture, key};
  } else if (print) {
    if (auto it = cache.print_previews.find(page); it != cache.print_previews.end())
      cache.release(it->second.texture);
    cache.print_previews[page] = TaggedTex{key, texture};
  } else if (key & kThumbnailBit) {
    cache.thumbnails[page] = PageTex{texture, key, w, h};
    cache.stale_thumbnails.erase(page);
  } else {
    cache.page_rasters[page] = PageTex{texture, key, w, h};
    // Only a whole-page raster ends the page's wait, not a tile.
    cache.render_wait_since.erase(page);
    if (!stale_tile_left(cache, page)) drop_form_overlays(cache, page);
    note_receipt(cache, page, true);
  }
  return bytes;
}

}  // namespace

// Returns the bytes uploaded, which receive adds towards its limit; text, failures and dropped
// results give 0. A result whose request is no longer in sent_queue leaves no trace, not even a
// repaint.
std::uint64_t receive_result(RenderCache& cache, const ViewFacts& facts, weft_ui::tk::Context& ctx,
                             quarn_render::raster::RenderedPage result, std::string_view doc_label) {
  const auto& request = result.request;
  const bool current = std::any_of(cache.sent_queue.begin(), cache.sent_queue.end(),
                                   [&](const RenderRequest& r) { return same_request(r, request); });
  if (!current) return 0;
  ctx.request_repaint();
  const PageIndex page = request.page;
  if (text_only(request)) {
    if (result.text) {
      cache.page_text[page] = result.text;
    } else {
      // Pages count from 0 in the code and from 1 in the log.
      quarn_platform::log::warn(kTarget, "page {} text: {}", page + 1, result.error.value_or(""));
      cache.text_failed.insert(page);
    }
    // Failed texts are listed as well as stored ones, so an open find hears that the page has been
    // dealt with.
    cache.text_arrivals.push_back(page);
    return 0;
  }
  if (result.error) {
    quarn_platform::log::warn(kTarget, "page {}: {}", page + 1, *result.error);
    // The recorded error keeps prepare_render_queue from asking for this page's prints and
    // thumbnails again, and from holding thumbnails and text back for it.
    cache.render_errors[page] = *result.error;
    return 0;
  }
  return take_raster(cache, facts, ctx, result, doc_label);
}

// The limits are tested after a result has been taken, so each call handles at least one if any is
// ready, however large or slow. A pool without threads gives one result per call.
void receive(RenderCache& cache, const ViewFacts& facts, weft_ui::tk::Context& ctx,
             quarn_render::raster::pool::RenderPool& pool, std::string_view doc_label, const Clock& clock) {
  free_released(cache, ctx);
  // An empty clock falls back to the steady clock, which does not jump when the system time is
  // set.
  auto now = [&] { return clock ? clock() : std::chrono::steady_clock::now(); };
  const auto start = now();
  const bool inline_pool = pool.threads() == 0;
  std::uint64_t uploaded = 0;
  std::size_t taken = 0;
  while (auto result = pool.try_recv()) {
    ++taken;
    uploaded += receive_result(cache, facts, ctx, std::move(*result), doc_label);
    const auto elapsed = now() - start;
    if (uploaded >= kUploadLimit || (elapsed > decltype(elapsed)::zero() && elapsed >= kTimeLimit) || inline_pool ||
        taken >= kResultLimit)
      break;
  }
}

}  // namespace quarn_desktop::canvas::cache
