// The page view as a whole, driven through the application with synthetic
// input: wheel, keys and options move the current page, Ctrl+wheel zooms
// about the pointer, fit width holds the top line over a resize, a huge page
// draws from tiles, and failed or slow renders say so on the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app_harness.hpp"
#include "open_support.hpp"
#include <imgui.h>
#include "weft_ui/icons.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/view_options.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
using namespace quarn_desktop::canvas;
using app_test::TempDir;
using quarn_desktop::QuarnApp;

// Headless frames of the application in an area the test may resize.
struct Screen {
  tk::Context ctx;
  tk::Vec2 size{1440, 920};
  double time = 0;
  std::vector<tk::Event> pending;
  tk::FrameOutput last;

  void run(QuarnApp& app) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, size);
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    quarn_desktop::app::WindowRequests out;
    app.frame(ui, out);
    last = ctx.end_frame();
  }
  // A second of frames for any motion to end, then frames until the shown
  // pages have come back (the view polls the pool every 30 ms till then).
  void settle(QuarnApp& app) {
    for (int i = 0; i < 60; ++i) run(app);
    for (int i = 0; i < 1000 && last.repaint_after && *last.repaint_after < 0.05; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      run(app);
    }
  }
  void point_at(QuarnApp& app, tk::Vec2 at) {
    pending.push_back(tk::event::PointerMoved{at});
    run(app);
  }
  void key(tk::Key k, tk::Modifiers m = {}) {
    pending.push_back(tk::event::Key{k, true, false, m});
    pending.push_back(tk::event::Key{k, false, false, m});
  }
  void notch(tk::Vec2 at, float lines, tk::Modifiers m = {}) {
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::Wheel{{0, lines}, m, tk::WheelUnit::Line, tk::WheelPhase::Move});
  }
};

std::unique_ptr<QuarnApp> open_app(const TempDir& dir, const std::filesystem::path& file, Screen& screen,
                                   std::vector<std::pair<std::string, std::string>> view_options = {}) {
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {file.string()};
  options.arguments.launch.options = std::move(view_options);
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  for (int i = 0; i < 3000 && (!app->docs.pending.empty() || app->view_state.views.empty()); ++i) {
    screen.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  screen.settle(*app);
  return app;
}

const PageFrameRect* frame_of(const DocView& v, std::size_t page) {
  for (const auto& f : v.page_frames)
    if (f.page == page) return &f;
  return nullptr;
}

// The page showing most of its height in the viewport.
std::size_t most_visible(const DocView& v) {
  std::size_t best = v.current_page;
  float most = -1;
  for (const auto& f : v.page_frames) {
    const float h = std::min(f.rect.max.y, v.viewport.max.y) - std::max(f.rect.min.y, v.viewport.min.y);
    if (h > most + 0.5f) most = h, best = f.page;
  }
  return best;
}

std::optional<std::filesystem::path> geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-")) return f.path;
  return std::nullopt;
}

// ---- moving through GeoTopo ----

TEST(CanvasAccept, WheelNotchesPageDownAndEndMoveTheCurrentPage) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  TempDir dir;
  Screen s;
  auto app = open_app(dir, *file, s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  DocView* v = &app->view_state.views[0];
  ASSERT_EQ(v->page_count, 117u);
  ASSERT_EQ(v->current_page, 0u);
  const tk::Vec2 middle = v->viewport.center();

  // Notches down: the pages move up, and the current page becomes the
  // second once it shows more than the first, never skipping one.
  const float top0 = frame_of(*v, 0)->rect.min.y;
  s.point_at(*app, middle);
  s.notch(middle, -1);
  s.settle(*app);
  v = &app->view_state.views[0];
  ASSERT_NE(frame_of(*v, 0), nullptr);
  EXPECT_LT(frame_of(*v, 0)->rect.min.y, top0) << "a notch down did not scroll";
  for (int i = 0; i < 400 && v->current_page == 0; ++i) {
    s.notch(middle, -1);
    s.settle(*app);
    v = &app->view_state.views[0];
    ASSERT_LE(v->current_page, 1u);
  }
  EXPECT_EQ(v->current_page, 1u);
  EXPECT_EQ(v->current_page, most_visible(*v));
  EXPECT_TRUE(v->back_history.empty()) << "scrolling is not a jump";

  // PageDown scrolls by the area's height less 40 points.
  const std::vector<PageFrameRect> before = v->page_frames;
  const float area = v->last_area_size.y;
  s.key(tk::Key::PageDown);
  s.settle(*app);
  v = &app->view_state.views[0];
  int common = 0;
  for (const auto& f : before)
    if (const auto* g = frame_of(*v, f.page)) {
      EXPECT_NEAR(f.rect.min.y - g->rect.min.y, area - 40, 1.0f) << "page " << f.page;
      ++common;
    }
  EXPECT_GT(common, 0);
  EXPECT_EQ(v->current_page, most_visible(*v));

  // End: the last page.
  s.key(tk::Key::End);
  s.settle(*app);
  v = &app->view_state.views[0];
  EXPECT_EQ(v->current_page, 116u);
  EXPECT_NE(frame_of(*v, 116), nullptr);
  app->shutdown();
}

TEST(CanvasAccept, ThePageOptionJumpsAndAltLeftLeadsBackToPageOne) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  TempDir dir;
  Screen s;
  auto app = open_app(dir, *file, s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  ASSERT_TRUE(
      apply_view_option(app->view_state.views[0], "page", "60").value_or(std::unexpected("not routed")));
  s.settle(*app);
  DocView* v = &app->view_state.views[0];
  EXPECT_EQ(v->current_page, 59u);
  const auto* shown = frame_of(*v, 59);
  ASSERT_NE(shown, nullptr);
  // The page's top at the area's top, less the gap above it.
  EXPECT_GT(shown->rect.min.y, v->viewport.min.y);
  EXPECT_LT(shown->rect.min.y, v->viewport.min.y + 20);

  s.key(tk::Key::ArrowLeft, tk::Modifiers::ALT());
  s.settle(*app);
  v = &app->view_state.views[0];
  EXPECT_EQ(v->current_page, 0u);
  ASSERT_NE(frame_of(*v, 0), nullptr);
  EXPECT_EQ(v->forward_history, (std::vector<std::size_t>{59}));
  app->shutdown();
}

// ---- a picture being moved ----

// Whether a triangle of `texture` drawn this frame covers screen point p.
bool texture_covers(const tk::FrameOutput& out, tk::TextureId texture, tk::Vec2 p) {
  if (!out.draw_data) return false;
  auto side = [](ImVec2 a, ImVec2 b, tk::Vec2 q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
  for (int l = 0; l < out.draw_data->CmdListsCount; ++l) {
    const ImDrawList* list = out.draw_data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.ElemCount == 0 || reinterpret_cast<tk::TextureId>(cmd.TextureId) != texture) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        ImVec2 c[3];
        for (unsigned k = 0; k < 3; ++k) {
          const auto index = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)];
          c[k] = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + index)].pos;
        }
        const float d0 = side(c[0], c[1], p), d1 = side(c[1], c[2], p), d2 = side(c[2], c[0], p);
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
      }
    }
  }
  return false;
}

TEST(CanvasAccept, APictureBeingMovedOrCroppedLeavesItsPlaceOutOfThePageTexture) {
  TempDir dir;
  quarn_testkit::PdfBuilder b;
  const std::uint32_t picture = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string(12, '\x20'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(picture) + " 0 R >>");
  b.add_page("q 200 0 0 200 100 400 cm /Im1 Do Q\n");
  Screen s;
  auto app = open_app(dir, dir.write("picture.pdf", b.build()), s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  DocView& v = app->view_state.views[0];
  const auto texture = cache::page_raster(v, 0);
  ASSERT_TRUE(texture);
  const PageFrameRect* f = frame_of(v, 0);
  ASSERT_NE(f, nullptr);
  // The picture spans x 100..300 and y 400..600 of the 612 × 792 page.
  const tk::Vec2 inside{f->rect.min.x + f->rect.width() * 200.0f / 612.0f,
                        f->rect.min.y + f->rect.height() * (792.0f - 500.0f) / 792.0f};
  const tk::Vec2 beside{f->rect.min.x + f->rect.width() * 450.0f / 612.0f, inside.y};
  struct Case {
    const char* what;
    bool cropping;
    std::uint8_t drag;
    bool hole;
  };
  const Case cases[] = {
      {"selected only", false, quarn_desktop::tool_states::image::kNoDrag, false},
      {"moved", false, quarn_desktop::tool_states::image::kDragMove, true},
      {"turned", false, quarn_desktop::tool_states::image::kDragRotate, true},
      {"cropped", true, quarn_desktop::tool_states::image::kNoDrag, true},
  };
  for (const Case& c : cases) {
    v.requests.image_selection = ImageSelection{0, 0, c.cropping};
    v.image_tool.drag = c.drag;
    s.run(*app);
    EXPECT_EQ(texture_covers(s.last, *texture, inside), !c.hole) << c.what;
    EXPECT_TRUE(texture_covers(s.last, *texture, beside)) << c.what;
  }
  // The image tool draws the picture being cropped in its place itself.
  app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
  v.image_tool.drag = quarn_desktop::tool_states::image::kNoDrag;
  v.requests.image_selection = ImageSelection{0, 0, true};
  s.run(*app);
  s.run(*app);
  ASSERT_TRUE(v.requests.image_selection && v.requests.image_selection->editing);
  EXPECT_TRUE(texture_covers(s.last, *texture, inside)) << "cropped with the image tool";
  v.requests.image_selection.reset();
  app->shutdown();
}

// ---- zoom about the pointer, fit width over a resize ----

std::filesystem::path pages_file(const TempDir& dir, int pages, double w = 612, double h = 792) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < pages; ++i) b.add_page("0 0 1 rg 100 100 200 300 re f", w, h);
  return dir.write("pages.pdf", b.build());
}

// The point of `page` under screen point `p`, in page points.
tk::Vec2 page_point(const PageFrameRect& f, tk::Vec2 p, tk::Vec2 page_size) {
  return {(p.x - f.rect.min.x) / f.rect.width() * page_size.x, (p.y - f.rect.min.y) / f.rect.height() * page_size.y};
}

// A text box added to the page answers a click while page content is being
// edited, whatever page tool is active: with the Edit panel open a click
// selects it; with the panel closed the Select tool passes it by.
TEST(CanvasAccept, AnAddedTextBoxAnswersTheSelectToolWhileTheEditPanelIsOpen) {
  TempDir dir;
  Screen s;
  auto app = open_app(dir, pages_file(dir, 1), s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  s.settle(*app);
  DocView& v = app->view_state.views[0];
  const PageFrameRect* f = frame_of(v, 0);
  ASSERT_NE(f, nullptr);
  const tk::Vec2 on_box{f->rect.min.x + f->rect.width() * 200.0f / 612.0f,
                        f->rect.min.y + f->rect.height() * (792.0f - 615.0f) / 792.0f};
  app->tools.quick_tool = quarn_desktop::state::tool::Select{};
  for (const bool panel : {false, true}) {
    app->tools.left_panel_open = panel;
    app->tools.active_tool = std::string("edit");
    v.content.selected.reset();
    s.point_at(*app, on_box);
    s.pending.push_back(tk::event::PointerButton{on_box, tk::PointerButton::Primary, true, {}});
    s.run(*app);
    s.pending.push_back(tk::event::PointerButton{on_box, tk::PointerButton::Primary, false, {}});
    s.run(*app);
    s.run(*app);
    EXPECT_EQ(v.content.selected.has_value(), panel) << panel;
  }
  app->shutdown();
}

TEST(CanvasAccept, CtrlWheelKeepsThePagePointUnderThePointer) {
  TempDir dir;
  Screen s;
  auto app = open_app(dir, pages_file(dir, 3), s, {{"zoom", "100"}});
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // Wider than the area, so that no centring moves the page sideways.
  app->view_state.views[0].set_zoom(2.0f);
  s.settle(*app);
  const tk::Vec2 pointer{app->view_state.views[0].viewport.center().x + 130,
                         app->view_state.views[0].viewport.min.y + 300};
  s.point_at(*app, pointer);
  // Ctrl+wheel notches, and a pinch as the motion settings' zoom reader
  // hands it over for one pass: 10 % a notch, the pinch's own factor.
  struct Turn {
    float lines;
    float pinch;  // 0: none
  };
  app->prefs.animation_effects = quarn_desktop::prefs::AnimationEffects::On;
  for (const Turn turn : {Turn{1, 0}, Turn{1, 0}, Turn{-1, 0}, Turn{3, 0}, Turn{0, 1.5f}}) {
    const DocView& v = app->view_state.views[0];
    const float zoom = v.zoom;
    const PageFrameRect* f = nullptr;
    for (const auto& pf : v.page_frames)
      if (pf.rect.contains(pointer)) f = &pf;
    ASSERT_NE(f, nullptr);
    const std::size_t page = f->page;
    const tk::Vec2 point = page_point(*f, pointer, {612, 792});
    if (turn.pinch > 0)
      s.ctx.memory().insert(quarn_desktop::input::wheel_zoom_id(),
                            std::pair<std::uint64_t, float>{s.ctx.pass() + 1, turn.pinch});
    else
      s.notch(pointer, turn.lines, tk::Modifiers::CTRL());
    s.settle(*app);
    const DocView& after = app->view_state.views[0];
    const float factor = turn.pinch > 0 ? turn.pinch : std::pow(1.1f, turn.lines);
    EXPECT_NEAR(after.zoom / zoom, factor, 1e-4) << turn.lines << " " << turn.pinch;
    const PageFrameRect* g = frame_of(after, page);
    ASSERT_NE(g, nullptr);
    // Where that page point now is on screen.
    const tk::Vec2 at{g->rect.min.x + point.x / 612 * g->rect.width(),
                      g->rect.min.y + point.y / 792 * g->rect.height()};
    EXPECT_NEAR(at.x, pointer.x, 1.0f) << "zoom " << zoom << " → " << after.zoom;
    EXPECT_NEAR(at.y, pointer.y, 1.0f) << "zoom " << zoom << " → " << after.zoom;
  }
  app->shutdown();
}

TEST(CanvasAccept, FitWidthKeepsTheTopLineWhenTheAreaIsResized) {
  TempDir dir;
  Screen s;
  auto app = open_app(dir, pages_file(dir, 6), s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  ASSERT_EQ(app->view_state.views[0].fit, Fit::Width);
  s.key(tk::Key::PageDown);
  s.settle(*app);
  // The page line at the area's top, as (page, points from its top).
  auto top_line = [&] {
    const DocView& v = app->view_state.views[0];
    for (const auto& f : v.page_frames)
      if (f.rect.min.y <= v.viewport.min.y && f.rect.max.y > v.viewport.min.y)
        return std::pair{f.page, (v.viewport.min.y - f.rect.min.y) / f.rect.height() * 792};
    return std::pair{std::size_t(-1), 0.0f};
  };
  const auto before = top_line();
  ASSERT_NE(before.first, std::size_t(-1));
  ASSERT_GT(before.second, 10.0f);
  // Back and forth: any rounding must not add up.
  for (tk::Vec2 size : {tk::Vec2{1000, 920}, tk::Vec2{1700, 700}, tk::Vec2{1440, 920}, tk::Vec2{1000, 920},
                        tk::Vec2{1700, 700}, tk::Vec2{1440, 920}}) {
    const float zoom = app->view_state.views[0].zoom;
    s.size = size;
    s.settle(*app);
    const DocView& v = app->view_state.views[0];
    EXPECT_NE(v.zoom, zoom) << "the zoom did not follow the width";
    const auto after = top_line();
    EXPECT_EQ(after.first, before.first);
    // Within a device pixel at the new zoom: pages sit on whole pixels.
    const float pixel = 792 / frame_of(v, after.first)->rect.height();
    EXPECT_NEAR(after.second, before.second, pixel * 1.01f) << size.x << " × " << size.y;
  }
  app->shutdown();
}

// ---- a huge page, a failing page, a slow page ----

TEST(CanvasAccept, AHugePageDrawsFromTilesThatStitchToTheWholePageRender) {
  TempDir dir;
  quarn_testkit::PdfBuilder b;
  b.add_page(
      "1 0 0 rg 0 0 5000 5000 re f 0 0 1 rg 5000 5000 5000 5000 re f 0 0.6 0 rg 2500 1000 6000 3000 re f "
      "0 G 40 w 0 0 m 10000 10000 l S",
      10000, 10000);
  const auto bytes = b.build();
  Screen s;
  auto app = open_app(dir, dir.write("huge.pdf", bytes), s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // At 37.5 % the page is 5000 pixels a side: more than one texture holds.
  app->view_state.views[0].set_zoom(0.375f);
  s.settle(*app);
  const DocView& v = app->view_state.views[0];
  const auto key = v.scroll.render_key;
  std::vector<std::pair<cache::TileKey, cache::TileTex>> tiles;
  for (const auto& [k, t] : v.cache.tiles)
    if (k.page == 0 && k.key == key) tiles.emplace_back(k, t);
  ASSERT_FALSE(tiles.empty()) << "the page was not tiled";

  // The pool's render of the whole page at the same scale.
  const float scale = cache::render_scale(1.0f, 0.375f);
  auto pool = quarn_render::raster::pool::RenderPool::new_inline(
      std::make_shared<const quarn_cos::Contents>(bytes), {});
  pool.set_queue({cache::make_request(0, cache::scale_key(scale), std::nullopt, scale, false, false)});
  auto whole = pool.try_recv();
  ASSERT_TRUE(whole && !whole->error);
  ASSERT_EQ(whole->width, 5000u);
  const auto full = whole->pixels.bytes();

  // Tiles of the visible part: each lies where its pixels say, none
  // overlaps another, and together they cover the visible part.
  const PageFrameRect* f = frame_of(v, 0);
  ASSERT_NE(f, nullptr);
  const tk::Rect seen = f->rect.intersect(v.viewport);
  std::uint64_t covered = 0, off = 0, values = 0;
  for (const auto& [k, t] : tiles) {
    const tk::ColorImage* px = s.ctx.texture_pixels(t.texture);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(px->width, t.width);
    ASSERT_LE(k.x + t.width, 5000u);
    ASSERT_LE(k.y + t.height, 5000u);
    for (const auto& [k2, t2] : tiles)
      if (&k2 != &k) {
        EXPECT_FALSE(k.x < k2.x + t2.width && k2.x < k.x + t.width && k.y < k2.y + t2.height &&
                     k2.y < k.y + t.height)
            << "tiles overlap";
      }
    const float ppp = f->rect.width() / 5000.0f;
    const tk::Rect on = tk::Rect::from_min_size({f->rect.min.x + k.x * ppp, f->rect.min.y + k.y * ppp},
                                                {t.width * ppp, t.height * ppp});
    const tk::Rect both = on.intersect(seen);
    if (both.width() > 0 && both.height() > 0) covered += std::uint64_t(both.width() * both.height() + 0.5f);
    for (std::uint32_t y = 0; y < t.height; ++y)
      for (std::uint32_t x = 0; x < t.width; ++x) {
        const tk::Color32 c = px->pixels[std::size_t(y) * t.width + x];
        const std::uint8_t* r = full.data() + ((std::size_t(k.y) + y) * 5000 + k.x + x) * 4;
        const int got[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch) {
          const int d = std::abs(got[ch] - int(r[ch]));
          off += d > 2;
          ++values;
        }
      }
  }
  EXPECT_NEAR(double(covered), double(seen.width() * seen.height()), seen.width() + seen.height());
  // Only anti-aliased edge pixels of the diagonal may round differently.
  EXPECT_LE(double(off), values * 0.002) << off << " of " << values;
  app->shutdown();
}

TEST(CanvasAccept, AFailedPageSaysWhyAndAHeldPageSaysItIsStillRendering) {
  TempDir dir;
  Screen s;
  open_support::FakeRenderer fake(/*fail=*/0, /*hold=*/1);
  auto app = open_app(dir, pages_file(dir, 3), s);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  for (int i = 0; i < 500 && cache::page_errors(app->view_state.views[0]).empty(); ++i) {
    s.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto errors = cache::page_errors(app->view_state.views[0]);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_NE(errors[0].second.find("the fake renderer refused it"), std::string::npos) << errors[0].second;
  EXPECT_FALSE(cache::page_raster(app->view_state.views[0], 0));
  EXPECT_EQ(page_draw::error_text(errors[0].second),
            "This page couldn't be displayed.\n" + errors[0].second);
  // Above the text, the icon set's warning sign at 26 points.
  const PageFrameRect* failed = frame_of(app->view_state.views[0], 0);
  ASSERT_NE(failed, nullptr);
  const auto& icons = weft_ui::icons::program_set();
  const tk::TextureId warning = s.ctx.svg_texture(icons.source(*icons.canonical_name("triangle-alert")), 26);
  const tk::Vec2 sign = failed->rect.center() - tk::Vec2{0.0f, 26.0f};
  EXPECT_TRUE(texture_covers(s.last, warning, sign));
  EXPECT_FALSE(texture_covers(s.last, warning, sign + tk::Vec2{0.0f, 14.0f}));

  // The held page: frames keep coming while its render waits, and after
  // six seconds its placeholder says it is still rendering.
  app->view_state.views[0].go_to_page(1);
  for (int i = 0; i < 500 && fake.state->held == 0; ++i) {
    s.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(fake.state->held.load(), 0) << "the held page was never asked for";
  s.run(*app);
  const double since = app->view_state.views[0].cache.render_wait_since.at(1);
  EXPECT_EQ(page_draw::placeholder_text(s.time - since), "Rendering…");
  s.time += 6.5;
  for (int i = 0; i < 10; ++i) {
    s.run(*app);
    ASSERT_TRUE(s.last.repaint_after) << "the view stopped asking for frames while a page renders";
  }
  EXPECT_EQ(app->view_state.views[0].current_page, 1u);
  EXPECT_FALSE(cache::page_raster(app->view_state.views[0], 1));
  EXPECT_EQ(app->view_state.views[0].cache.render_wait_since.at(1), since) << "the wait restarted";
  EXPECT_EQ(page_draw::placeholder_text(s.time - since), "Still rendering — this page is unusually complex…");
  app->shutdown();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
