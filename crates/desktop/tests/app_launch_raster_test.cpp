// The launch's first raster: asked for by the open worker from the page area
// the last run recorded, it is the raster the view then draws, rendered once;
// a record that does not stand for this window asks for the page text as
// before.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app_harness.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/launch_raster.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

namespace tk = weft_ui::tk;
using app_test::Frames;
using app_test::TempDir;
using quarn_render::raster::RenderRequest;
using quarn_render::raster::RequestKind;
namespace cache = quarn_desktop::canvas::cache;

// Every request a render pool worker starts, in order.
struct Renders {
  struct State {
    std::mutex mutex;
    std::vector<RenderRequest> seen;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  Renders() {
    quarn_render::raster::pool::testing::set_render_hook([st = state](const RenderRequest& r) {
      std::lock_guard lock(st->mutex);
      st->seen.push_back(r);
    });
  }
  ~Renders() { quarn_render::raster::pool::testing::set_render_hook({}); }
  std::vector<RenderRequest> of_page(std::size_t page, RequestKind kind) const {
    std::lock_guard lock(state->mutex);
    std::vector<RenderRequest> out;
    for (const auto& r : state->seen)
      if (r.page == page && r.kind == kind) out.push_back(r);
    return out;
  }
};

std::filesystem::path book(const TempDir& dir) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 6; ++i) b.add_page("0 0 1 rg 100 100 200 300 re f", 595, 842);
  return dir.write("book.pdf", b.build());
}

// Frames until the first page's raster is on screen.
void until_drawn(Frames& frames, quarn_desktop::QuarnApp& app) {
  ASSERT_TRUE(app_test::frames_until(frames, app, [&] {
    return !app.view_state.views.empty() && app.view_state.views[0].cache.page_rasters.contains(0);
  }));
}

// A first run that shows `file` in a window of `window` and quits, leaving
// its page area in the store; answers that area.
tk::Vec2 first_run(const TempDir& dir, const std::filesystem::path& file, tk::Vec2 window,
                   std::optional<float> ui_scale = std::nullopt) {
  Frames frames;
  frames.screen = window;
  auto app = app_test::started(dir, {}, {file.string()});
  app->prefs.ui_scale = ui_scale;
  until_drawn(frames, *app);
  quarn_desktop::app::WindowInfo info;
  info.inner = quarn_desktop::persist::window_state::Size{window.x, window.y};
  // Without a window the display counts as one pixel per screen unit.
  info.pixels_per_point = ui_scale.value_or(1.0f);
  app->set_window_info(info);
  app->save();
  const tk::Vec2 area = app->view_state.views[0].last_area_size;
  app->shutdown();
  return area;
}

TEST(LaunchRaster, TheNextLaunchAsksForTheRasterItsViewDrawsAndRendersItOnce) {
  TempDir dir;
  const auto file = book(dir);
  // The first run stores the Tools pane's width at its limit, a point wider
  // than its default: the second run is laid out as the later ones are.
  (void)first_run(dir, file, {1440, 920});
  const tk::Vec2 area = first_run(dir, file, {1440, 920});
  {
    auto store = quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings");
    const auto record = store.get_string("page_area");
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(record->find("1440"), std::string::npos) << *record;
  }

  Renders renders;
  Frames frames;
  auto app = app_test::started(dir, {}, {file.string()});
  // Before any frame: the worker that prepared the file draws its first page.
  ASSERT_TRUE(open_support::eventually([&] { return !renders.of_page(0, RequestKind::Pixels).empty(); }));
  EXPECT_TRUE(renders.of_page(0, RequestKind::Text).empty());
  until_drawn(frames, *app);
  frames.settle(*app);

  const auto& view = app->view_state.views[0];
  EXPECT_EQ(view.last_area_size.x, area.x);
  const auto drawn = renders.of_page(0, RequestKind::Pixels);
  ASSERT_EQ(drawn.size(), 1u) << "the first page was rendered again at another scale";
  EXPECT_EQ(cache::key_of(drawn[0]), view.cache.page_rasters.at(0).key);
  EXPECT_EQ(drawn[0].scale, quarn_desktop::canvas::page_render_scale(view.zoom, 1.0f));
  app->shutdown();
}

TEST(LaunchRaster, AtALargerInterfaceSizePagesAreRasterisedAtTheFramesDevicePixels) {
  // The same window and page area in points at 100 % and at 150 %: the view
  // keeps its zoom, and the raster has 1.5 times the pixels each way, asked
  // for once, at the next launch too.
  TempDir dir;
  const auto file = book(dir);
  (void)first_run(dir, file, {1440, 920}, 1.5f);
  (void)first_run(dir, file, {1440, 920}, 1.5f);
  struct Shown {
    float zoom = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  std::vector<Shown> shown;
  for (float size : {1.0f, 1.5f}) {
    SCOPED_TRACE(size);
    Renders renders;
    Frames frames;
    auto app = app_test::started(dir, {}, {file.string()});
    app->prefs.ui_scale = size;
    until_drawn(frames, *app);
    frames.settle(*app);
    ASSERT_EQ(frames.ctx.zoom_factor(), size);
    const auto& view = app->view_state.views[0];
    const auto& raster = view.cache.page_rasters.at(0);
    EXPECT_EQ(raster.key, view.scroll.render_key);
    const auto drawn = renders.of_page(0, RequestKind::Pixels);
    ASSERT_FALSE(drawn.empty());
    EXPECT_FLOAT_EQ(drawn.back().scale, quarn_desktop::canvas::page_render_scale(view.zoom, size));
    // The launch record was made at 150 %: that launch renders its page once.
    if (size == 1.5f) {
      EXPECT_EQ(drawn.size(), 1u) << "the first page was rendered again at another scale";
    }
    shown.push_back({view.zoom, raster.width, raster.height});
    app->shutdown();
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FLOAT_EQ(shown[0].zoom, shown[1].zoom);
  EXPECT_NEAR(shown[1].width, 1.5 * shown[0].width, 2.0);
  EXPECT_NEAR(shown[1].height, 1.5 * shown[0].height, 2.0);
}

TEST(LaunchRaster, ARecordOfAnotherWindowOrAViewSetAtLaunchAsksForThePageTextAsBefore) {
  TempDir dir;
  const auto file = book(dir);
  (void)first_run(dir, file, {1440, 920});
  struct Case {
    const char* what;
    tk::Vec2 window;
    std::vector<std::pair<std::string, std::string>> options;
  };
  for (const Case& c : {Case{"another window size", {1200, 800}, {}},
                        Case{"a zoom asked on the command line", {1440, 920}, {{"zoom", "150"}}}}) {
    SCOPED_TRACE(c.what);
    {
      auto store = quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings");
      store.set_string("window", quarn_desktop::app::geometry_text({c.window.x, c.window.y}));
      ASSERT_TRUE(store.flush().has_value());
    }
    Renders renders;
    Frames frames;
    frames.screen = c.window;
    quarn_desktop::app::StartOptions options;
    options.arguments.launch.files = {file.string()};
    options.arguments.launch.options = c.options;
    options.settings_folder = dir.path() / "settings";
    options.recovery_folder = dir.path() / "recovery";
    auto app = quarn_desktop::app::start(std::move(options));
    ASSERT_TRUE(open_support::eventually([&] { return !renders.of_page(0, RequestKind::Text).empty(); }));
    EXPECT_TRUE(renders.of_page(0, RequestKind::Pixels).empty());
    until_drawn(frames, *app);
    app->shutdown();
  }
}

TEST(LaunchRaster, AFailedOpenOrATabClosedFirstLeavesNothingBehind) {
  TempDir dir;
  const auto file = book(dir);
  (void)first_run(dir, file, {1440, 920});
  (void)first_run(dir, file, {1440, 920});
  const auto broken = dir.write("broken.pdf", std::string_view("%PDF-1.7\nnot a document"));
  {
    // The file the record was asked for fails to open: a notice, no render.
    Renders renders;
    Frames frames;
    auto app = app_test::started(dir, {}, {broken.string()});
    ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
    for (int i = 0; i < 10; ++i) frames.run(*app);
    EXPECT_TRUE(app->docs.tabs.empty());
    ASSERT_TRUE(app->docs.notices.toast.has_value());
    EXPECT_NE(app->docs.notices.toast->text.find("broken.pdf"), std::string::npos)
        << app->docs.notices.toast->text;
    EXPECT_TRUE(renders.of_page(0, RequestKind::Pixels).empty());
    app->shutdown();
  }
  {
    // The tab closes before its raster is taken in; the next frames draw
    // the home screen and a later launch asks as before.
    Renders renders;
    Frames frames;
    auto app = app_test::started(dir, {}, {file.string()});
    ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return !app->docs.tabs.empty(); }));
    EXPECT_TRUE(app->execute("file.close"));
    for (int i = 0; i < 10; ++i) frames.run(*app);
    EXPECT_TRUE(app->docs.tabs.empty());
    EXPECT_TRUE(app->view_state.views.empty());
    app->shutdown();
  }
  Renders renders;
  Frames frames;
  auto app = app_test::started(dir, {}, {file.string()});
  ASSERT_TRUE(open_support::eventually([&] { return !renders.of_page(0, RequestKind::Pixels).empty(); }));
  until_drawn(frames, *app);
  frames.settle(*app);
  EXPECT_EQ(renders.of_page(0, RequestKind::Pixels).size(), 1u);
  app->shutdown();
}

TEST(LaunchRaster, TheFirstRasterFollowsTheViewsFit) {
  quarn_desktop::canvas::PageInfo letter;
  letter.size = {612, 792};
  const std::vector<quarn_desktop::canvas::PageInfo> pages(3, letter);
  quarn_desktop::canvas::ViewDefaults width;
  const auto a = quarn_desktop::canvas::first_raster(pages, width, {1000, 700});
  const auto b = quarn_desktop::canvas::first_raster(pages, width, {1400, 700});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->page, 0u);
  EXPECT_EQ(a->kind, RequestKind::Pixels);
  EXPECT_FALSE(a->tile.has_value());
  EXPECT_LT(a->scale, b->scale);
  // A set zoom does not follow the area.
  quarn_desktop::canvas::ViewDefaults fixed;
  fixed.fit = quarn_desktop::canvas::Fit::None;
  fixed.zoom = 1.5f;
  const auto c = quarn_desktop::canvas::first_raster(pages, fixed, {1000, 700});
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->scale, 2.0f);
  EXPECT_EQ(cache::key_of(*c), 2u * 65536u);
  // On a frame of 1.5 device pixels per point the raster has 1.5 times the
  // pixels.
  const auto d = quarn_desktop::canvas::first_raster(pages, fixed, {1000, 700}, 1.5f);
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->scale, 3.0f);
  // A page too large for one texture is drawn in tiles; no pages, nothing.
  fixed.zoom = 20.0f;
  EXPECT_FALSE(quarn_desktop::canvas::first_raster(pages, fixed, {1000, 700}));
  EXPECT_FALSE(quarn_desktop::canvas::first_raster({}, width, {1000, 700}));
}

}  // namespace
