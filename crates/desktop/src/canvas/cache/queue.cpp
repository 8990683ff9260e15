// The render queue of a frame: planned requests admitted against the memory
// budgets, cached textures trimmed to what is still wanted, thumbnails and
// page text once every visible page has its raster, and the hand-over to the
// pool only when the queue changed.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_render/raster/pool.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::cache {

namespace {

// Changes together with the 240 by 320 box that prepare_render_queue fits pages into: the
// thumbnail factor there comes from dividing a byte share by this size.
constexpr double kThumbnailBox = 307200.0;  // 240 × 320 points × 4 bytes at factor 1

// The smaller index is taken from the larger, so the difference cannot wrap when the index type is
// unsigned.
PageIndex distance(PageIndex a, PageIndex b) { return a > b ? a - b : b - a; }

// A sum past 64 bits becomes the largest value, so it compares as over budget instead of wrapping
// round to a small total that would be admitted.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::uint64_t page_bytes_at(const quarn_render::inspect::model::PageInfo& page, float scale) {
  const auto [w, h] = raster_size(page.size[0], page.size[1], scale);
  return texture_bytes(w, h);
}

}  // namespace

// The budget is eight times the largest on-screen page raster, held between the two bounds: 20 MiB
// asks for 160 MiB before clamping. The caller's `largest` covers rasters not yet cached. With
// `skip` set, the cached raster of `page` is left out, which make_room needs because that raster
// is about to be replaced. With nothing on screen and `largest` at 0, the result is the lower
// bound.
std::uint64_t on_screen_page_budget(const RenderCache& cache, std::uint64_t largest, bool skip, PageIndex page) {
  for (const auto& [p, tex] : cache.page_rasters) {
    if (skip && p == page) continue;
    if (cache.on_screen_set.contains(p)) largest = std::max(largest, tex.bytes());
  }
  std::uint64_t budget = 0;
  if (__builtin_mul_overflow(largest, 8ull, &budget)) return kPageBudgetMax;
  return std::clamp(budget, kPageBudgetMin, kPageBudgetMax);
}

// The order of the result is the order of work: pages, tiles and prints as planned, then grid,
// thumbnails and text. Only what is missing, out of date or at another scale is asked for, but
// cached items still count against the budgets so that trimming keeps them.
std::vector<RenderRequest> prepare_render_queue(RenderCache& cache, const ViewFacts& facts,
                                                std::span<const quarn_render::inspect::model::PageInfo> pages,
                                                float pixels_per_point) {
  std::vector<RenderRequest> planned = std::move(cache.planned);
  cache.planned.clear();
  // Planning reuses the buffer next frame.
  struct GiveBack {
    RenderCache& cache;
    std::vector<RenderRequest>& planned;
    // Runs on both returns, the early one included. The emptied buffer goes back only if nothing
    // has been planned into the cache meanwhile.
    ~GiveBack() {
      planned.clear();
      if (cache.planned.empty()) cache.planned = std::move(planned);
    }
  } give_back{cache, planned};
  const std::size_t count = pages.size();

  std::uint64_t largest = 0;
  for (const auto& r : planned) {
    // Only whole-page requests may raise the budget. The page check has to come before
    // pages[r.page] is read, since a plan can name a page past the end.
    if (text_only(r) || r.tile || (key_of(r) & (kGridBit | kPrintBit)) || r.page >= count) continue;
    if (cache.on_screen_set.contains(r.page)) largest = std::max(largest, page_bytes_at(pages[r.page], r.scale));
  }
  const std::uint64_t budget = on_screen_page_budget(cache, largest, false, 0);

  std::vector<RenderRequest> queue, grid;
  queue.reserve(planned.size());
  std::uint64_t page_bytes = 0, tile_bytes = 0;
  PageSet admitted;
  std::unordered_set<TileKey, TileKeyHash> admitted_tiles;
  std::unordered_set<ScaleKey> tile_scale_keys;
  for (const auto& r : planned) {
    if (text_only(r) || r.page >= count) continue;
    const ScaleKey key = key_of(r);
    const bool on_screen = cache.on_screen_set.contains(r.page);
    if (key & kGridBit) {
      grid.push_back(r);
    } else if (key & kPrintBit) {
      // Print requests use no budget, but a page with a recorded render error is not asked for
      // again.
      if (!cache.render_errors.contains(r.page)) queue.push_back(r);
    } else if (r.tile) {
      const TileKey tk{r.page, key, r.tile->x, r.tile->y};
      const std::uint64_t t = add_saturating(tile_bytes, texture_bytes(r.tile->width, r.tile->height));
      // On-screen tiles are admitted even past the budget, yet their bytes count, which leaves
      // less for off-screen ones. A repeated tile is passed over before its bytes are added.
      if (admitted_tiles.contains(tk) || !(on_screen || t <= kTileBudget)) continue;
      admitted_tiles.insert(tk);
      tile_scale_keys.insert(key);
      tile_bytes = t;
      if (!cache.tiles.contains(tk) || cache.stale_tiles.contains(tk)) queue.push_back(r);
    } else {
      const std::uint64_t p = add_saturating(page_bytes, page_bytes_at(pages[r.page], r.scale));
      // An off-screen page that does not fit is skipped and the loop goes on: with a budget of 160
      // MiB and 150 counted, a 20 MiB page is passed over while a later one of 10 MiB still gets
      // in.
      if (!on_screen && (p > budget || admitted.size() >= kMaxAdmittedPages)) continue;
      // The first request for a page wins. The running total moves on only after this test, so a
      // duplicate is not counted twice.
      if (!admitted.insert(r.page).second) continue;
      page_bytes = p;
      auto it = cache.page_rasters.find(r.page);
      // A raster at another scale is requested anew but stays admitted, so the old picture remains
      // until its replacement arrives.
      if (it == cache.page_rasters.end() || it->second.key != key) queue.push_back(r);
    }
  }
  // Copied before older rasters join `admitted`: make_room evicts pages outside this set first,
  // and rasters merely kept must stay in that group.
  cache.wanted_pages = admitted;

  // Older rasters nearest the current page stay while they fit.
  std::vector<PageIndex> older;
  for (const auto& [p, tex] : cache.page_rasters)
    if (!admitted.contains(p)) older.push_back(p);
  // Nearest first, the lower page on a tie: around page 5, page 4 comes before page 6.
  std::sort(older.begin(), older.end(), [&](PageIndex a, PageIndex b) {
    return std::make_pair(distance(a, facts.current_page), a) < std::make_pair(distance(b, facts.current_page), b);
  });
  for (PageIndex p : older) {
    const std::uint64_t next = add_saturating(page_bytes, cache.page_rasters.at(p).bytes());
    // Stops at the first raster that does not fit, so a smaller one farther away is not kept in
    // its place.
    if (admitted.size() >= kMaxAdmittedPages || next > budget) break;
    admitted.insert(p);
    page_bytes = next;
  }
  for (auto it = cache.page_rasters.begin(); it != cache.page_rasters.end();) {
    if (admitted.contains(it->first)) {
      ++it;
    } else {
      // The texture id is handed over before the erase, which would lose it.
      cache.release(it->second.texture);
      it = cache.page_rasters.erase(it);
    }
  }

  // Tiles of this pass's zoom that left the screen make room for new ones;
  // older zoom levels are planning's to trim.
  for (auto it = cache.tiles.begin(); it != cache.tiles.end();) {
    if (!admitted_tiles.contains(it->first) && tile_scale_keys.contains(it->first.key) &&
        !cache.on_screen_set.contains(it->first.page)) {
      cache.release(it->second.texture);
      it = cache.tiles.erase(it);
    } else {
      ++it;
    }
  }
  // A mark left for a tile that is gone would keep stale_tile_left true, and the page's form
  // overlays would not be dropped.
  std::erase_if(cache.stale_tiles, [&](const TileKey& k) { return !cache.tiles.contains(k); });
  queue.insert(queue.end(), grid.begin(), grid.end());

  // Visible pages first: thumbnails and text wait while one still renders.
  const bool visible_waiting = std::any_of(queue.begin(), queue.end(), [&](const RenderRequest& r) {
    return key_of(r) < kKindBits && !text_only(r) && cache.on_screen_set.contains(r.page) &&
           !cache.render_errors.contains(r.page);
  });
  // Thumbnail and text trimming are skipped too, so what is cached of both stays as it is for this
  // frame.
  if (visible_waiting) return queue;

  // Thumbnails: urgent first, each smaller the more are demanded.
  std::vector<std::pair<PageIndex, bool>> demand(cache.thumbnail_demand.begin(), cache.thumbnail_demand.end());
  std::sort(demand.begin(), demand.end(), [](const auto& a, const auto& b) {
    return std::make_pair(!a.second, a.first) < std::make_pair(!b.second, b.first);
  });
  PageSet marked;
  if (!demand.empty()) {
    // Rounds the demand up to a power of two: 5 to 8 thumbnails all give k = 3 and an eighth of
    // the budget each. The scale, and with it the key, thus holds steady while the demand moves
    // within such a range, and cached thumbnails stay valid.
    const unsigned k = static_cast<unsigned>(std::bit_width(demand.size() - 1));
    const double per_thumbnail = static_cast<double>(kThumbnailBudget >> std::min(k, 63u));
    // Bytes grow with the square of the scale, hence the root: a share of four boxes gives 0.98 ×
    // 2 = 1.96, unless the clamped pixel density is lower.
    const float f = std::min(std::clamp(pixels_per_point, 0.25f, 4.0f),
                             static_cast<float>(0.98 * std::sqrt(per_thumbnail / kThumbnailBox)));
    std::uint64_t total = 0;
    for (const auto& [p, urgent] : demand) {
      if (p >= count) continue;
      const auto& size = pages[p].size;
      // The tighter side decides: a 612 × 792 page gets min(0.392, 0.404) = 0.392 before the
      // factor. Sides below 1 count as 1, so an empty size does not divide by zero.
      const float scale = std::min(240.0f / std::fmax(size[0], 1.0f), 320.0f / std::fmax(size[1], 1.0f)) * f;
      const ScaleKey key = kThumbnailBit | std::bit_cast<std::uint32_t>(scale);
      const std::uint64_t t = add_saturating(total, page_bytes_at(pages[p], scale));
      // A page skipped here stays unmarked, so the loop below also lets go of any thumbnail it
      // already has.
      if (t > kThumbnailBudget || cache.render_errors.contains(p)) continue;
      marked.insert(p);
      total = t;
      auto it = cache.thumbnails.find(p);
      if (it == cache.thumbnails.end() || it->second.key != key || cache.stale_thumbnails.contains(p))
        queue.push_back(make_request(p, key, std::nullopt, scale, false, true));
    }
  }
  // Without any demand nothing is marked, and all thumbnails are released.
  for (auto it = cache.thumbnails.begin(); it != cache.thumbnails.end();) {
    if (marked.contains(it->first)) {
      ++it;
    } else {
      cache.release(it->second.texture);
      it = cache.thumbnails.erase(it);
    }
  }
  std::erase_if(cache.stale_thumbnails, [&](PageIndex p) { return !marked.contains(p); });

  // Page texts: the protected ones and the 24 nearest others. A find with
  // a query keeps every text: a changed query searches them all again at
  // once, where a trimmed page would wait for its text to be extracted anew.
  if (!facts.find_active && cache.page_text.size() >= kMaxAdmittedPages + 1) {
    std::vector<PageIndex> others;
    for (const auto& [p, text] : cache.page_text)
      if (!cache.on_screen_set.contains(p) && facts.selection_page != p) others.push_back(p);
    std::sort(others.begin(), others.end(), [&](PageIndex a, PageIndex b) {
      return std::make_pair(distance(a, facts.current_page), a) < std::make_pair(distance(b, facts.current_page), b);
    });
    for (std::size_t i = kMaxAdmittedPages; i < others.size(); ++i) cache.page_text.erase(others[i]);
  }

  for (const auto& r : planned)
    if (text_only(r) && r.page < count) queue.push_back(r);
  return queue;
}

// The same requests in another order count as a change. sent_queue must match what the pool was
// given, because receive_result accepts a result only if its request is found there.
bool send_queue(RenderCache& cache, quarn_render::raster::pool::RenderPool& pool, std::vector<RenderRequest> queue) {
  if (queue.size() == cache.sent_queue.size() &&
      std::equal(queue.begin(), queue.end(), cache.sent_queue.begin(), same_request))
    return false;
  pool.set_queue(queue);
  cache.sent_queue = std::move(queue);
  return true;
}

// A restart takes a frame of its own: plan, demand and both queues are emptied, and the requested
// repaint starts again from fresh planning. Otherwise the queue is sent before results are
// received, so they are judged against what this frame still wants.
void render_step(RenderCache& cache, const ViewFacts& facts,
                 std::span<const quarn_render::inspect::model::PageInfo> pages, float pixels_per_point,
                 weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool, std::string_view doc_label,
                 const Clock& clock) {
  if (cache.restart_queue) {
    cache.restart_queue = false;
    cache.thumbnail_demand.clear();
    cache.planned.clear();
    cache.on_screen_set.clear();
    cache.sent_queue.clear();
    pool.set_queue({});
    ctx.request_repaint();
    return;
  }
  send_queue(cache, pool, prepare_render_queue(cache, facts, pages, pixels_per_point));
  receive(cache, facts, ctx, pool, doc_label, clock);
  // Finished requests leave sent_queue only when a later frame builds a queue without them, so
  // frames keep coming until nothing is left to ask for.
  if (!cache.sent_queue.empty()) ctx.request_repaint_after(0.03);
}

// Page texts and recorded errors are kept; textures, plans, marks and receipts go.
void drop_hidden(RenderCache& cache, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool) {
  // Run every hidden frame: clearing what is already empty and asking a
  // quiet pool cost next to nothing, and a result that was still on its way
  // when the view was hidden is thrown away once it lands.
  cache.restart_queue = false;
  cache.thumbnail_demand.clear();
  cache.planned.clear();
  cache.on_screen_set.clear();
  for (const auto& [p, tex] : cache.page_rasters) cache.release(tex.texture);
  for (const auto& [k, tex] : cache.tiles) cache.release(tex.texture);
  for (const auto& [p, tex] : cache.thumbnails) cache.release(tex.texture);
  for (const auto& [p, tex] : cache.print_previews) cache.release(tex.texture);
  for (const auto& [p, tex] : cache.grid_thumbnails) cache.release(tex.texture);
  cache.page_rasters.clear();
  cache.tiles.clear();
  cache.thumbnails.clear();
  cache.print_previews.clear();
  cache.grid_thumbnails.clear();
  cache.stale_thumbnails.clear();
  cache.stale_tiles.clear();
  cache.render_wait_since.clear();
  cache.receipts.clear();
  // Nothing of a hidden tab is on screen: everything goes now.
  for (TextureId id : cache.retired) ctx.free_texture(id);
  for (TextureId id : cache.released) ctx.free_texture(id);
  cache.retired.clear();
  cache.released.clear();
  if (!cache.sent_queue.empty()) {
    pool.set_queue({});
    cache.sent_queue.clear();
  }
  if (pool.threads() != 0)
    while (pool.try_recv()) {
    }
}

}  // namespace quarn_desktop::canvas::cache
