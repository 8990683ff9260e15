// Planning: the wishes of the drawn pages become the frame's ordered render
// requests, with neighbour prefetch, tiles for pages too large for one
// texture and page text last.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "quarn_desktop/canvas/cache.hpp"

namespace quarn_desktop::canvas::cache {

namespace {

constexpr std::uint32_t kTextureLimit = 4096;
constexpr std::uint32_t kReducedLimit = 2048;

// fmax ignores a NaN side, and the floor of 1 keeps page_wish from dividing by zero.
float long_side(float w, float h) { return std::fmax(std::fmax(w, 1.0f), std::fmax(h, 1.0f)); }

std::uint32_t full_side(float v, float scale) {
  const double px = std::ceil(static_cast<double>(std::fmax(v, 1.0f)) * scale - 0.01);
  if (!(px >= 1)) return 1;
  if (px >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(px);
}

bool has_tiles(const RenderCache& cache, PageIndex page) {
  return std::any_of(cache.tiles.begin(), cache.tiles.end(), [page](const auto& e) { return e.first.page == page; });
}


}  // namespace

// With a max_side of 8192, a 612 by 792 page at scale 6 needs 4752 pixels, more than the 4096
// allowed here.
bool too_large(float w, float h, float scale, std::uint32_t max_side) {
  const float limit = static_cast<float>(std::min(max_side, kTextureLimit));
  return scale * long_side(w, h) > limit;
}

// A page that fits one texture is wished at the full scale. A larger one gets a reduced whole-page
// raster, at about 2.59 for a long side of 792 when max_side is 2048 or more.
RenderWish page_wish(const RenderCache& cache, PageIndex page, float w, float h, float scale, ScaleKey key,
                     std::uint32_t max_side) {
  if (!too_large(w, h, scale, max_side)) return {page, scale, key, std::nullopt};
  const float reduced = static_cast<float>(std::min(max_side, kReducedLimit)) / long_side(w, h);
  if (auto it = cache.page_rasters.find(page); it != cache.page_rasters.end() && it->second.key != kOutOfDate) {
    // Keys hold the scale times 65536, so this recovers it. If the cached raster is at least as
    // fine as the reduced one, the wish names its own scale and key instead of a coarser one.
    const float cached = static_cast<float>(static_cast<double>(it->second.key) / 65536.0);
    if (cached >= reduced) return {page, cached, it->second.key, std::nullopt};
  }
  return {page, reduced, scale_key(reduced), std::nullopt};
}

// A tile grows with the scale and is at least about a quarter of the long side, up to 4096, which
// limits the number of tiles. For 3672 by 4752 pixels at scale 6, the quarter of 1188 beats the
// base of 1024 and gives four rows.
std::uint32_t tile_side(std::uint32_t w_px, std::uint32_t h_px, float scale, std::uint32_t max_side) {
  double base = 1024;
  if (std::isfinite(scale) && scale > 0) base = std::clamp(static_cast<double>(scale) / 6.0 * 1024.0, 1024.0, 4096.0);
  const std::uint64_t quarter = (static_cast<std::uint64_t>(std::max(w_px, h_px)) + 3) / 4;
  const std::uint64_t t0 = std::max<std::uint64_t>(static_cast<std::uint64_t>(base), std::min<std::uint64_t>(quarter, 4096));
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(64, std::min<std::uint64_t>(max_side, t0)));
}

// Visible fractions become pixel ranges, rounded outwards, and each grid cell they touch gives one
// wish, those nearest the middle of the visible part first.
void tile_wishes(std::vector<RenderWish>& wishes, PageIndex page, float w, float h, float scale, ScaleKey key,
                 std::uint32_t max_side, VisibleFraction visible) {
  const std::uint32_t W = full_side(w, scale), H = full_side(h, scale);
  const std::uint32_t T = tile_side(W, H, scale, max_side);
  auto lo = [](float f, std::uint32_t n) {
    const double v = std::floor(static_cast<double>(std::fmax(0.0f, f)) * n);
    return static_cast<std::uint64_t>(std::clamp(v, 0.0, static_cast<double>(n)));
  };
  auto hi = [](float f, std::uint32_t n) {
    const double v = std::ceil(static_cast<double>(std::fmin(1.0f, f)) * n);
    if (!(v > 0)) return std::uint64_t{0};
    return std::min<std::uint64_t>(n, static_cast<std::uint64_t>(v));
  };
  const std::uint64_t x0 = lo(visible.u0, W), x1 = hi(visible.u1, W);
  const std::uint64_t y0 = lo(visible.v0, H), y1 = hi(visible.v1, H);
  if (x1 <= x0 || y1 <= y0) return;
  struct Cell {
    std::uint64_t col, row;
    double distance;
  };
  std::vector<Cell> cells;
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  // x1 and y1 are exclusive, hence the minus 1: a view that ends at pixel 1188 with tiles of 1188
  // doesn't ask for the next row.
  for (std::uint64_t row = y0 / T; row <= (y1 - 1) / T; ++row)
    for (std::uint64_t col = x0 / T; col <= (x1 - 1) / T; ++col) {
      const double mx = col * static_cast<double>(T) + T / 2.0, my = row * static_cast<double>(T) + T / 2.0;
      cells.push_back({col, row, std::abs(mx - cx) + std::abs(my - cy)});
    }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.distance < b.distance; });
  for (const Cell& c : cells) {
    const std::uint64_t x = c.col * T, y = c.row * T;
    if (x >= W || y >= H) continue;
    // The last column is cut at the page edge: 3672 wide with tiles of 1188 leaves 108 for the
    // column at 3564.
    const auto tw = static_cast<std::uint32_t>(std::min<std::uint64_t>(T, W - x));
    const auto th = static_cast<std::uint32_t>(std::min<std::uint64_t>(T, H - y));
    if (tw == 0 || th == 0) continue;
    wishes.push_back({page, scale, key, Tile{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), tw, th}});
  }
}

// A page whose text failed is left out until text_failed is cleared for it, as page_changed does.
bool needs_text(const RenderCache& cache, PageIndex page) {
  return !cache.page_text.contains(page) && !cache.text_failed.contains(page);
}

// Adds neighbours to the wishes, sorts them, drops tiles no longer worth their memory, and leaves
// the finished list in cache.planned. No request is sent here, but tiles are released from the
// cache.
void plan_renders(RenderCache& cache, const ViewFacts& facts,
                  std::span<const quarn_render::inspect::model::PageInfo> pages, PlanFrame frame) {
  std::vector<RenderWish> wishes = std::move(frame.wishes);
  const PageSet on_screen(frame.on_screen.begin(), frame.on_screen.end());

  // Neighbours, so that the next page is ready when it scrolls in.
  auto prefetch = [&](PageIndex p) {
    // A page with a recorded error isn't tried again just for being near.
    if (p >= facts.page_count || p >= pages.size() || cache.render_errors.contains(p)) return;
    if (facts.continuous &&
        std::any_of(wishes.begin(), wishes.end(), [p](const RenderWish& w) { return w.page == p; }))
      return;
    const auto& size = pages[p].size;
    wishes.push_back(page_wish(cache, p, size[0], size[1], frame.scale, frame.key, frame.max_side));
  };
  // With pages 4 and 5 shown two-up, 6 and 7 are added first, then 2 and 3.
  if (!facts.continuous) {
    if (!frame.shown_row.empty()) {
      const PageIndex margin = facts.two_up ? 2 : 1;
      const PageIndex first = frame.shown_row.front(), last = frame.shown_row.back();
      for (PageIndex i = 1; i <= margin; ++i)
        if (last + i > last) prefetch(last + i);
      for (PageIndex p = first >= margin ? first - margin : 0; p < first; ++p) prefetch(p);
    }
  } else if (!frame.on_screen.empty()) {
    const PageIndex window = facts.two_up ? 4 : 2;
    const auto [lo_it, hi_it] = std::minmax_element(frame.on_screen.begin(), frame.on_screen.end());
    const PageIndex lo = *lo_it, hi = *hi_it;
    // Only the side the view moves towards is fetched; a still view adds nothing. Going up from
    // page 10 with a window of 2 adds 9, then 8.
    if (facts.scroll_direction < 0) {
      const PageIndex end = lo >= window ? lo - window : 0;
      for (PageIndex p = lo; p > end;) prefetch(--p);
    } else if (facts.scroll_direction > 0) {
      for (PageIndex i = 1; i <= window && hi + i > hi; ++i) prefetch(hi + i);
    }
  }

  // Priority: on screen, ahead of the reading direction, near the current
  // page, whole pages before their tiles.
  auto rank = [&](const RenderWish& w) {
    const bool behind = facts.continuous && ((facts.scroll_direction > 0 && w.page < facts.current_page) ||
                                             (facts.scroll_direction < 0 && w.page > facts.current_page));
    const PageIndex distance = w.page > facts.current_page ? w.page - facts.current_page : facts.current_page - w.page;
    // Tuples compare from the left and false sorts before true. With page 5 current and on screen
    // and a downward scroll, page 7 comes before page 4.
    return std::make_tuple(!on_screen.contains(w.page), behind, distance, w.tile.has_value());
  };
  // A stable sort keeps the middle-first order that tile_wishes gave a page's tiles.
  std::stable_sort(wishes.begin(), wishes.end(),
                   [&](const RenderWish& a, const RenderWish& b) { return rank(a) < rank(b); });

  // Tiles: only near the current page, and older zoom levels only within
  // their own small budget, nearest zoom first.
  PageSet tile_wish_pages;
  for (const auto& w : wishes)
    if (w.tile) tile_wish_pages.insert(w.page);
  auto remove_tile = [&](const TileKey& key) {
    auto it = cache.tiles.find(key);
    if (it == cache.tiles.end()) return;
    cache.release(it->second.texture);
    cache.tiles.erase(it);
    cache.stale_tiles.erase(key);
  };
  // Collected first, since erasing inside the loop would invalidate its iterator.
  std::vector<TileKey> doomed;
  std::vector<std::pair<double, TileKey>> older;
  for (const auto& [key, tex] : cache.tiles) {
    const PageIndex distance = key.page > facts.current_page ? key.page - facts.current_page : facts.current_page - key.page;
    const bool keep = distance <= 2 &&
                      (key.key == frame.key || tile_wish_pages.contains(key.page) || on_screen.contains(key.page));
    if (!keep) {
      doomed.push_back(key);
    } else if (key.key != frame.key) {
      // The logarithm makes twice the zoom and half the zoom equally far, about 0.69 each.
      older.emplace_back(std::abs(std::log((static_cast<double>(key.key) / 65536.0) / frame.scale)), key);
    }
  }
  for (const auto& key : doomed) remove_tile(key);
  std::stable_sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  std::uint64_t kept_bytes = 0;
  bool full = false;
  for (const auto& [d, key] : older) {
    const std::uint64_t bytes = cache.tiles.at(key).bytes();
    // Once one tile doesn't fit, full stays set and all farther ones go too, even a small one that
    // would fit.
    if (!full && kept < kMaxOldTiles && kept_bytes + bytes <= kTileBudget) {
      ++kept;
      kept_bytes += bytes;
    } else {
      full = true;
      remove_tile(key);
    }
  }

  // A find query visits every page: a flag per page keeps that cheap.
  std::vector<PageIndex> text_pages;
  std::vector<bool> listed(facts.page_count, false);
  auto list = [&](PageIndex p) {
    if (p < listed.size()) {
      if (listed[p]) return;
      listed[p] = true;
    } else if (std::find(text_pages.begin(), text_pages.end(), p) != text_pages.end()) {
      return;
    }
    if (needs_text(cache, p)) text_pages.push_back(p);
  };
  if (!facts.panning)
    for (PageIndex p : frame.on_screen) list(p);
  if (facts.find_active)
    for (std::size_t i = 0; i < facts.page_count; ++i) {
      // The search starts at the current page and wraps round: page 8 of 10 gives 8, 9, 0 and so
      // on to 7.
      const PageIndex p = (facts.current_page + i) % facts.page_count;
      if (p >= facts.find_done.size() || !facts.find_done[p]) list(p);
    }
  // The list is rebuilt in the buffer of the last one.
  std::vector<RenderRequest> requests = std::move(cache.planned);
  requests.clear();
  requests.reserve(wishes.size() + text_pages.size());
  // The last argument is true for whole pages at another scale than the frame's, such as the
  // reduced rasters from page_wish.
  for (const auto& w : wishes)
    requests.push_back(make_request(w.page, w.key, w.tile, w.scale, false,
                                    !w.tile && (w.scale != frame.scale || w.key != frame.key)));

  // While the view moves, slow pages keep what they show.
  const bool moving = facts.settle_deadline > facts.input_time || facts.scrolling_until > facts.input_time;
  if (moving && !cache.slow_pages.empty()) {
    std::erase_if(requests, [&](const RenderRequest& r) {
      if (!cache.slow_pages.contains(r.page)) return false;
      const bool has_raster = cache.page_rasters.contains(r.page);
      // A tile is dropped if the page has anything to show, a whole page only if it is wanted at
      // the frame's key and already has a raster. First renders and reduced rasters still go
      // through.
      if (r.tile) return has_raster || has_tiles(cache, r.page);
      return key_of(r) == frame.key && has_raster;
    });
  }

  // Added after the filter above, so text requests for slow pages are kept.
  for (PageIndex p : text_pages) requests.push_back(make_request(p, kTextKey, std::nullopt, 1.0f, true, false));

  cache.planned = std::move(requests);
  cache.on_screen_set = on_screen;
}

}  // namespace quarn_desktop::canvas::cache
