/*
 * Follows page pictures from wish to texture. plan_renders turns a frame's wishes into
 * cache.planned, prepare_render_queue trims these to the budgets, send_queue hands the queue to a
 * RenderPool and records it in sent_queue, and receive stores the results that match that record.
 * Invalidation marks pictures as out of date but mostly leaves them on show until a replacement
 * arrives. Textures that fall out are collected in cache.released and freed later. The tests take
 * these steps singly first, then together through render_step with real PDF bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_desktop::canvas::cache;
using quarn_render::inspect::model::PageInfo;
using quarn_render::raster::RenderedPage;
using quarn_render::raster::pool::RenderPool;

namespace {

std::vector<PageInfo> pages_of(std::size_t n, float w = 100, float h = 100) {
  std::vector<PageInfo> out(n);
  for (auto& p : out) p.size = {w, h};
  return out;
}

// Keeps the queue order and leaves out text jobs. A page asked for in tiles appears once for each
// tile.
std::vector<std::size_t> raster_pages(const std::vector<RenderRequest>& requests) {
  std::vector<std::size_t> out;
  for (const auto& r : requests)
    if (!text_only(r)) out.push_back(r.page);
  return out;
}

std::vector<std::size_t> text_pages(const std::vector<RenderRequest>& requests) {
  std::vector<std::size_t> out;
  for (const auto& r : requests)
    if (text_only(r)) out.push_back(r.page);
  return out;
}

// The pixel buffer is made for w × h, so a result is consistent until a test changes its width
// afterwards.
RenderedPage result_for(const RenderRequest& request, std::uint32_t w, std::uint32_t h) {
  RenderedPage r;
  r.request = request;
  r.width = w;
  r.height = h;
  r.pixels = quarn_render::pixels::Pixels(w, h);
  return r;
}

// A whole-page raster: no tile and both flags false. In this file text requests set the first flag
// and thumbnails the second.
RenderRequest page_request(std::size_t page, float scale = 1) {
  return make_request(page, scale_key(scale), std::nullopt, scale, false, false);
}

// Keys hold the scale in fixed point, scale × 65536, so scale 2 has the key 131072.
constexpr ScaleKey kKey1 = 65536;  // scale 1

}  // namespace

// --- planning ---------------------------------------------------------------

struct PrefetchCase {
  const char* name;
  bool continuous;
  bool two_up;
  int direction;
  std::size_t current;
  std::vector<std::size_t> on_screen;
  std::vector<std::size_t> errors;
  std::vector<std::size_t> expected;  // raster requests in queue order
};

class PlanPrefetch : public ::testing::TestWithParam<PrefetchCase> {};

// Feeds one frame through plan_renders and compares the order of the raster jobs: the drawn pages
// come first, then the neighbours that are fetched ahead.
TEST_P(PlanPrefetch, OrdersDrawnPagesThenNeighbours) {
  const auto& c = GetParam();
  RenderCache cache;
  // Errors have to be in the cache before planning, because a page that failed isn't fetched
  // ahead.
  for (auto p : c.errors) cache.render_errors[p] = "broken";
  const auto pages = pages_of(10);
  ViewFacts facts{.current_page = c.current, .page_count = 10, .continuous = c.continuous, .two_up = c.two_up,
                  .scroll_direction = c.direction};
  PlanFrame frame;
  for (auto p : c.on_screen) frame.wishes.push_back(page_wish(cache, p, 100, 100, 1, kKey1, 8192));
  frame.on_screen = c.on_screen;
  // The shown row belongs to paged layouts; a continuous view goes by its scroll direction
  // instead.
  if (!c.continuous) frame.shown_row = c.on_screen;
  plan_renders(cache, facts, pages, std::move(frame));
  EXPECT_EQ(raster_pages(cache.planned), c.expected);
  // Text is asked for the pages on screen, not for the neighbours fetched ahead.
  EXPECT_EQ(text_pages(cache.planned), c.on_screen);
  EXPECT_EQ(cache.on_screen_set, PageSet(c.on_screen.begin(), c.on_screen.end()));
}

// In a paged view the neighbours alternate outwards: around the row 4, 5 come 3, 6, 2, 7. A
// scrolling view looks only in its direction, two pages ahead or four when pages stand in pairs,
// and fetches nothing while still. A failed page isn't replaced by one farther on: from page 3,
// with 4 broken, just 5 is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanPrefetch,
    ::testing::Values(PrefetchCase{"TwoUpRow", false, true, 0, 4, {4, 5}, {}, {4, 5, 3, 6, 2, 7}},
                      PrefetchCase{"SingleRow", false, false, 0, 0, {0}, {}, {0, 1}},
                      PrefetchCase{"ScrollingUp", true, false, -1, 1, {1, 2}, {}, {1, 2, 0}},
                      PrefetchCase{"ScrollingDownBehind", true, false, 1, 5, {4, 5}, {}, {5, 4, 6, 7}},
                      PrefetchCase{"TwoUpWindow", true, true, 1, 2, {2, 3}, {}, {2, 3, 4, 5, 6, 7}},
                      PrefetchCase{"Still", true, false, 0, 3, {3, 4}, {}, {3, 4}},
                      PrefetchCase{"ErrorPageSkipped", true, false, 1, 3, {3}, {4}, {3, 5}},
                      PrefetchCase{"EndOfDocument", true, false, 1, 9, {9}, {}, {9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanRenders, PageAtTheLimitIsWholeOnePixelMoreIsTiled) {
  RenderCache cache;
  // 1024 × 4 is exactly 4096 pixels, the largest side drawn whole. At 4.001 it is 4097.02, which
  // rounds up to 4098 and has to be tiled.
  EXPECT_FALSE(too_large(1024, 512, 4.0f, 8192));
  EXPECT_TRUE(too_large(1024, 512, 4.001f, 8192));
  EXPECT_TRUE(too_large(1024, 512, 2.01f, 2048));  // a GPU limit below 4096

  // A page too large for its zoom still gets a whole raster, here at scale 2 and so 2048 pixels
  // wide; the tiles bring the full sharpness.
  const auto reduced = page_wish(cache, 0, 1024, 1024, 4.001f, scale_key(4.001f), 8192);
  EXPECT_FLOAT_EQ(reduced.scale, 2.0f);
  EXPECT_EQ(reduced.key, 131072u);

  // Full raster 4098 px wide, tile side 1025: the last column is 1023 wide.
  std::vector<RenderWish> tiles;
  // The empty last argument sets no visible part, so the whole page is cut up: 4 × 4 = 16 tiles.
  tile_wishes(tiles, 0, 1024, 1024, 4.001f, scale_key(4.001f), 8192, {});
  ASSERT_EQ(tiles.size(), 16u);
  std::uint32_t right_edge = 0;
  for (const auto& t : tiles) {
    ASSERT_TRUE(t.tile);
    EXPECT_LE(t.tile->x + t.tile->width, 4098u);
    // Columns begin at 0, 1025, 2050 and 3075, so x 3075 picks out the last one, which takes what
    // remains of the 4098 pixels.
    if (t.tile->x == 3075) right_edge = t.tile->width;
  }
  EXPECT_EQ(right_edge, 1023u);
}

TEST(PlanRenders, VisibleRangeOnACellBoundaryMakesNoEmptyCell) {
  std::vector<RenderWish> tiles;
  // 8192 px square, tile side 2048; the visible part ends at x 4096, y 2048.
  tile_wishes(tiles, 2, 8192, 8192, 1.0f, kKey1, 8192, {0, 0, 0.5f, 0.25f});
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(*tiles[0].tile, (Tile{0, 0, 2048, 2048}));
  EXPECT_EQ(*tiles[1].tile, (Tile{2048, 0, 2048, 2048}));
}

TEST(PlanRenders, TilesCoverTheRasterExactlyOnce) {
  struct Case {
    float w, h, scale;
    std::uint32_t max_side;
  };
  // The cases mix square, tall and flat rasters with different limits. 3000 × 200 at scale 2, for
  // example, is 6000 × 400 pixels under a limit of 1000.
  for (const Case c : {Case{10000, 10000, 1.0f, 8192}, Case{595, 842, 7.5f, 16384}, Case{3000, 200, 2.0f, 1000},
                       Case{20000, 500, 0.4f, 2048}}) {
    std::vector<RenderWish> tiles;
    tile_wishes(tiles, 0, c.w, c.h, c.scale, scale_key(c.scale), c.max_side, {});
    const auto [W, H] = raster_size(c.w, c.h, c.scale);
    std::uint64_t area = 0;
    for (const auto& t : tiles) {
      ASSERT_LE(t.tile->x + t.tile->width, W);
      ASSERT_LE(t.tile->y + t.tile->height, H);
      // A tile side is bounded twice: by the limit passed in and by 4096, even where the limit is
      // 16384.
      ASSERT_LE(std::max(t.tile->width, t.tile->height), std::min(c.max_side, 4096u));
      area += std::uint64_t{t.tile->width} * t.tile->height;
    }
    // In bounds and adding up to the raster: no gap and no overlap on a grid.
    EXPECT_EQ(area, std::uint64_t{W} * H) << c.w << " × " << c.h << " at " << c.scale;
  }
}

TEST(PlanRenders, TileRendersStitchToTheWholePage) {
  quarn_testkit::PdfBuilder b;
  // Both rectangles and the diagonal line run across the tile borders at 256 pixels, so an offset
  // of one pixel in a tile would show.
  b.add_page("1 0 0 rg 10 10 300 200 re f 0 0 1 rg 250 150 300 400 re f 0 0.5 0 RG 8 w 20 580 m 580 20 l S", 600,
             600);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  std::vector<RenderWish> wishes;
  tile_wishes(wishes, 0, 600, 600, 1.0f, kKey1, 256, {});
  ASSERT_EQ(wishes.size(), 9u);  // 256-pixel tiles over 600 pixels: 3 × 3
  // The whole page and its tiles go into one queue and are drawn by the same pool, so the two
  // pictures differ in nothing but the cutting.
  std::vector<RenderRequest> queue{page_request(0)};
  for (const auto& w : wishes) queue.push_back(make_request(0, w.key, w.tile, w.scale, false, false));
  pool.set_queue(queue);
  std::optional<RenderedPage> whole;
  std::vector<RenderedPage> parts;
  while (auto r = pool.try_recv()) (r->request.tile ? parts.push_back(std::move(*r)) : void(whole = std::move(*r)));
  ASSERT_TRUE(whole);
  ASSERT_EQ(parts.size(), 9u);
  ASSERT_EQ(whole->width, 600u);
  const auto full = whole->pixels.bytes();
  // Edge pixels of the anti-aliased diagonal may round differently per
  // tile; the pictures agree everywhere else.
  std::uint64_t off = 0, sum = 0;
  for (const auto& part : parts) {
    // The tile's place comes from the request carried back with the result, so the order in which
    // the parts arrive doesn't matter.
    const Tile t = *part.request.tile;
    ASSERT_EQ(part.width, t.width);
    ASSERT_EQ(part.height, t.height);
    const auto px = part.pixels.bytes();
    for (std::uint32_t y = 0; y < t.height; ++y)
      for (std::uint32_t x = 0; x < t.width * 4; ++x)
      {
        // x counts bytes, four to a pixel, while t.x and t.y count pixels. For a tile at x 256, y
        // 0 the first byte is compared with byte 1024 of the whole picture.
        const int d = std::abs(int(px[(y * t.width) * 4 + x]) - int(full[((t.y + y) * 600 + t.x) * 4 + x]));
        sum += d;
        // Differences of 1 or 2 are taken as rounding and don't count as off, though they still go
        // into the sum.
        off += d > 2;
      }
  }
  EXPECT_LE(off, 600u * 4) << off;  // under 0.2 % of the channel values
  // The picture has 600 × 600 × 4 = 1,440,000 channel values, so the sum of all differences may
  // reach 72,000. This catches a slight shift in many values that the count above lets through.
  EXPECT_LE(double(sum) / (600.0 * 600 * 4), 0.05);
}

TEST(PlanRenders, SharpEnoughRasterOfALargePageIsKeptAndMarkedInterim) {
  RenderCache cache;
  // The raster has to be in the cache before page_wish is called, which is given the cache as
  // well. Its 3072 pixels are sharper than the 2048 of the reduced whole page.
  cache.page_rasters[0] = PageTex{7, scale_key(3.0), 3072, 3072};
  const auto pages = pages_of(1, 1024, 1024);
  PlanFrame frame;
  frame.scale = 4.001f;
  frame.key = scale_key(4.001f);
  frame.wishes.push_back(page_wish(cache, 0, 1024, 1024, frame.scale, frame.key, 8192));
  frame.on_screen = {0};
  // While panning no text is planned, which leaves the raster as the one request.
  plan_renders(cache, ViewFacts{.page_count = 1, .panning = true}, pages, std::move(frame));
  ASSERT_EQ(cache.planned.size(), 1u);
  // The plan names the key the cache already holds. prepare_render_queue counts such a page as
  // wanted without drawing it again, so the sharper picture stays.
  EXPECT_EQ(key_of(cache.planned[0]), scale_key(3.0));
  EXPECT_FLOAT_EQ(cache.planned[0].scale, 3.0f);
  EXPECT_TRUE(interim(cache.planned[0]));
}

TEST(PlanRenders, TilesAreTrimmedByDistanceAndOlderZoomBudget) {
  RenderCache cache;
  const ScaleKey now = scale_key(2.0), near = scale_key(1.9), far = scale_key(1.0);
  cache.tiles[{3, now, 0, 0}] = TileTex{1, 256, 256};  // three pages away: goes
  cache.tiles[{1, now, 0, 0}] = TileTex{2, 256, 256};  // current key: stays
  cache.tiles[{1, near, 0, 0}] = TileTex{3, 256, 256};  // page on screen: older, stays
  cache.tiles[{2, far, 0, 0}] = TileTex{4, 256, 256};   // off screen, no tile wish: goes
  PlanFrame frame{.on_screen = {0, 1}, .scale = 2.0f, .key = now};
  plan_renders(cache, ViewFacts{.page_count = 5, .panning = true}, pages_of(5), std::move(frame));
  EXPECT_EQ(cache.tiles.size(), 2u);
  EXPECT_TRUE(cache.tiles.contains({1, now, 0, 0}));
  EXPECT_TRUE(cache.tiles.contains({1, near, 0, 0}));
  // The textures of the two dropped tiles are handed over for freeing; removing the map entries
  // alone would leave them allocated.
  EXPECT_EQ(cache.released.size(), 2u);

  // 70 older tiles on screen: the 64 nearest zooms stay.
  RenderCache many;
  // The keys run from now + 1 to now + 70. The 64 nearest end at now + 64, so the tile at now + 70
  // is among the six that go.
  for (std::uint32_t i = 0; i < 70; ++i) many.tiles[{0, now + 1 + i, 0, 0}] = TileTex{10 + i, 64, 64};
  plan_renders(many, ViewFacts{.page_count = 1, .panning = true}, pages_of(1),
               PlanFrame{.on_screen = {0}, .scale = 2.0f, .key = now});
  EXPECT_EQ(many.tiles.size(), 64u);
  EXPECT_TRUE(many.tiles.contains({0, now + 1, 0, 0}));
  EXPECT_FALSE(many.tiles.contains({0, now + 70, 0, 0}));
}

TEST(PlanRenders, SlowPagesKeepWhatTheyShowWhileMoving) {
  RenderCache cache;
  cache.slow_pages = {0};
  cache.page_rasters[0] = PageTex{1, scale_key(1.5), 150, 150};
  cache.page_rasters[1] = PageTex{2, scale_key(1.5), 150, 150};
  // Input at 10 lies before scrolling_until at 10.2, so the view counts as moving. panning stays
  // true in both rounds, which leaves the time to decide.
  ViewFacts facts{.page_count = 2, .input_time = 10, .scrolling_until = 10.2, .panning = true};
  PlanFrame frame{.on_screen = {0, 1}, .scale = 2.0f, .key = scale_key(2.0)};
  for (std::size_t p : {0, 1}) frame.wishes.push_back(page_wish(cache, p, 100, 100, 2.0f, frame.key, 8192));
  // The frame is passed as a copy because the second round plans the same wishes again.
  plan_renders(cache, facts, pages_of(2), frame);
  // Both pages hold a raster of the wrong scale, but the slow page 0 keeps its own for now and
  // only page 1 is drawn anew.
  EXPECT_EQ(raster_pages(cache.planned), (std::vector<std::size_t>{1}));
  facts.input_time = 11;  // settled
  plan_renders(cache, facts, pages_of(2), frame);
  EXPECT_EQ(raster_pages(cache.planned), (std::vector<std::size_t>{0, 1}));
}

TEST(PlanRenders, FindAsksTextOfEveryPageFromTheCurrentOne) {
  RenderCache cache;
  cache.page_text[2] = std::make_shared<quarn_render::text::PageText>();
  cache.text_failed = {4};
  ViewFacts facts{.current_page = 3, .page_count = 6, .find_active = true};
  plan_renders(cache, facts, pages_of(6), PlanFrame{.on_screen = {3}});
  // The search starts at the current page and wraps round at the end: 3, 4, 5, 0, 1, 2. Page 4
  // falls out because its text failed, page 2 because its text is there.
  EXPECT_EQ(text_pages(cache.planned), (std::vector<std::size_t>{3, 5, 0, 1}));
  for (const auto& r : cache.planned) {
    EXPECT_EQ(key_of(r), kTextKey);
    EXPECT_EQ(r.scale, 1.0f);
  }
}

// A page whose hits the find already has is not asked for again (its text
// may have been let go to keep memory bounded); on-screen pages still are.
TEST(PlanRenders, FindSkipsPagesItHasSearched) {
  RenderCache cache;
  ViewFacts facts{.current_page = 0, .page_count = 5, .find_active = true};
  // One flag for each page in page order. Page 0 is done but on screen, so it is asked for along
  // with the unsearched pages 2 and 4.
  facts.find_done = {true, true, false, true, false};
  plan_renders(cache, facts, pages_of(5), PlanFrame{.on_screen = {0}});
  EXPECT_EQ(text_pages(cache.planned), (std::vector<std::size_t>{0, 2, 4}));
}

// --- budget and queue -------------------------------------------------------

TEST(RenderQueue, PageBudgetFollowsTheLargestVisibleRaster) {
  RenderCache cache;
  EXPECT_EQ(on_screen_page_budget(cache, 100 * 100 * 4, false, 0), kPageBudgetMin);
  // The budget is eight times the largest visible raster, held between a minimum and a maximum: 8
  // × 20 MiB = 160 MiB, while 8 × 60 MiB = 480 MiB hits the upper bound.
  EXPECT_EQ(on_screen_page_budget(cache, 20 * kMiB, false, 0), 160 * kMiB);
  EXPECT_EQ(on_screen_page_budget(cache, 60 * kMiB, false, 0), kPageBudgetMax);
  // The largest 64-bit number must end at the maximum too; a multiplication that wrapped round
  // would give a wrong budget.
  EXPECT_EQ(on_screen_page_budget(cache, ~0ull, false, 0), kPageBudgetMax);
  cache.page_rasters[3] = PageTex{1, kKey1, 2560, 3072};  // 30 MiB
  cache.on_screen_set = {3};
  // The raster already on screen counts even when no new bytes come in: 8 × 30 MiB = 240 MiB.
  EXPECT_EQ(on_screen_page_budget(cache, 0, false, 0), 240 * kMiB);
  // With the third argument true, the raster of page 3 is left out of the count, nothing else is
  // visible, and the budget falls to its minimum.
  EXPECT_EQ(on_screen_page_budget(cache, 0, true, 3), kPageBudgetMin);
}

TEST(RenderQueue, AdmitsAtMost24OffScreenPagesOnceEach) {
  RenderCache cache;
  cache.page_rasters[1] = PageTex{5, kKey1, 100, 100};  // already there at this key
  for (std::size_t p = 0; p < 30; ++p) cache.planned.push_back(page_request(p));
  cache.planned.push_back(page_request(2));  // a second wish for page 2
  cache.planned.push_back(page_request(40));  // no such page
  const auto queue = prepare_render_queue(cache, ViewFacts{.page_count = 35}, pages_of(35), 1);
  // Pages 0 to 23 fill the 24 places. Page 1 takes one of them but needs no drawing, so the queue
  // holds 23 requests while wanted_pages has 24 entries.
  std::vector<std::size_t> expected{0};
  for (std::size_t p = 2; p < 24; ++p) expected.push_back(p);
  EXPECT_EQ(raster_pages(queue), expected);
  EXPECT_EQ(cache.wanted_pages.size(), 24u);
  EXPECT_TRUE(cache.wanted_pages.contains(1));
  EXPECT_TRUE(cache.page_rasters.contains(1));
  // The plan is used up by the call, so a second call without new planning has no pages to queue.
  EXPECT_TRUE(cache.planned.empty());
}

TEST(RenderQueue, OlderRastersBeyondTheBudgetAreReleased) {
  RenderCache cache;
  // A small page on screen: the budget is 128 MiB, and of the cached 48 MiB
  // rasters the two nearest fit.
  auto pages = pages_of(5, 4096, 3072);
  pages[0].size = {100, 100};
  // Each raster takes 4096 × 3072 × 4 bytes = 48 MiB. Two make 96 MiB and fit into 128; a third
  // would make 144.
  for (std::size_t p = 1; p < 5; ++p) cache.page_rasters[p] = PageTex{10 + p, kKey1, 4096, 3072};
  cache.on_screen_set = {0};
  cache.planned.push_back(page_request(0));
  prepare_render_queue(cache, ViewFacts{.current_page = 0, .page_count = 5}, pages, 1);
  // Distance from the current page 0 decides, so pages 1 and 2 stay while 3 and 4 give up their
  // textures.
  EXPECT_EQ(cache.page_rasters.size(), 2u);
  EXPECT_TRUE(cache.page_rasters.contains(1));
  EXPECT_TRUE(cache.page_rasters.contains(2));
  EXPECT_EQ(cache.released.size(), 2u);
  EXPECT_EQ(cache.wanted_pages, PageSet{0});
}

TEST(RenderQueue, ThumbnailsAndTextWaitForVisiblePages) {
  RenderCache cache;
  cache.on_screen_set = {0};
  cache.thumbnails[5] = PageTex{3, kThumbnailBit, 10, 10};
  // Page 3 asks for a thumbnail without urgency. Page 5 has one that nobody asks for any more,
  // which the second round uses.
  cache.thumbnail_demand[3] = false;
  cache.planned = {page_request(0), make_request(0, kTextKey, std::nullopt, 1, true, false)};
  auto queue = prepare_render_queue(cache, ViewFacts{.page_count = 6}, pages_of(6), 1);
  EXPECT_EQ(queue.size(), 1u);
  // As long as a visible page waits for its raster, thumbnails aren't trimmed either.
  EXPECT_TRUE(cache.thumbnails.contains(5));

  // Once page 0 has its raster, the thumbnail and the text follow.
  cache.page_rasters[0] = PageTex{4, kKey1, 100, 100};
  // The first call emptied the plan, so it has to be filled again. The demand for page 3 is still
  // there, because a thumbnail that was held back isn't forgotten.
  cache.planned = {page_request(0), make_request(0, kTextKey, std::nullopt, 1, true, false)};
  queue = prepare_render_queue(cache, ViewFacts{.page_count = 6}, pages_of(6), 1);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].page, 3u);
  EXPECT_TRUE(key_of(queue[0]) & kThumbnailBit);
  EXPECT_TRUE(interim(queue[0]));
  EXPECT_TRUE(text_only(queue[1]));
  EXPECT_FALSE(cache.thumbnails.contains(5));  // no longer demanded
}

TEST(RenderQueue, ThumbnailScaleShrinksWithDemand) {
  const auto a4 = pages_of(300, 595, 842);
  // A thumbnail fits into 240 × 320 pixels. For this page the height decides: 320 ÷ 842 is about
  // 0.380, below 240 ÷ 595, about 0.403.
  const float fit = std::min(240.0f / 595, 320.0f / 842);
  RenderCache one;
  one.thumbnail_demand[0] = true;
  auto queue = prepare_render_queue(one, ViewFacts{.page_count = 300}, a4, 1);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_FLOAT_EQ(queue[0].scale, fit);
  // The key carries the bits of the scale beside the thumbnail bit, so a thumbnail drawn at
  // another scale has another key.
  EXPECT_EQ(key_of(queue[0]), kThumbnailBit | std::bit_cast<std::uint32_t>(queue[0].scale));

  RenderCache many;  // 300 demands: 48 KiB each, factor 0.98 × sqrt(49152 ÷ 307200)
  for (std::size_t p = 0; p < 300; ++p) many.thumbnail_demand[p] = p == 299;
  queue = prepare_render_queue(many, ViewFacts{.page_count = 300}, a4, 1);
  ASSERT_EQ(queue.size(), 300u);
  EXPECT_EQ(queue[0].page, 299u);  // urgent first
  EXPECT_EQ(queue[1].page, 0u);
  // 49152 ÷ 307200 is 0.16, its root 0.4, and 0.98 × 0.4 = 0.392. More demand thus makes every
  // thumbnail smaller instead of leaving some out.
  EXPECT_NEAR(queue[0].scale, fit * 0.392f, 1e-5);
}

TEST(RenderQueue, PageTextsKeepProtectedPlus24Nearest) {
  RenderCache cache;
  for (std::size_t p = 0; p < 30; ++p) cache.page_text[p] = std::make_shared<quarn_render::text::PageText>();
  cache.on_screen_set = {29};
  prepare_render_queue(cache, ViewFacts{.current_page = 0, .page_count = 30}, pages_of(30), 1);
  // Page 29 is kept for being on screen and doesn't use up one of the 24 places, which go to pages
  // 0 to 23.
  EXPECT_EQ(cache.page_text.size(), 25u);
  EXPECT_TRUE(cache.page_text.contains(29));
  EXPECT_TRUE(cache.page_text.contains(23));
  EXPECT_FALSE(cache.page_text.contains(24));

  RenderCache finding;  // a find query keeps every text
  for (std::size_t p = 0; p < 30; ++p) finding.page_text[p] = std::make_shared<quarn_render::text::PageText>();
  prepare_render_queue(finding, ViewFacts{.page_count = 30, .find_active = true}, pages_of(30), 1);
  EXPECT_EQ(finding.page_text.size(), 30u);

  // Pages the find has searched keep their texts too.
  ViewFacts searched{.current_page = 0, .page_count = 30, .find_active = true};
  searched.find_done.assign(30, true);
  // Only the last page is still unsearched; the other 29 texts have to survive although their hits
  // are known.
  searched.find_done[29] = false;
  prepare_render_queue(finding, searched, pages_of(30), 1);
  EXPECT_EQ(finding.page_text.size(), 30u);

  // Once the find is closed the store is trimmed again.
  prepare_render_queue(finding, ViewFacts{.current_page = 0, .page_count = 30}, pages_of(30), 1);
  // Nothing is on screen in this cache, so no text is protected and just the 24 nearest remain.
  EXPECT_EQ(finding.page_text.size(), 24u);
  EXPECT_TRUE(finding.page_text.contains(23));
  EXPECT_FALSE(finding.page_text.contains(24));
}

// --- results ----------------------------------------------------------------

TEST(RenderResults, StoresCurrentResultsAndDropsOthers) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const auto wanted = page_request(0, 2);
  // A result is accepted only if its request is in sent_queue, so a test that calls receive_result
  // directly has to fill it first.
  cache.sent_queue = {wanted};
  // Same page at another scale: an older queue's job.
  EXPECT_EQ(receive_result(cache, {}, ctx, result_for(page_request(0, 1), 100, 100), "doc"), 0u);
  EXPECT_TRUE(cache.page_rasters.empty());

  auto slow = result_for(wanted, 200, 100);
  // A long drawing time puts the page into slow_pages, which plan_renders consults while the view
  // is moving.
  slow.elapsed_ms = 500;
  // Returns the bytes taken in: 200 × 100 pixels at 4 bytes make 80,000. A dropped result returns
  // 0.
  EXPECT_EQ(receive_result(cache, {}, ctx, std::move(slow), "doc"), 200u * 100 * 4);
  ASSERT_TRUE(page_raster(cache, 0));
  EXPECT_EQ(ctx.texture_label(*page_raster(cache, 0)), "page-doc-0");
  ASSERT_NE(ctx.texture_pixels(*page_raster(cache, 0)), nullptr);
  EXPECT_EQ(ctx.texture_pixels(*page_raster(cache, 0))->width, 200u);
  EXPECT_TRUE(cache.slow_pages.contains(0));
  EXPECT_EQ(raster_memory(cache), (RasterMemory{0, 0, 1, 80000, 0, 0, 0, 1}));
}

TEST(RenderResults, FailuresAreRecorded) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const auto text = make_request(0, kTextKey, std::nullopt, 1, true, false);
  // The queue lists page 4 before page 1 and the failures arrive in that order; page_errors gives
  // them back sorted by page.
  cache.sent_queue = {page_request(4), page_request(1), text};
  RenderedPage failed;
  failed.request = page_request(4);
  failed.error = "the page could not be drawn";
  receive_result(cache, {}, ctx, std::move(failed), "doc");
  // The object was moved from, so it is built anew before it is filled for the second failure.
  failed = RenderedPage{};
  failed.request = page_request(1);
  failed.error = "broken";
  receive_result(cache, {}, ctx, std::move(failed), "doc");
  EXPECT_EQ(page_errors(cache), (std::vector<std::pair<std::size_t, std::string>>{
                                    {1, "broken"}, {4, "the page could not be drawn"}}));
  // This result has neither an error nor a text. It still counts as a failure, and needs_text then
  // says no, or the page would be asked for again frame after frame.
  RenderedPage no_text;
  no_text.request = text;
  receive_result(cache, {}, ctx, std::move(no_text), "doc");
  EXPECT_TRUE(cache.text_failed.contains(0));
  EXPECT_FALSE(needs_text(cache, 0));
}

TEST(RenderResults, ImpossibleRastersAreDropped) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  cache.sent_queue = {page_request(0)};
  cache.page_rasters[0] = PageTex{99, kOutOfDate, 10, 10};
  // The buffer holds 4 × 4 × 4 = 64 bytes, but the width of 5 calls for 80.
  auto wrong_length = result_for(page_request(0), 4, 4);
  wrong_length.width = 5;
  EXPECT_EQ(receive_result(cache, {}, ctx, std::move(wrong_length), "doc"), 0u);
  auto too_wide = result_for(page_request(0), 1, 1);
  // One pixel more than the context allows for a texture. The buffer doesn't match this width
  // either.
  too_wide.width = ctx.max_texture_side() + 1;
  EXPECT_EQ(receive_result(cache, {}, ctx, std::move(too_wide), "doc"), 0u);
  EXPECT_EQ(receive_result(cache, {}, ctx, result_for(page_request(0), 0, 0), "doc"), 0u);
  // The older picture stays on screen.
  EXPECT_EQ(cache.page_rasters.at(0).texture, 99u);
}

TEST(RenderResults, OffScreenRastersMakeRoomForANewOne) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  // The three rasters take 144 MiB, above the 128 MiB budget for a small visible page. Dropping
  // one leaves 96 MiB and room for the new picture.
  for (std::size_t p = 1; p <= 3; ++p) cache.page_rasters[p] = PageTex{10 + p, kKey1, 4096, 3072};  // 48 MiB
  cache.on_screen_set = {0};
  cache.wanted_pages = {1};
  cache.sent_queue = {page_request(0)};
  receive_result(cache, ViewFacts{.current_page = 0}, ctx, result_for(page_request(0), 100, 100), "doc");
  EXPECT_TRUE(cache.page_rasters.contains(0));
  EXPECT_TRUE(cache.page_rasters.contains(1));  // wanted
  EXPECT_TRUE(cache.page_rasters.contains(2));
  EXPECT_FALSE(cache.page_rasters.contains(3));  // unwanted and farthest
}

TEST(RenderResults, TilesAndThumbnailsGetTheirLabels) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const auto tile = make_request(2, kKey1, Tile{64, 0, 8, 8}, 1, false, false);
  const auto thumb = make_request(3, kThumbnailBit | 5, std::nullopt, 0.25f, false, true);
  cache.sent_queue = {tile, thumb};
  // The stale mark and the old texture share one key, so the fresh tile has to clear the first and
  // release the second.
  cache.stale_tiles = {{2, kKey1, 64, 0}};
  cache.tiles[{2, kKey1, 64, 0}] = TileTex{77, 8, 8};
  cache.stale_thumbnails = {3};
  receive_result(cache, {}, ctx, result_for(tile, 8, 8), "doc");
  receive_result(cache, {}, ctx, result_for(thumb, 6, 8), "doc");
  EXPECT_EQ(ctx.texture_label(cache.tiles.at({2, kKey1, 64, 0}).texture), "tile-doc-2-64-0");
  EXPECT_TRUE(cache.stale_tiles.empty());
  EXPECT_EQ(ctx.texture_label(cache.thumbnails.at(3).texture), "thumb-doc-3");
  EXPECT_TRUE(cache.stale_thumbnails.empty());
  // Only the tile had an earlier texture to give up; the thumbnail is the first of its page.
  EXPECT_EQ(cache.released, (std::vector<TextureId>{77}));
}

// A print preview is greyed by the grey bit of its own key, whatever the
// grey setting says by the time it arrives.
TEST(RenderResults, PrintPreviewsAreGreyedByTheirOwnKey) {
  struct Case {
    const char* name;
    bool grey_key;
    bool setting;
    weft_ui::tk::Color32 shown;
  };
  for (const Case& c : {Case{"grey asked, colour set now", true, false, {76, 76, 76, 255}},
                        Case{"colour asked, grey set now", false, true, {255, 0, 0, 255}},
                        Case{"grey asked and set", true, true, {76, 76, 76, 255}}}) {
    weft_ui::tk::Context ctx;
    RenderCache cache;
    // The setting as it stands when the result arrives. In two of the rows it contradicts the key,
    // and the key must win.
    cache.print_previews_grey = c.setting;
    // The grey bit is part of the key, so a grey and a coloured preview of the same size are
    // different requests.
    const ScaleKey key = kPrintBit | (c.grey_key ? kGreyBit : 0) | 5;
    const auto request = make_request(0, key, std::nullopt, 0.5f, false, false);
    cache.sent_queue = {request};
    auto red = result_for(request, 1, 1);
    const std::uint8_t rgba[4] = {255, 0, 0, 255};
    // Writes one opaque red pixel. Grey turns it into 76, which is 255 × 0.299, the usual weight
    // of red in brightness.
    std::copy(std::begin(rgba), std::end(rgba), red.pixels.bytes_mut().begin());
    EXPECT_EQ(receive_result(cache, {}, ctx, std::move(red), "doc"), 4u) << c.name;
    ASSERT_TRUE(cache.print_previews.contains(0)) << c.name;
    const TextureId texture = cache.print_previews.at(0).texture;
    EXPECT_EQ(cache.print_previews.at(0).tag, key) << c.name;
    EXPECT_EQ(ctx.texture_label(texture), "print-doc-0") << c.name;
    ASSERT_NE(ctx.texture_pixels(texture), nullptr) << c.name;
    EXPECT_EQ(ctx.texture_pixels(texture)->pixels[0], c.shown) << c.name;
  }
}

struct ImageCase {
  const char* name;
  std::uint32_t w, h;
  std::size_t bytes;
  bool ok;
};
class TextureImage : public ::testing::TestWithParam<ImageCase> {};

// The buffer must hold exactly width × height × 4 bytes, both sides must be above 0 and neither
// may exceed the limit. A size of 0 × 2 is refused although its empty buffer has the matching
// length.
TEST_P(TextureImage, RefusesImpossibleBuffers) {
  const auto& c = GetParam();
  std::vector<std::uint8_t> buffer(c.bytes);
  // Bytes count upwards from 0, so the second pixel must read 4, 5, 6, 7; a wrong channel order or
  // stride would show there.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i);
  auto image = texture_image(c.w, c.h, buffer, 8192);
  ASSERT_EQ(image.has_value(), c.ok);
  // For a refused buffer there is no image to look at, so the checks below would dereference an
  // empty result.
  if (!c.ok) return;
  EXPECT_EQ(image->width, c.w);
  EXPECT_EQ(image->pixels.size(), std::size_t{c.w} * c.h);
  EXPECT_EQ(image->pixels[1], (weft_ui::tk::Color32{4, 5, 6, 7}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureImage,
                         ::testing::Values(ImageCase{"Exact", 2, 2, 16, true}, ImageCase{"Short", 2, 2, 15, false},
                                           ImageCase{"Long", 2, 2, 20, false}, ImageCase{"ZeroWidth", 0, 2, 0, false},
                                           ImageCase{"ZeroHeight", 2, 0, 0, false},
                                           ImageCase{"AboveGpu", 8193, 1, 8193 * 4, false},
                                           ImageCase{"AtGpu", 8192, 1, 8192 * 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureImage, GreyUsesTheUnpremultipliedColour) {
  weft_ui::tk::ColorImage image{2, 1, {{255, 0, 0, 255}, {128, 0, 0, 128}}};
  const auto grey = grayscale(image);
  EXPECT_EQ(grey.pixels[0], (weft_ui::tk::Color32{76, 76, 76, 255}));
  // The colour is divided by its alpha first: 128 at alpha 128 is full red, 255, with the grey
  // value 76. Multiplied by 128 ÷ 255 again this gives 38, and the alpha stays as it was.
  EXPECT_EQ(grey.pixels[1], (weft_ui::tk::Color32{38, 38, 38, 128}));
}

// --- invalidation -----------------------------------------------------------

TEST(Invalidation, PageChangeKeepsTheShownTilesOutOfDate) {
  RenderCache cache;
  const ScaleKey k = scale_key(2), other = scale_key(1);
  cache.tiles[{3, k, 0, 0}] = TileTex{1, 8, 8};
  cache.tiles[{3, other, 0, 0}] = TileTex{2, 8, 8};
  cache.tiles[{4, k, 0, 0}] = TileTex{3, 8, 8};
  cache.page_rasters[3] = PageTex{4, k, 8, 8};
  cache.render_errors[3] = "old";
  cache.sent_queue = {page_request(3)};
  // The last argument is the scale on show. Tiles of page 3 at that scale stay and are marked as
  // stale, its tiles at other scales go, and page 4 isn't touched.
  page_changed(cache, 3, k);
  EXPECT_TRUE(cache.tiles.contains({3, k, 0, 0}));
  EXPECT_FALSE(cache.tiles.contains({3, other, 0, 0}));
  EXPECT_TRUE(cache.tiles.contains({4, k, 0, 0}));
  EXPECT_EQ(cache.stale_tiles, (std::unordered_set<TileKey, TileKeyHash>{{3, k, 0, 0}}));
  // The key is overwritten while the texture stays, so the picture can still be painted but no
  // longer passes for one at the wanted scale.
  EXPECT_EQ(cache.page_rasters.at(3).key, kOutOfDate);
  EXPECT_EQ(cache.page_rasters.at(3).texture, 4u);
  EXPECT_TRUE(page_out_of_date(cache, 3));
  EXPECT_FALSE(page_out_of_date(cache, 4));
  // The changed page may well be drawable now, so its old error goes.
  EXPECT_TRUE(cache.render_errors.empty());
  // Forgetting the sent queue makes results of the old content unacceptable when they arrive.
  EXPECT_TRUE(cache.sent_queue.empty());

  RenderCache early;  // before the first frame the newest tiles stay
  early.tiles[{0, 100, 0, 0}] = TileTex{1, 8, 8};
  early.tiles[{0, 200, 0, 0}] = TileTex{2, 8, 8};
  // No scale is on show yet, so the key 0 matches no tile and the set with the higher key is kept.
  page_changed(early, 0, 0);
  EXPECT_EQ(early.tiles.size(), 1u);
  EXPECT_TRUE(early.tiles.contains({0, 200, 0, 0}));
}

TEST(Invalidation, OldTexturesStayUntilTheirReplacementArrives) {
  weft_ui::tk::Context ctx;
  RenderCache cache;
  cache.page_rasters[0] = PageTex{5, kKey1, 100, 100};
  cache.thumbnails[1] = PageTex{6, kThumbnailBit, 10, 10};
  cache.tiles[{0, kKey1, 0, 0}] = TileTex{7, 8, 8};
  cache.page_text[0] = std::make_shared<quarn_render::text::PageText>();
  cache.render_errors[2] = "x";
  cache.sent_queue = {page_request(0)};
  // Goes further than page_changed: even the tiles on show are dropped. Whole-page rasters and
  // thumbnails remain, the first marked through their key, the second through stale_thumbnails.
  invalidate_content(cache);
  EXPECT_EQ(cache.page_rasters.at(0).texture, 5u);
  EXPECT_TRUE(page_out_of_date(cache, 0));
  EXPECT_TRUE(cache.stale_thumbnails.contains(1));
  EXPECT_TRUE(cache.tiles.empty());
  EXPECT_TRUE(cache.page_text.empty() && cache.render_errors.empty() && cache.sent_queue.empty());
  EXPECT_EQ(cache.released, (std::vector<TextureId>{7}));

  // A result of the old queue is dropped; the new queue's raster replaces the old one.
  EXPECT_EQ(receive_result(cache, {}, ctx, result_for(page_request(0), 100, 100), "doc"), 0u);
  cache.sent_queue = {page_request(0)};
  receive_result(cache, {}, ctx, result_for(page_request(0), 100, 100), "doc");
  EXPECT_FALSE(page_out_of_date(cache, 0));
  // Another texture number proves that the picture was replaced and not merely marked as current.
  EXPECT_NE(cache.page_rasters.at(0).texture, 5u);
}

TEST(Invalidation, ReloadKeepsOldPicturesAndRestartsTheQueue) {
  RenderCache old;
  old.page_rasters[0] = PageTex{5, kKey1, 100, 100};
  old.thumbnails[0] = PageTex{6, kThumbnailBit, 10, 10};
  old.tiles[{0, kKey1, 0, 0}] = TileTex{7, 8, 8};
  old.render_errors[1] = "x";
  // The old cache is moved in and a new one comes back, so whatever isn't carried over on purpose
  // starts empty.
  auto fresh = document_replaced(std::move(old));
  EXPECT_EQ(fresh.page_rasters.at(0).texture, 5u);
  EXPECT_EQ(fresh.page_rasters.at(0).key, kOutOfDate);
  EXPECT_TRUE(fresh.stale_thumbnails.contains(0));
  EXPECT_TRUE(fresh.tiles.empty() && fresh.render_errors.empty());
  EXPECT_TRUE(fresh.restart_queue);
  EXPECT_TRUE(fresh.reloaded);
  // The tile's texture has to be passed on through the new cache; nobody else would still know of
  // it.
  EXPECT_EQ(fresh.released, (std::vector<TextureId>{7}));
}

TEST(Invalidation, RestartSendsOneEmptyQueue) {
  weft_ui::tk::Context ctx;
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  RenderCache cache;
  cache.sent_queue = {page_request(0)};
  document_changed(cache);
  // Demand and visible pages are set after the change to show that the restarting step throws
  // these away as well; they have to be asked for again in a later frame.
  cache.thumbnail_demand[0] = true;
  cache.on_screen_set = {0};
  // With restart_queue set the step sends an empty queue, which leaves the pool without work, and
  // clears the flag so that this happens once.
  render_step(cache, ViewFacts{.page_count = 1}, pages_of(1), 1, ctx, pool, "doc");
  EXPECT_FALSE(cache.restart_queue);
  EXPECT_TRUE(cache.thumbnail_demand.empty() && cache.on_screen_set.empty() && cache.sent_queue.empty());
  EXPECT_FALSE(pool.try_recv());
}

TEST(Invalidation, ThumbnailDemandIsBounded) {
  RenderCache cache;
  need_thumbnail(cache, 10, 10, true);  // no such page
  EXPECT_TRUE(cache.thumbnail_demand.empty());
  need_thumbnail(cache, 10, 1, false);
  need_thumbnail(cache, 10, 1, true);
  // Page 1 is asked for three times. Once urgent it stays urgent, whatever weaker demand follows.
  need_thumbnail(cache, 10, 1, false);
  EXPECT_TRUE(cache.thumbnail_demand.at(1));

  RenderCache full;
  // Fills the demand up to its bound of 256 entries.
  for (std::size_t p = 0; p < 256; ++p) need_thumbnail(full, 1000, p, false);
  need_thumbnail(full, 1000, 300, false);
  EXPECT_FALSE(full.thumbnail_demand.contains(300));
  need_thumbnail(full, 1000, 301, true);
  // An urgent page takes the place of one that isn't urgent, so the number stays at 256.
  EXPECT_EQ(full.thumbnail_demand.size(), 256u);
  EXPECT_TRUE(full.thumbnail_demand.at(301));

  RenderCache urgent;
  for (std::size_t p = 0; p < 256; ++p) need_thumbnail(urgent, 1000, p, true);
  // With nothing but urgent entries there is none to push out, so even an urgent page is turned
  // away.
  need_thumbnail(urgent, 1000, 300, true);
  EXPECT_FALSE(urgent.thumbnail_demand.contains(300));
}

TEST(Invalidation, ShrinkingDocumentBringsThePageAndSelectionInside) {
  using quarn_desktop::canvas::DocView;
  using quarn_desktop::tool_states::content::TextDraft;
  auto view = DocView::create(quarn_desktop::DocId{1}, pages_of(10), {});
  view.current_page = 8;
  view.selected_pages = {2, 7, 9};
  view.content.draft = TextDraft{};
  view.content.draft->page = 5;
  quarn_render::inspect::DocInfo four;
  four.pages = pages_of(4);
  // The document shrinks from ten pages to four: page 8 becomes 3, the last one, and of the
  // selected pages only 2 still exists.
  document_changed(view, four);
  EXPECT_EQ(view.page_count, 4u);
  EXPECT_EQ(view.current_page, 3u);
  EXPECT_EQ(view.selected_pages, (decltype(view.selected_pages){2}));
  EXPECT_FALSE(view.content.draft);  // its page is gone
  EXPECT_TRUE(view.cache.restart_queue);

  // Without pages the view stays on page 0, and a selected page 0 stays.
  view.selected_pages = {0, 1};
  // A new draft stands on page 0. A document without pages has no place even for that, so the
  // draft goes although the selected page 0 stays.
  view.content.draft = TextDraft{};
  document_changed(view, quarn_render::inspect::DocInfo{});
  EXPECT_EQ(view.current_page, 0u);
  EXPECT_EQ(view.selected_pages, (decltype(view.selected_pages){0}));
  EXPECT_FALSE(view.content.draft);

  // A draft on a page that is still there is kept.
  view.content.draft = TextDraft{};
  view.content.draft->page = 1;
  document_changed(view, four);
  EXPECT_TRUE(view.content.draft);
}

// A reload builds a new view: how the document is looked at, where it
// stands and the old pictures stay; typed text, selections, pending jumps
// and notices of the old version go.
TEST(Invalidation, ReloadRebuildsTheViewKeepingHowItIsLookedAt) {
  using namespace quarn_desktop::canvas;
  auto view = DocView::create(quarn_desktop::DocId{4}, pages_of(10), {});
  view.name = "report.pdf";
  view.zoom = 2.5f;
  view.fit = Fit::None;
  view.rotation = 90;
  view.layout = PageLayout::TwoUp;
  view.continuous = false;
  view.page_gaps = false;
  view.organize = true;
  view.grid_zoom = 1.5f;
  view.thumbnail_zoom = 0.7f;
  view.highlight_fields = false;
  view.hide_notices = true;
  view.close_requested = true;
  view.cover = true;
  view.snapshot_of = SnapshotOf{"a.pdf", 2, true};
  view.laid_out = true;
  view.current_page = 6;
  view.back_history = {1, 2};
  view.forward_history = {8};
  view.find = find::Find{};
  view.find->query = "total";
  // The match is put in by hand to show that results go while the query is kept; positions found
  // in the old text need not hold for the new one.
  view.find->matches = {find::Match{.page = 3}};
  view.scroll.edge_page = 6;
  view.scroll.at_top = 1;
  view.scroll.at_bottom = 1;
  view.scroll.at_left = 0;
  view.scroll.at_right = true;
  view.viewport = Rect::from_min_max({10, 20}, {610, 420});
  view.last_area_size = {600, 400};
  view.cache.page_rasters[6] = PageTex{5, kKey1, 100, 100};
  view.cache.thumbnails[6] = PageTex{6, kThumbnailBit, 10, 10};
  view.cache.tiles[{6, kKey1, 0, 0}] = TileTex{7, 8, 8};
  // What belongs to the old version.
  view.changed_on_disk = true;
  view.selected_pages = {3};
  view.scroll_to = ScrollTo{2, 0.5f};
  view.saved_view = SavedView{};
  view.grid_zoom_request = 2.0f;
  view.type_box = quarn_desktop::tool_states::fill_sign::TypeBox{};
  view.type_box->text = "typed";
  // The offset goes back to zero while the edge marks in the same scroll object are carried over.
  view.scroll.scroll_offset = {5, 900};

  quarn_render::inspect::DocInfo eight;
  eight.pages = pages_of(8);
  // Page 6 is the current page, so its label must turn up in the page field after the reload.
  eight.pages[6].label = "vii";
  document_replaced(view, eight);

  EXPECT_EQ(view.doc, quarn_desktop::DocId{4});
  EXPECT_EQ(view.name, "report.pdf");
  EXPECT_EQ(view.page_count, 8u);
  EXPECT_EQ(view.zoom, 2.5f);
  EXPECT_EQ(view.fit, Fit::None);
  EXPECT_EQ(view.rotation, 90);
  EXPECT_EQ(view.layout, PageLayout::TwoUp);
  EXPECT_FALSE(view.continuous);
  EXPECT_FALSE(view.page_gaps);
  EXPECT_TRUE(view.organize);
  EXPECT_EQ(view.grid_zoom, 1.5f);
  EXPECT_EQ(view.thumbnail_zoom, 0.7f);
  EXPECT_FALSE(view.highlight_fields);
  EXPECT_TRUE(view.hide_notices);
  EXPECT_TRUE(view.close_requested);
  EXPECT_TRUE(view.cover);
  EXPECT_EQ(view.snapshot_of, (SnapshotOf{"a.pdf", 2, true}));
  EXPECT_TRUE(view.laid_out);
  EXPECT_EQ(view.current_page, 6u);
  EXPECT_EQ(view.back_history, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(view.forward_history, (std::vector<std::size_t>{8}));
  ASSERT_TRUE(view.find);
  EXPECT_EQ(view.find->query, "total");
  EXPECT_TRUE(view.find->matches.empty()) << "the matches come back as the new page texts arrive";
  EXPECT_EQ(view.scroll.edge_page, 6u);
  EXPECT_EQ(view.scroll.at_top, 1);
  EXPECT_EQ(view.scroll.at_bottom, 1);
  EXPECT_EQ(view.scroll.at_left, 0);
  EXPECT_TRUE(view.scroll.at_right);
  EXPECT_EQ(view.viewport, Rect::from_min_max({10, 20}, {610, 420}));
  EXPECT_EQ(view.last_area_size.x, 600.0f);
  EXPECT_EQ(view.page_input, "vii");

  // The old pictures stay, out of date; the queue restarts.
  EXPECT_EQ(view.cache.page_rasters.at(6).texture, 5u);
  EXPECT_TRUE(page_out_of_date(view.cache, 6));
  EXPECT_TRUE(view.cache.stale_thumbnails.contains(6));
  EXPECT_TRUE(view.cache.tiles.empty());
  EXPECT_EQ(view.cache.released, (std::vector<TextureId>{7}));
  EXPECT_TRUE(view.cache.restart_queue);
  EXPECT_TRUE(view.cache.reloaded);

  EXPECT_FALSE(view.changed_on_disk);
  EXPECT_TRUE(view.selected_pages.empty());
  EXPECT_FALSE(view.scroll_to);
  EXPECT_FALSE(view.saved_view);
  EXPECT_FALSE(view.grid_zoom_request);
  EXPECT_FALSE(view.type_box);
  EXPECT_EQ(view.scroll.scroll_offset, (std::array<float, 2>{0, 0}));
  EXPECT_TRUE(view.content.cancel_drag) << "an added item being dragged is let go unapplied";

  // Without a label the page field shows the page number; a page beyond
  // the new end is brought inside.
  view.current_page = 7;
  quarn_render::inspect::DocInfo three;
  three.pages = pages_of(3);
  document_replaced(view, three);
  // Page 7 doesn't exist among three pages, so the view stands on index 2, which the page field
  // shows counted from 1 as "3".
  EXPECT_EQ(view.current_page, 2u);
  EXPECT_EQ(view.page_input, "3");
}

// --- the whole round --------------------------------------------------------

TEST(RenderCacheRound, QueueIsSentOnlyWhenItChanges) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  RenderCache cache;
  // Returns whether the queue was passed on. An equal queue isn't sent again, while the same page
  // at another scale counts as a change.
  EXPECT_TRUE(send_queue(cache, pool, {page_request(0)}));
  EXPECT_FALSE(send_queue(cache, pool, {page_request(0)}));
  EXPECT_TRUE(send_queue(cache, pool, {page_request(0, 2)}));
}

TEST(RenderCacheRound, DroppedTexturesAreFreedOneStepLater) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const TextureId id = ctx.load_texture("page-doc-0", weft_ui::tk::ColorImage{1, 1, {{}}});
  // Releasing only puts the texture on a list. The first receive lets it live on, the second one
  // frees it.
  cache.release(id);
  receive(cache, {}, ctx, pool, "doc");  // the frame that dropped it may still paint it
  EXPECT_TRUE(ctx.texture_label(id));
  receive(cache, {}, ctx, pool, "doc");
  EXPECT_FALSE(ctx.texture_label(id));
}

// A comment drawn moments ago stays painted over its page until a fresh
// picture of the page is there: a tile counts once no stale tile of the
// page is left.
TEST(RenderCacheRound, AFreshTileEndsTheRecentDrawingsOfItsPage) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  using namespace quarn_desktop::canvas;
  auto view = DocView::create(quarn_desktop::DocId{1}, pages_of(1), {});
  // A drawing on page 0 that waits for a fresh picture of its page.
  view.comments.recent.push_back({{}, 0, 0.0, true, {}});
  const auto tile = make_request(0, scale_key(2), Tile{0, 0, 50, 50}, 2, false, false);
  const TileKey key{0, scale_key(2), 0, 0};
  const TileKey other{0, scale_key(2), 50, 0};

  // Another tile of the page still stale: the drawing stays.
  view.cache.stale_tiles = {other};
  ASSERT_TRUE(send_queue(view.cache, pool, {tile}));
  receive(view, ctx, pool);
  ASSERT_TRUE(view.cache.tiles.contains(key));
  EXPECT_EQ(view.comments.recent.size(), 1u);

  // The stale one arrives fresh, and none is left: the drawing ends.
  ASSERT_TRUE(send_queue(view.cache, pool, {make_request(0, scale_key(2), Tile{50, 0, 50, 50}, 2, false, false)}));
  receive(view, ctx, pool);
  ASSERT_TRUE(view.cache.tiles.contains(other));
  EXPECT_TRUE(view.cache.stale_tiles.empty());
  EXPECT_TRUE(view.comments.recent.empty());

  // Every page to be drawn again: no drawing waits for its page.
  view.comments.recent.push_back({{}, 0, 0.0, true, {}});
  // Clears the drawings at once, without waiting for a new raster.
  cache::invalidate_content(view);
  EXPECT_TRUE(view.comments.recent.empty());
}

// A moved stamp's layers are kept until its page's fresh raster arrives;
// a raster of another page keeps them.
TEST(RenderCacheRound, APageRasterEndsTheKeptStampLayersOfItsPage) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  using namespace quarn_desktop::canvas;
  auto view = DocView::create(quarn_desktop::DocId{1}, pages_of(2), {});
  auto& drag = view.signature_drag;
  // The kept layers belong to page 1, the second page; the rasters are then delivered one page at
  // a time, the wrong page first.
  drag.key.active = true;
  drag.key.page = 1;
  drag.layers.emplace();
  drag.keep = true;
  ASSERT_TRUE(send_queue(view.cache, pool, {page_request(0)}));
  receive(view, ctx, pool);
  ASSERT_TRUE(view.cache.page_rasters.contains(0));
  EXPECT_TRUE(drag.keep) << "another page's raster";
  ASSERT_TRUE(send_queue(view.cache, pool, {page_request(1)}));
  receive(view, ctx, pool);
  ASSERT_TRUE(view.cache.page_rasters.contains(1));
  // Only the flag that kept the layers past the move is cleared here.
  EXPECT_FALSE(drag.keep);
  EXPECT_TRUE(drag.layers) << "the layers themselves go with the drag";
}

// The frame's own render step takes most rasters: what waits on a page's
// fresh picture hears of it there, once, as it does from a lone receive.
TEST(RenderCacheRound, TheRenderStepLetsGoWhatWaitedOnTheFreshPicture) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  using namespace quarn_desktop::canvas;
  const auto pages = pages_of(2);
  auto view = DocView::create(quarn_desktop::DocId{1}, pages, {});
  view.comments.recent.push_back({{}, 0, 0.0, true, {}});
  view.comments.recent.push_back({{}, 1, 0.0, true, {}});
  auto& drag = view.signature_drag;
  drag.key.active = true;
  drag.key.page = 0;
  drag.layers.emplace();
  drag.keep = true;
  const ScaleKey key = scale_key(1);
  // Planning has to be repeated before each step, because the step uses up the plan.
  auto plan = [&] {
    PlanFrame frame{.on_screen = {0}, .scale = 1, .key = key, .max_side = 8192};
    frame.wishes.push_back(page_wish(view.cache, 0, 100, 100, 1, key, 8192));
    plan_renders(view, pages, frame);
  };

  // The page's raster, out of date beforehand, is replaced by the step.
  view.cache.page_rasters[0] = PageTex{ctx.load_texture("page-1-0", weft_ui::tk::ColorImage{1, 1, {{}}}), kOutOfDate, 1, 1};
  plan();
  const auto receipts = render_step(view, pages, 1, ctx, pool);
  ASSERT_EQ(view.cache.page_rasters.at(0).key, key);
  // One receipt for the page: a raster came, and the page is up to date with it. The view has
  // already used it to clear the drawing and the flag checked below.
  EXPECT_EQ(receipts, (std::vector<PageReceipt>{{.page = 0, .raster = true, .up_to_date = true}}));
  EXPECT_TRUE(view.cache.receipts.empty()) << "told once";
  EXPECT_FALSE(drag.keep);
  ASSERT_EQ(view.comments.recent.size(), 1u);
  EXPECT_EQ(view.comments.recent[0].page, 1u) << "another page's drawing stays";

  // A drawing made after the raster came stays through the next steps,
  // which bring the page's text and nothing newer of its picture.
  view.comments.recent.push_back({{}, 0, 0.0, true, {}});
  drag.keep = true;
  for (int i = 0; i < 3; ++i) {
    plan();
    // The raster is at the wanted scale already, so no receipt is made. A receipt left over from
    // the first step would end the new drawing too early.
    EXPECT_TRUE(render_step(view, pages, 1, ctx, pool).empty());
    EXPECT_TRUE(receive(view, ctx, pool).empty());
  }
  EXPECT_TRUE(view.cache.page_text.contains(0));
  EXPECT_EQ(view.comments.recent.size(), 2u);
  EXPECT_TRUE(drag.keep);
}

// Before the view has asked for anything, a finished render answers
// nothing: it is taken from the pool and thrown away, and it still counts
// as one of the frame's results.
TEST(RenderCacheRound, ResultsWhileNothingIsAskedAreThrownAway) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  RenderCache cache;
  // The pool gets its queue directly and not through send_queue, so the cache doesn't know of the
  // requests and sent_queue stays empty.
  pool.set_queue({page_request(0), page_request(1)});
  receive(cache, {}, ctx, pool, "doc");
  EXPECT_TRUE(cache.page_rasters.empty());
  EXPECT_TRUE(cache.render_errors.empty());
  // A pool on the calling thread gives one result a frame: the second page
  // is still there for the next.
  auto next = pool.try_recv();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->request.page, 1u);
  EXPECT_FALSE(pool.try_recv());
}

TEST(RenderCacheRound, HiddenTabsKeepNoRenderState) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const TextureId id = ctx.load_texture("page-doc-0", weft_ui::tk::ColorImage{1, 1, {{}}});
  cache.page_rasters[0] = PageTex{id, kKey1, 1, 1};
  cache.thumbnail_demand[0] = true;
  cache.restart_queue = true;
  ASSERT_TRUE(send_queue(cache, pool, {page_request(0)}));
  // Frees the texture within this one call, unlike receive, which lets a released texture live for
  // one more step.
  drop_hidden(cache, ctx, pool);
  EXPECT_FALSE(ctx.texture_label(id));
  EXPECT_EQ(raster_memory(cache), RasterMemory{});
  EXPECT_FALSE(cache.restart_queue);
  EXPECT_FALSE(pool.try_recv());  // the pool's work was cancelled
}

// A render still on its way when the tab was hidden lands in its pool
// later; the next hidden frame throws it away rather than leaving it for
// when the tab is shown again.
TEST(RenderCacheRound, AHiddenTabThrowsAwayARenderThatLandsLater) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  // Uses a real worker thread, because an inline pool draws on the calling thread and can't
  // deliver late.
  RenderPool pool(std::make_shared<const quarn_cos::Contents>(b.build()), 1, {});
  ASSERT_NE(pool.threads(), 0u);
  weft_ui::tk::Context ctx;
  RenderCache cache;
  drop_hidden(cache, ctx, pool);  // the first hidden frame: nothing waits
  auto ready = std::make_shared<std::promise<void>>();
  // The waker may be called more than once, and setting a promise twice throws. The flag lets only
  // the first call through, and shared ownership keeps both objects alive as long as the waker
  // holds them.
  auto once = std::make_shared<std::once_flag>();
  std::future<void> landed = ready->get_future();
  pool.set_waker([ready, once] { std::call_once(*once, [&] { ready->set_value(); }); });
  pool.set_queue({page_request(0)});
  // Waits until the render has landed, with a bound so that a render that never comes fails the
  // test instead of hanging it.
  ASSERT_EQ(landed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  pool.set_waker({});
  drop_hidden(cache, ctx, pool);
  EXPECT_FALSE(pool.try_recv());
}

TEST(RenderCacheRound, ScrollingEveryPageStaysWithinTheBudgets) {
  constexpr std::size_t kPages = 117;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  for (std::size_t i = 0; i < kPages; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET", 595, 842);
  auto pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});
  const auto pages = pages_of(kPages, 595, 842);
  weft_ui::tk::Context ctx;
  RenderCache cache;
  const float scale = render_scale(1.5f, 1.0f);  // 144 dpi at 150 %
  const ScaleKey key = scale_key(scale);
  PageSet seen;
  for (std::size_t current = 0; current < kPages; ++current) {
    ViewFacts facts{.current_page = current, .page_count = kPages, .scroll_direction = 1};
    need_thumbnail(cache, kPages, current, false);
    PlanFrame frame{.scale = scale, .key = key, .max_side = ctx.max_texture_side()};
    // Two pages are on screen at a time; on the last page the bound leaves just one.
    for (std::size_t p = current; p < std::min(current + 2, kPages); ++p) {
      frame.on_screen.push_back(p);
      frame.wishes.push_back(page_wish(cache, p, 595, 842, scale, key, frame.max_side));
    }
    plan_renders(cache, facts, pages, frame);
    render_step(cache, facts, pages, 1.5f, ctx, pool, "doc");
    // The inline pool gives one result per call, so several calls are needed to work off the
    // queue. Six is the upper bound for one scroll position, after which the next position is
    // planned even if work remains.
    for (int i = 0; i < 6 && !cache.sent_queue.empty(); ++i) receive(cache, facts, ctx, pool, "doc");

    const auto memory = raster_memory(cache);
    std::size_t off_screen = 0;
    for (const auto& [p, tex] : cache.page_rasters) {
      seen.insert(p);
      if (!cache.on_screen_set.contains(p)) ++off_screen;
    }
    // The budget is computed from the rasters visible at this moment, by the same function the
    // cache uses.
    ASSERT_LE(memory.page_bytes, on_screen_page_budget(cache, 0, false, 0)) << "page " << current;
    ASSERT_LE(off_screen, kMaxAdmittedPages) << "page " << current;
    ASSERT_LE(memory.thumbnail_bytes, kThumbnailBudget) << "page " << current;
    // Trimming must not take the picture of the page being looked at, however full the cache is.
    ASSERT_TRUE(cache.page_rasters.contains(current)) << "page " << current;
  }
  // Staying within the budgets would be easy with an empty cache; this shows that every page did
  // get its raster along the way.
  EXPECT_EQ(seen.size(), kPages);
  EXPECT_TRUE(cache.render_errors.empty());
}

}  // namespace QUARN_TEST_FILE
