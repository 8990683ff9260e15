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

// What the view keeps over a page until the page's fresh picture is there
// goes once it is: a moved or resized stamp's layers with the page's new
// raster, the comments drawn moments ago with any fresh picture.
std::vector<PageReceipt> settle_receipts(DocView& view) {
  std::vector<PageReceipt> receipts = std::exchange(view.cache.receipts, {});
  auto& drag = view.signature_drag;
  for (const PageReceipt& r : receipts) {
    if (r.raster && drag.keep && drag.layers && drag.key.active && drag.key.page == r.page) drag.keep = false;
    view.comments.page_rendered(r.page);
  }
  return receipts;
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

std::vector<PageReceipt> render_step(DocView& view, Pages pages, float pixels_per_point, weft_ui::tk::Context& ctx,
                                     quarn_render::raster::pool::RenderPool& pool) {
  render_step(view.cache, needs::view_facts(view), pages, pixels_per_point, ctx, pool, view.doc.debug());
  merge_arrivals(view);
  return settle_receipts(view);
}

std::vector<PageReceipt> receive(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool) {
  receive(view.cache, needs::view_facts(view), ctx, pool, view.doc.debug());
  merge_arrivals(view);
  return settle_receipts(view);
}

void drop_hidden(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool) {
  // The rendering of a comment being dragged is a texture of its own, and a
  // view not shown drags nothing.
  if (auto& layer = view.signature_drag.comment) {
    layer->release(ctx);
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
  // Every page is drawn again, so no recent drawing waits for its page.
  view.comments.recent.clear();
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
