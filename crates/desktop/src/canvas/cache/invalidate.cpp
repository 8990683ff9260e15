// Following changes of the document: what goes at once, what stays on screen
// marked out of date until its replacement arrives, and the thumbnails that
// panels ask for.

#include <algorithm>

#include "quarn_desktop/canvas/cache.hpp"

namespace quarn_desktop::canvas::cache {

// Rasters, thumbnails and print previews keep their textures and are only marked; grid thumbnails
// and tiles are given up.
void invalidate_content(RenderCache& cache) {
  for (auto& [page, tex] : cache.page_rasters) tex.key = kOutOfDate;
  for (const auto& [page, tex] : cache.thumbnails) cache.stale_thumbnails.insert(page);
  for (auto& [page, preview] : cache.print_previews) preview.tag = kOutOfDate;
  // Textures are handed to release before clear drops the entries that name them.
  for (const auto& [page, grid] : cache.grid_thumbnails) cache.release(grid.texture);
  cache.grid_thumbnails.clear();
  for (const auto& [key, tex] : cache.tiles) cache.release(tex.texture);
  cache.tiles.clear();
  cache.stale_tiles.clear();
  cache.pending_form_overlays.clear();
  cache.page_text.clear();
  cache.text_failed.clear();
  cache.text_arrivals.clear();
  cache.receipts.clear();
  cache.render_errors.clear();
  cache.slow_pages.clear();
  cache.render_wait_since.clear();
  cache.sent_queue.clear();
}

void page_changed(RenderCache& cache, PageIndex page, ScaleKey render_key) {
  if (auto it = cache.page_rasters.find(page); it != cache.page_rasters.end()) it->second.key = kOutOfDate;
  if (cache.thumbnails.contains(page)) cache.stale_thumbnails.insert(page);
  if (auto it = cache.print_previews.find(page); it != cache.print_previews.end()) it->second.tag = kOutOfDate;

  // The tiles of the shown zoom stay on screen out of date; other zoom
  // levels of the page go.
  ScaleKey generation = render_key;
  // A key of 0 names no zoom, so the largest key among the page's tiles, its finest zoom, is taken
  // as the shown one.
  if (generation == 0)
    for (const auto& [key, tex] : cache.tiles)
      if (key.page == page) generation = std::max(generation, key.key);
  // erase returns the next iterator, so only the branches that keep the tile step forward.
  for (auto it = cache.tiles.begin(); it != cache.tiles.end();) {
    if (it->first.page != page) {
      ++it;
    } else if (it->first.key != generation) {
      cache.release(it->second.texture);
      // A tile that leaves the cache must not stay listed as stale, or page_out_of_date would go
      // on reporting its page.
      cache.stale_tiles.erase(it->first);
      it = cache.tiles.erase(it);
    } else {
      cache.stale_tiles.insert(it->first);
      ++it;
    }
  }

  cache.slow_pages.erase(page);
  cache.page_text.erase(page);
  cache.text_failed.erase(page);
  std::erase(cache.text_arrivals, page);
  std::erase_if(cache.receipts, [page](const PageReceipt& r) { return r.page == page; });
  cache.render_errors.erase(page);
  // The whole queue record goes, not just this page's entries.
  cache.sent_queue.clear();
}

void document_changed(RenderCache& cache) {
  invalidate_content(cache);
  cache.restart_queue = true;
}

RenderCache document_replaced(RenderCache&& old) {
  RenderCache fresh;
  // These keep something to show while the new document renders; document_changed below marks them
  // out of date, so it has to run after the moves.
  fresh.page_rasters = std::move(old.page_rasters);
  fresh.thumbnails = std::move(old.thumbnails);
  // The old view's other textures go with it.
  fresh.released = std::move(old.released);
  fresh.retired = std::move(old.retired);
  // released has to be moved over before these loops, or the move would overwrite what they add.
  for (const auto& [key, tex] : old.tiles) fresh.release(tex.texture);
  for (const auto& [page, preview] : old.print_previews) fresh.release(preview.texture);
  for (const auto& [page, grid] : old.grid_thumbnails) fresh.release(grid.texture);
  old = RenderCache{};
  document_changed(fresh);
  fresh.reloaded = true;
  return fresh;
}

// An urgent wish for a page already listed raises it, and a later non-urgent one doesn't lower it.
// In a full list, an urgent page takes the place of a non-urgent one; with none to replace, it is
// dropped.
void need_thumbnail(RenderCache& cache, std::size_t page_count, PageIndex page, bool urgent) {
  if (page >= page_count) return;
  if (auto it = cache.thumbnail_demand.find(page); it != cache.thumbnail_demand.end()) {
    it->second = it->second || urgent;
    return;
  }
  if (cache.thumbnail_demand.size() < kMaxThumbnailDemand) {
    cache.thumbnail_demand.emplace(page, urgent);
    return;
  }
  if (!urgent) return;
  auto it = std::find_if(cache.thumbnail_demand.begin(), cache.thumbnail_demand.end(),
                         [](const auto& e) { return !e.second; });
  if (it == cache.thumbnail_demand.end()) return;
  cache.thumbnail_demand.erase(it);
  cache.thumbnail_demand.emplace(page, true);
}

}  // namespace quarn_desktop::canvas::cache
