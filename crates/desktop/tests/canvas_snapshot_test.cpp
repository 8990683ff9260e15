#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/tools/area_tools/area_tools.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::canvas::snapshot;
namespace tool = quarn_desktop::state::tool;
namespace raster = quarn_render::raster;
namespace os_clipboard = quarn_platform::os_clipboard;

// Records what the clipboard tool was started with.
struct FakeRunner : os_clipboard::Runner {
  std::vector<os_clipboard::ToolRun> runs;
  int status = 0;
  std::expected<os_clipboard::ToolOutput, std::string> run(const os_clipboard::ToolRun& r) override {
    runs.push_back(r);
    os_clipboard::ToolOutput out;
    out.status = status;
    return out;
  }
};

TEST(SnapshotPixels, ScaleAndTileFollowZoomAndDisplay) {
  struct Case {
    std::optional<float> ppp;
    float zoom;
    std::array<float, 4> rect;
    std::uint32_t w, h;
  };
  const Case cases[] = {
      {1.5f, 1, {10, 20, 110, 70}, 150, 75},  // 100 x 50 points
      {1.0f, 64, {0, 0, 10, 10}, 80, 80},     // scale capped at 8
      {std::nullopt, 1, {0, 0, 10, 10}, 20, 20},
      {1.0f, 0.1f, {0, 0, 10, 10}, 5, 5},  // scale at least 0.5
      {1.0f, 1, {5, 5, 5, 5}, 1, 1},       // a side never below one pixel
  };
  for (const Case& c : cases) {
    float m = scale_for(c.ppp, c.zoom);
    auto r = pixel_rect(c.rect, m);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width, c.w);
    EXPECT_EQ(r->height, c.h);
  }
  auto at = pixel_rect({10.6f, 20.2f, 20, 30}, 1);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 10u);
  EXPECT_EQ(at->y, 20u);
}

TEST(SnapshotPixels, SixtyFourMillionPixelsAtMost) {
  EXPECT_TRUE(pixel_rect({0, 0, 8000, 8000}, 1));
  auto over = pixel_rect({0, 0, 8000, 8001}, 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the area is too large at this zoom");
  EXPECT_FALSE(pixel_rect({0, 0, 1e30f, 1e30f}, 8));
}

TEST(SnapshotMarkedArea, ToolDecides) {
  MarkedArea small{{0, 0, 100, 100}, 2, {0, 0, 1.9f, 40}};
  EXPECT_TRUE(std::holds_alternative<std::monostate>(marked_action(small, tool::Snapshot{}, 1)));
  MarkedArea area{{0, 0, 100, 100}, 2, {0, 0, 2, 2}};
  auto take = marked_action(area, tool::Snapshot{}, 1);
  ASSERT_TRUE(std::holds_alternative<TakeSnapshot>(take));
  EXPECT_EQ(std::get<TakeSnapshot>(take).page, 2u);

  MarkedArea click{{10, 0, 15, 200}, 0, {}};
  auto zoom = marked_action(click, tool::MarqueeZoom{}, 50);
  ASSERT_TRUE(std::holds_alternative<ZoomAt>(zoom));
  EXPECT_EQ(std::get<ZoomAt>(zoom).zoom, 64.0f);
  EXPECT_EQ(std::get<ZoomAt>(zoom).at.x, 12.5f);
  EXPECT_EQ(std::get<ZoomAt>(zoom).at.y, 100.0f);
  EXPECT_EQ(std::get<ZoomAt>(marked_action(click, tool::MarqueeZoom{}, 2)).zoom, 3.0f);
  EXPECT_TRUE(std::holds_alternative<ZoomToRect>(marked_action(area, tool::MarqueeZoom{}, 1)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(marked_action(area, tool::Hand{}, 1)));
}

// The marked area is measured on the page as it lies before the view's
// turn, since that is how the snapshot renders it: a 100 x 200 page at
// twice its size, the area dragged over the screen's top-left corner.
TEST(SnapshotMarkedArea, PagePointsAreTakenBeforeTheViewsTurn) {
  namespace tk = weft_ui::tk;
  struct Case {
    std::uint16_t rotation;
    tk::Rect screen;                 // the page as drawn
    std::array<float, 4> expected;  // left, top, right, bottom on the page
  };
  const Case cases[] = {
      {0, tk::Rect::from_min_max({0, 0}, {200, 400}), {0, 0, 20, 10}},
      // Turned clockwise, the screen's top-left corner is the page's
      // bottom-left one.
      {90, tk::Rect::from_min_max({0, 0}, {400, 200}), {0, 180, 10, 200}},
      {180, tk::Rect::from_min_max({0, 0}, {200, 400}), {80, 190, 100, 200}},
      {270, tk::Rect::from_min_max({0, 0}, {400, 200}), {90, 0, 100, 20}},
  };
  for (const Case& c : cases) {
    const quarn_desktop::canvas::xform::PageXform xf{c.screen, {100, 200}, c.rotation};
    const auto area = quarn_desktop::tools::area_tools::marked_area(xf, 3, tk::Rect::from_min_max({0, 0}, {40, 20}));
    EXPECT_EQ(area.page, 3u);
    EXPECT_EQ(area.screen, (std::array<float, 4>{0, 0, 40, 20}));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(area.page_rect[i], c.expected[i], 1e-3) << c.rotation << " " << i;
  }
}

struct SnapshotRender : testing::Test {
  // A 100 x 100 page filled with red at half opacity, rendered without a
  // paper background, so the pixels carry alpha.
  raster::SharedBytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    b.add_resources_entry("/ExtGState << /GS1 << /Type /ExtGState /ca 0.5 >> >>");
    b.add_page("/GS1 gs 1 0 0 rg 0 0 100 100 re f\n", 100, 100);
    return std::make_shared<const quarn_cos::Contents>(b.build());
  }();
  raster::RenderConfig transparent = [] {
    raster::RenderConfig config;
    config.transparent = true;
    return config;
  }();
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  os_clipboard::Tools tools{runner, os_clipboard::Backend::X11};
};

TEST_F(SnapshotRender, StraightAlphaImageGoesToTheClipboardAsPng) {
  // Taken at once: the image is there when the call returns.
  auto done = take(bytes, 0, {0, 0, 20, 10}, 2, true, tools, transparent);
  ASSERT_TRUE(done) << done.error();
  const SnapshotImage& image = *done;
  EXPECT_EQ(image.width, 40u);
  EXPECT_EQ(image.height, 20u);
  ASSERT_EQ(image.rgba.size(), 40u * 20 * 4);
  const std::uint8_t* px = &image.rgba[(10 * 40 + 20) * 4];
  EXPECT_NEAR(px[3], 128, 2);
  EXPECT_GE(px[0], 250);  // premultiplied it would be about 128
  EXPECT_LE(px[1], 2);

  ASSERT_EQ(runner->runs.size(), 1u);
  const auto& run = runner->runs[0];
  EXPECT_EQ(run.argv,
            (std::vector<std::string>{"xclip", "-selection", "clipboard", "-t", "image/png", "-i"}));
  ASSERT_TRUE(run.input);
  auto png = quarn_filters::codec::png::decode(*run.input, 1 << 20);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels.width, 40u);
  EXPECT_EQ(png->pixels.height, 20u);
}

TEST_F(SnapshotRender, SwitchOffCopiesNothingAndFailuresAreText) {
  auto done = take(bytes, 0, {0, 0, 10, 10}, 1, false, tools, transparent);
  ASSERT_TRUE(done);
  EXPECT_TRUE(runner->runs.empty());

  runner->status = 1;
  auto refused = take(bytes, 0, {0, 0, 10, 10}, 1, true, tools, transparent);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Unknown error while interacting with the clipboard: xclip couldn't put the data on the clipboard (exit "
            "status 1)");

  EXPECT_FALSE(take(bytes, 7, {0, 0, 10, 10}, 1, true, tools, transparent));
  EXPECT_EQ(take(bytes, 0, {0, 0, 10000, 10000}, 8, true, tools).error(), "the area is too large at this zoom");

  auto none = take(nullptr, 0, {0, 0, 10, 10}, 1, true, tools);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no document");
}

}  // namespace

TEST(SnapshotApp, TheImageFollowsTheWindowsPixelsPerPoint) {
  // At zoom 1 on a frame of 1.5 device pixels per point, an area of
  // 100 x 50 page points copies 150 x 75 pixels; before a frame has told
  // the application its display it takes 2.
  struct Case {
    std::optional<float> ui_scale;  // none: no frame drawn yet
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{std::nullopt, 200, 100}, Case{1.0f, 100, 50}, Case{1.5f, 150, 75}}) {
    SCOPED_TRACE(c.ui_scale.value_or(0));
    auto app = app_test::QuarnApp::create();
    ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                           open_support::pdf_bytes(), true));
    app->docs.active = 0;
    app_test::Frames frames;
    app->prefs.ui_scale = c.ui_scale;
    frames.run(*app);
    frames.run(*app);
    // What the window tells the application before its first frame.
    if (!c.ui_scale) app->set_window_info({});
    ASSERT_FALSE(app->view_state.views.empty());
    auto& view = app->view_state.views[0];
    view.zoom = 1.0f;
    auto runner = std::make_shared<FakeRunner>();
    auto taken = snapshot(*app, 0, 0, {0, 0, 100, 50}, os_clipboard::Tools{runner, os_clipboard::Backend::X11});
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(taken->first, c.width);
    EXPECT_EQ(taken->second, c.height);
  }
}

}  // namespace QUARN_TEST_FILE
