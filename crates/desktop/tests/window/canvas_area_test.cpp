#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/app/app.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;

namespace {

bool white(tk::Color32 c) {
  return c.r == 255 && c.g == 255 && c.b == 255;
}
bool dark(tk::Color32 c) {
  return c.r < 160 && c.g < 160 && c.b < 160;
}

}  // namespace

// A one-page document opened in the real window: its page is drawn as white
// paper on the grey page area, with dark marks in its middle (the words of
// the page once rendered, the waiting text before).
TEST(CanvasAreaWindow, AnOpenedPageIsDrawnOnThePageArea) {
  const std::filesystem::path dir = window_support::temp_dir("quarn-canvaswin");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 48 Tf 200 380 Td (Quarn) Tj ET");
  auto bytes = b.build();
  std::filesystem::path file = dir / "one.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  window_support::AppWindow opened = window_support::open_app(dir, {file.string()}, {{"zoom", "100"}});
  ASSERT_TRUE(opened.window) << opened.error;
  auto& app = opened.app;
  auto& window = opened.window;
  const auto& window_options = opened.options;

  // Frames until the page's raster has come back from the render pool and
  // been drawn.
  opened.frames_until(
      [&] { return !app->view_state.views.empty() && !app->view_state.views[0].cache.page_rasters.empty(); },
      2000);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  ASSERT_FALSE(app->view_state.views[0].cache.page_rasters.empty()) << "the page was never rendered";

  tk::ColorImage shot = window->read_pixels();
  ASSERT_GT(shot.width, 0u);
  ASSERT_TRUE(window_support::save_png(shot, "canvas_area_page.png"));

  const double sx = double(shot.width) / window_options.width,
               sy = double(shot.height) / window_options.height;
  auto pixel = [&](float x, float y) {
    return shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
  };
  const float w = static_cast<float>(window_options.width), h = static_cast<float>(window_options.height);

  // Down the middle, below the tab strip and the mode bar: the grey area,
  // then the paper 28 points below the area's top.
  const float below_bars = 38 + 48 + 2;
  float top = -1;
  for (float y = below_bars; y < h && top < 0; y += 1)
    if (white(pixel(w / 2, y))) top = y;
  ASSERT_GT(top, below_bars) << "no paper down the middle of the window";
  EXPECT_FALSE(white(pixel(w / 2, top - 10))) << "the page area around the page is not paper";
  // Across the paper: a letter page at 100 % is 816 points wide, centred
  // in the page area (the navigation rail stands beside it).
  const float centre = app->view_state.views[0].viewport.center().x;
  float left = centre, right = centre;
  while (left > 0 && white(pixel(left - 1, top + 5))) --left;
  while (right < w - 1 && white(pixel(right + 1, top + 5))) ++right;
  EXPECT_NEAR(right - left + 1, 816, 3);
  EXPECT_NEAR((left + right) / 2, centre, 3);

  // Dark marks near the page's middle.
  const float cx = (left + right) / 2, cy = top + 1056 / 2.0f;
  int marks = 0;
  for (float y = cy - 60; y < std::min(cy + 60, h); y += 1)
    for (float x = cx - 150; x < cx + 150; x += 1) marks += dark(pixel(x, y)) ? 1 : 0;
  EXPECT_GT(marks, 20) << "nothing drawn in the middle of the page";

  app->shutdown();
  std::filesystem::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
