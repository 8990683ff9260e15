// The render cache operations on a whole view: the cache itself plus what
// they read of the view's page, layout, motion and selection state.

#include "view_parts.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_render/inspect.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::canvas::cache {

namespace {

// Every page text stored or failed in this step goes to the open find.
void merge_arrivals(DocView& view) {
  std::vector<PageIndex> arrived = std::exchange(view.cache.text_arrivals, {});
  if (!view.find) return;
  for (PageIndex page : arrived) view.refresh_find_page(page);
}

}  // namespace

void plan_renders(DocView& view, Pages pages, PlanFrame frame) {
  plan_renders(view.cache, needs::view_facts(view), pages, std::move(frame));
}

std::uint64_t on_screen_page_budget(const DocView& view, std::uint64_t largest, bool skip, PageIndex page) {
  return on_screen_page_budget(view.cache, largest, skip, page);
}

std::vector<RenderRequest> prepare_render_queue(DocView& view, Pages pages, float pixels_per_point) {
  return prepare_render_queue(view.cache, needs::view_facts(view), pages, pixels_per_point);
}

void render_step(DocView& view, Pages pages, float pixels_per_point, weft_ui::tk::Context& ctx,
                 quarn_render::raster::pool::RenderPool& pool) {
  render_step(view.cache, needs::view_facts(view), pages, pixels_per_point, ctx, pool, view.doc.debug());
  merge_arrivals(view);
}

std::vector<PageIndex> receive(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool) {
  std::vector<std::pair<PageIndex, TextureId>> rasters;
  rasters.reserve(view.cache.page_rasters.size());
  for (const auto& [page, raster] : view.cache.page_rasters) rasters.emplace_back(page, raster.texture);
  // Drawings made moments ago stay painted until their page's fresh image
  // arrives: a new whole-page raster, or a new tile once none of the page's
  // tiles is stale.
  struct Before {
    PageIndex page;
    TextureId raster;
    std::vector<TextureId> tiles;
  };
  std::vector<Before> before;
  for (const auto& d : view.comments.recent) {
    Before b{d.page, TextureId{}, {}};
    if (auto it = view.cache.page_rasters.find(d.page); it != view.cache.page_rasters.end()) b.raster = it->second.texture;
    for (const auto& [key, tile] : view.cache.tiles)
      if (key.page == d.page) b.tiles.push_back(tile.texture);
    before.push_back(std::move(b));
  }
  receive(view.cache, needs::view_facts(view), ctx, pool, view.doc.debug());
  merge_arrivals(view);
  for (const Before& b : before) {
    bool fresh = false;
    if (auto it = view.cache.page_rasters.find(b.page); it != view.cache.page_rasters.end() && it->second.texture != b.raster)
      fresh = true;
    const bool stale_left = std::any_of(view.cache.stale_tiles.begin(), view.cache.stale_tiles.end(),
                                        [&](const TileKey& k) { return k.page == b.page; });
    if (!fresh && !stale_left)
      for (const auto& [key, tile] : view.cache.tiles)
        if (key.page == b.page && std::find(b.tiles.begin(), b.tiles.end(), tile.texture) == b.tiles.end()) fresh = true;
    if (fresh) view.comments.page_rendered(b.page);
  }
  std::vector<PageIndex> arrived;
  for (const auto& [page, raster] : view.cache.page_rasters) {
    if (raster.key == kOutOfDate) continue;
    const auto was = std::find_if(rasters.begin(), rasters.end(), [&](const auto& r) { return r.first == page; });
    if (was == rasters.end() || was->second != raster.texture) arrived.push_back(page);
  }
  std::sort(arrived.begin(), arrived.end());
  // A moved or resized stamp's layers were kept for the page's fresh image:
  // it has come.
  auto& drag = view.signature_drag;
  if (drag.keep && drag.layers && drag.key.active &&
      std::binary_search(arrived.begin(), arrived.end(), static_cast<PageIndex>(drag.key.page)))
    drag.keep = false;
  return arrived;
}

void drop_hidden(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool) {
  // The rendering of a comment being dragged is a texture of its own, and a
  // view not shown drags nothing.
  if (auto& layer = view.signature_drag.comment) {
    layer->layer.release(ctx);
    layer.reset();
  }
  signature_drag::drop_stamp_layers(ctx, view.signature_drag);
  view.signature_drag.key = {};
  // Where files dropped on its page list would go is of the frame it was
  // drawn in: a view shown again starts without it.
  view.thumbs_rect.reset();
  view.file_drop_gap.reset();
  drop_hidden(view.cache, ctx, pool);
}

std::optional<TextureId> page_raster(const DocView& view, PageIndex page) { return page_raster(view.cache, page); }

std::vector<std::pair<PageIndex, std::string>> page_errors(const DocView& view) { return page_errors(view.cache); }

bool page_out_of_date(const DocView& view, PageIndex page) { return page_out_of_date(view.cache, page); }

RasterMemory raster_memory(const DocView& view) { return raster_memory(view.cache); }

bool needs_text(const DocView& view, PageIndex page) { return needs_text(view.cache, page); }

void invalidate_content(DocView& view) {
  invalidate_content(view.cache);
  needs::drop_text_selection(view);
}

void page_changed(DocView& view, PageIndex page) {
  page_changed(view.cache, page, needs::render_key(view));
  needs::drop_text_selection_on(view, page);
  if (view.find) find::page_dropped(*view.find, page);
}

void document_changed(DocView& view, const quarn_render::inspect::DocInfo& info) {
  invalidate_content(view);
  view.cache.restart_queue = true;
  needs::apply_page_list(view, info);
}

void document_replaced(DocView& view, const quarn_render::inspect::DocInfo& info) {
  DocView old = std::move(view);
  DocView fresh = DocView::create(old.doc, info.pages, ViewDefaults{});
  // The tab keeps its label: it is the same document under the same name.
  fresh.name = std::move(old.name);
  fresh.zoom = old.zoom;
  fresh.fit = old.fit;
  fresh.rotation = old.rotation;
  fresh.layout = old.layout;
  fresh.continuous = old.continuous;
  fresh.page_gaps = old.page_gaps;
  fresh.organize = old.organize;
  fresh.grid_zoom = old.grid_zoom;
  fresh.thumbnail_zoom = old.thumbnail_zoom;
  fresh.highlight_fields = old.highlight_fields;
  fresh.hide_notices = old.hide_notices;
  fresh.close_requested = old.close_requested;
  fresh.cover = old.cover;
  fresh.snapshot_of = std::move(old.snapshot_of);
  // A view already shown keeps its scroll place rather than starting at the top.
  fresh.laid_out = old.laid_out;
  fresh.current_page = old.current_page;
  fresh.back_history = std::move(old.back_history);
  fresh.forward_history = std::move(old.forward_history);
  fresh.find = std::move(old.find);
  fresh.scroll.edge_page = old.scroll.edge_page;
  fresh.scroll.at_top = old.scroll.at_top;
  fresh.scroll.at_bottom = old.scroll.at_bottom;
  fresh.scroll.at_left = old.scroll.at_left;
  fresh.scroll.at_right = old.scroll.at_right;
  fresh.viewport = old.viewport;
  fresh.last_area_size = old.last_area_size;
  // The old pictures stay on screen, out of date, until the new ones come;
  // the cache's other textures are released.
  fresh.cache = document_replaced(std::move(old.cache));
  document_changed(fresh, info);
  std::optional<std::string_view> label;
  if (fresh.current_page < info.pages.size()) label = std::string_view(info.pages[fresh.current_page].label);
  fresh.page_input = fresh.current_page_label(label);
  fresh.cache.reloaded = true;
  // A gesture the toolkit holds for the view (an added item's drag) names
  // the old version: it ends without being applied.
  fresh.cancel_pointer_gestures();
  view = std::move(fresh);
}

void need_thumbnail(DocView& view, PageIndex page, bool urgent) {
  need_thumbnail(view.cache, needs::view_facts(view).page_count, page, urgent);
}

}  // namespace quarn_desktop::canvas::cache
