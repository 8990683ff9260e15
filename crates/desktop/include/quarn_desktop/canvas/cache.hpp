#pragma once
// The render cache of one view: page rasters, tiles, thumbnails, page text,
// planned and sent requests, errors and the memory budget.
//
// Requests travel to the document's render pool as
// quarn_render::raster::RenderRequest, keyed and built as
// render_requests/render_requests.hpp says; the cache names them as its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_desktop/render_requests/render_requests.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/pixels.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/image.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_render::raster::pool {
class RenderPool;
}

namespace quarn_render::inspect {
struct DocInfo;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::canvas::cache {

using quarn_render::raster::RenderRequest;
using quarn_render::raster::Tile;
using weft_ui::tk::TextureId;
using render_requests::PageIndex;
using render_requests::ScaleKey;

using render_requests::kGreyBit;
using render_requests::kGridBit;
using render_requests::kKindBits;
using render_requests::kOutOfDate;
using render_requests::kPrintBit;
using render_requests::kTextKey;
using render_requests::kThumbnailBit;

inline constexpr std::uint64_t kMiB = 1024ull * 1024ull;
inline constexpr std::uint64_t kPageBudgetMin = 128 * kMiB;
inline constexpr std::uint64_t kPageBudgetMax = 384 * kMiB;
inline constexpr std::size_t kMaxAdmittedPages = 24;
inline constexpr std::uint64_t kTileBudget = 128 * kMiB;
inline constexpr std::size_t kMaxOldTiles = 64;
inline constexpr std::uint64_t kThumbnailBudget = 24 * kMiB;
inline constexpr std::size_t kMaxThumbnailDemand = 256;
inline constexpr std::uint32_t kSlowRenderMs = 500;

using render_requests::scale_key;
// The render scale in device pixels per point: pixels per point × zoom × 4/3.
float render_scale(float pixels_per_point, float zoom);

// Raster size of a page of w × h points at `scale`:
// max(1, ceil(side × scale − 0.01)) each, saturating at 2^32 − 1.
std::pair<std::uint32_t, std::uint32_t> raster_size(float w, float h, float scale);
// width × height × 4, saturating.
std::uint64_t texture_bytes(std::uint64_t width, std::uint64_t height);

using render_requests::interim;
using render_requests::key_of;
using render_requests::make_request;
using render_requests::same_request;
using render_requests::text_only;

// A cached raster: its texture, the key it was rendered at (kOutOfDate once
// out of date) and its size in pixels.
struct PageTex {
  TextureId texture = 0;
  ScaleKey key = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t bytes() const { return texture_bytes(width, height); }
};

struct TileKey {
  PageIndex page = 0;
  ScaleKey key = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const TileKey&) const = default;
};
struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const noexcept;
};

struct TileTex {
  TextureId texture = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t bytes() const { return texture_bytes(width, height); }
};

struct TaggedTex {
  std::uint64_t tag = 0;  // the print request's key; all ones when out of date
  TextureId texture = 0;
};
struct GridTex {
  std::uint32_t width = 0;  // raster width in pixels
  TextureId texture = 0;
  ScaleKey key = 0;  // of the request it came from
};

struct FormOverlay {
  std::string field;
  PageIndex page = 0;
  bool operator==(const FormOverlay&) const = default;
};
struct FormOverlayHash {
  std::size_t operator()(const FormOverlay& f) const noexcept;
};

using PageSet = std::unordered_set<PageIndex>;

// A page whose fresh picture arrived in a receive step, for what waits on
// it: a whole-page raster, or a tile that left none of the page's tiles
// stale. `up_to_date` is whether nothing of the page was out of date any
// more when such a picture arrived. One entry per page and step.
struct PageReceipt {
  PageIndex page = 0;
  bool raster = false;
  bool tiles = false;
  bool up_to_date = false;
  bool operator==(const PageReceipt&) const = default;
};

struct RenderCache {
  std::unordered_map<PageIndex, PageTex> page_rasters;
  std::unordered_map<PageIndex, PageTex> thumbnails;
  std::unordered_map<TileKey, TileTex, TileKeyHash> tiles;
  std::unordered_set<TileKey, TileKeyHash> stale_tiles;
  PageSet stale_thumbnails;
  std::unordered_map<PageIndex, TaggedTex> print_previews;
  // Whether the print previews were made in grey.
  bool print_previews_grey = false;
  std::unordered_map<PageIndex, GridTex> grid_thumbnails;
  std::unordered_map<PageIndex, bool> thumbnail_demand;  // page → urgent
  std::unordered_map<PageIndex, std::string> render_errors;
  std::unordered_map<PageIndex, double> render_wait_since;
  std::unordered_map<PageIndex, std::shared_ptr<const quarn_render::text::PageText>> page_text;
  PageSet text_failed;
  // Pages whose text was stored or failed since the view last looked: the
  // find merges them.
  std::vector<PageIndex> text_arrivals;
  // Pages whose fresh picture was stored since the view last looked: the
  // previews and drawings kept over them until then let go.
  std::vector<PageReceipt> receipts;
  PageSet slow_pages;
  PageSet on_screen_set;
  PageSet wanted_pages;
  std::vector<RenderRequest> planned;
  std::vector<RenderRequest> sent_queue;
  bool restart_queue = false;
  std::unordered_set<FormOverlay, FormOverlayHash> pending_form_overlays;
  // Set when the view was rebuilt for a reloaded file; the right rail
  // reads and clears it.
  bool reloaded = false;

  // Textures dropped from the maps. free_released frees them one render
  // step later, so a texture drawn in the frame that dropped it stays valid
  // until that frame has been painted.
  std::vector<TextureId> released;
  std::vector<TextureId> retired;
  void release(TextureId texture) {
    if (texture) released.push_back(texture);
  }
};

// What the cache reads of the rest of the view.
struct ViewFacts {
  PageIndex current_page = 0;
  std::size_t page_count = 0;
  bool continuous = true;
  bool two_up = false;       // two pages per row
  int scroll_direction = 0;  // +1 down, −1 up, 0 none
  double input_time = 0;     // the frame's input time, seconds
  double scrolling_until = 0;
  double settle_deadline = 0;
  bool panning = false;      // hand tool, or space held outside text fields
  bool find_active = false;  // a find state with a non-blank query
  // With find_active: pages whose hits are known for the query; their
  // texts are not asked for again.
  std::vector<bool> find_done;
  std::optional<PageIndex> selection_page;  // the page of the text selection
};

// One raster a drawn page wants.
struct RenderWish {
  PageIndex page = 0;
  float scale = 1;
  ScaleKey key = 0;
  std::optional<Tile> tile;
};

// The page's long side at `scale` exceeds min(largest texture side, 4096).
bool too_large(float w, float h, float scale, std::uint32_t max_side);
// The whole-page wish of a drawn page of w × h points: the full raster, or
// for a page too large for one texture a reduced one (long side at most
// 2048) — or the raster already cached when that is at least as sharp.
RenderWish page_wish(const RenderCache& cache, PageIndex page, float w, float h, float scale, ScaleKey key,
                     std::uint32_t max_side);

// The visible part of a page as fractions of the page, in view orientation.
struct VisibleFraction {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// Tile side for a full raster of w_px × h_px at `scale`.
std::uint32_t tile_side(std::uint32_t w_px, std::uint32_t h_px, float scale, std::uint32_t max_side);
// Appends the full-resolution tile wishes of the visible part, nearest to
// its centre first.
void tile_wishes(std::vector<RenderWish>& wishes, PageIndex page, float w, float h, float scale, ScaleKey key,
                 std::uint32_t max_side, VisibleFraction visible);

// The frame's planning input, collected by the page loop.
struct PlanFrame {
  std::vector<RenderWish> wishes;    // in drawing order
  std::vector<PageIndex> on_screen;  // pages meeting the visible rectangle
  std::vector<PageIndex> shown_row;  // page-by-page reading: the current row
  float scale = 1;                   // render scale of the frame
  ScaleKey key = 0;                  // its scale key
  std::uint32_t max_side = weft_ui::tk::TextureManager::kHeadlessMaxTextureSide;
};

bool needs_text(const RenderCache& cache, PageIndex page);

// Turns the frame's wishes into `planned` (priority order, neighbours
// prefetched, page text last), trims `tiles` and records `on_screen_set`.
void plan_renders(RenderCache& cache, const ViewFacts& facts, std::span<const quarn_render::inspect::model::PageInfo> pages,
                  PlanFrame frame);

// 8 × the largest on-screen raster (at least `largest`), within 128–384 MiB.
std::uint64_t on_screen_page_budget(const RenderCache& cache, std::uint64_t largest, bool skip, PageIndex page);

// Admits `planned` against the budgets, trims the cached textures, adds
// thumbnails and page text in their turn; empties `planned`.
std::vector<RenderRequest> prepare_render_queue(RenderCache& cache, const ViewFacts& facts,
                                                std::span<const quarn_render::inspect::model::PageInfo> pages,
                                                float pixels_per_point);

// Hands `queue` to the pool unless it equals `sent_queue`; true when sent.
bool send_queue(RenderCache& cache, quarn_render::raster::pool::RenderPool& pool, std::vector<RenderRequest> queue);

// The shell's render step for one shown view: a pending restart empties the
// pool's queue for one frame; otherwise prepare, send when changed, receive.
// Asks for a repaint after 30 ms while requests are outstanding.
using Clock = std::function<std::chrono::steady_clock::time_point()>;
void render_step(RenderCache& cache, const ViewFacts& facts,
                 std::span<const quarn_render::inspect::model::PageInfo> pages, float pixels_per_point,
                 weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool, std::string_view doc_label,
                 const Clock& clock = {});

// Frees the textures let go of before the previous call; those let go of
// since then wait for the next one.
void free_released(RenderCache& cache, weft_ui::tk::Context& ctx);

// A tab that is not shown keeps no render state: its textures are freed,
// demand and queues emptied, and the pool's work for it cancelled (finished
// results discarded unless the pool renders inline).
void drop_hidden(RenderCache& cache, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool);

// Takes finished renders (at most 8, 16 MiB of uploads, about 4 ms; one when
// the pool renders inline), drops results of older queues and stores the
// rest as textures labelled after `doc_label` within the budgets.
void receive(RenderCache& cache, const ViewFacts& facts, weft_ui::tk::Context& ctx,
             quarn_render::raster::pool::RenderPool& pool, std::string_view doc_label, const Clock& clock = {});

// One finished render: dropped unless `sent_queue` asked for it; a failure
// is recorded, text kept, pixels stored as a texture within the budgets.
// Returns the bytes uploaded.
std::uint64_t receive_result(RenderCache& cache, const ViewFacts& facts, weft_ui::tk::Context& ctx,
                             quarn_render::raster::RenderedPage result, std::string_view doc_label);

// A render's pixels as a toolkit image. Refused: a zero side, a side above
// the GPU's largest, or a buffer that is not width × height × 4 bytes.
std::expected<weft_ui::tk::ColorImage, std::string> texture_image(std::uint32_t width, std::uint32_t height,
                                                                  std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t max_side);
// The image in grey (luma of the un-premultiplied colour), alpha kept.
weft_ui::tk::ColorImage grayscale(weft_ui::tk::ColorImage image);

std::optional<TextureId> page_raster(const RenderCache& cache, PageIndex page);
std::vector<std::pair<PageIndex, std::string>> page_errors(const RenderCache& cache);
bool page_out_of_date(const RenderCache& cache, PageIndex page);

struct RasterMemory {
  std::size_t thumbnail_count = 0;
  std::size_t thumbnail_bytes = 0;
  std::size_t page_count = 0;
  std::size_t page_bytes = 0;
  std::size_t tile_count = 0;
  std::size_t tile_bytes = 0;
  std::size_t thumbnail_demand = 0;
  std::size_t pending_requests = 0;
  bool operator==(const RasterMemory&) const = default;
};
RasterMemory raster_memory(const RenderCache& cache);

// Every page changed: rasters, thumbnails and previews stay on screen out of
// date; tiles, grid thumbnails, texts, errors and the sent queue go.
void invalidate_content(RenderCache& cache);
// One page changed. `render_key` is the frame's scale key (0 before the
// first frame).
void page_changed(RenderCache& cache, PageIndex page, ScaleKey render_key);
// The document changed under the view: everything is out of date and the
// next render step restarts the pool's queue.
void document_changed(RenderCache& cache);
// The cache of a view rebuilt for a reloaded file: the old pictures stay on
// screen (out of date) until the new ones arrive; everything else is fresh.
RenderCache document_replaced(RenderCache&& old);
// A panel or dialog needs the page's thumbnail.
void need_thumbnail(RenderCache& cache, std::size_t page_count, PageIndex page, bool urgent);

// The same operations on a view: its cache, with what they read of the rest
// of the view. `pages` is the document's page geometry.
using Pages = std::span<const quarn_render::inspect::model::PageInfo>;
void plan_renders(DocView& view, Pages pages, PlanFrame frame);
std::uint64_t on_screen_page_budget(const DocView& view, std::uint64_t largest, bool skip, PageIndex page);
std::vector<RenderRequest> prepare_render_queue(DocView& view, Pages pages, float pixels_per_point);
// Both take in the view's finished renders and let go what the view kept
// over a page until its fresh picture came (a moved stamp's layers, the
// comments drawn moments ago); they answer the pages whose fresh picture
// arrived, for the tools' previews that wait for them.
std::vector<PageReceipt> render_step(DocView& view, Pages pages, float pixels_per_point, weft_ui::tk::Context& ctx,
                                     quarn_render::raster::pool::RenderPool& pool);
std::vector<PageReceipt> receive(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool);
void drop_hidden(DocView& view, weft_ui::tk::Context& ctx, quarn_render::raster::pool::RenderPool& pool);
std::optional<TextureId> page_raster(const DocView& view, PageIndex page);
std::vector<std::pair<PageIndex, std::string>> page_errors(const DocView& view);
bool page_out_of_date(const DocView& view, PageIndex page);
RasterMemory raster_memory(const DocView& view);
bool needs_text(const DocView& view, PageIndex page);
// Also removes the text selection and the find matches.
void invalidate_content(DocView& view);
// Also removes the text selection when it lies on the page.
void page_changed(DocView& view, PageIndex page);
// Also takes the summary's page list into the view.
void document_changed(DocView& view, const quarn_render::inspect::DocInfo& info);
// The file was reloaded from disk: the view is rebuilt for the same
// document from the new summary. How it is looked at (zoom, fit, layout,
// place, history, find, the area's size) and the old pictures stay; the
// rest, tool state and gestures included, starts anew.
void document_replaced(DocView& view, const quarn_render::inspect::DocInfo& info);
void need_thumbnail(DocView& view, PageIndex page, bool urgent);

}  // namespace quarn_desktop::canvas::cache
