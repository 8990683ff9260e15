#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;

// GeoTopo at 150 % (two device pixels per page point under Xvfb) shows page
// 1 as `mutool draw -r 144` renders it: the visible part of the page differs
// by at most 1 % mean absolute difference.
TEST(CanvasCorpusWindow, GeoTopoAt150PercentMatchesTheReferenceRender) {
  auto file = ws::corpus_file("009-");
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  if (!ws::have_tool("mutool")) GTEST_SKIP() << "mutool not installed";

  const std::filesystem::path dir = ws::temp_dir("quarn-geotopo");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path reference = dir / "page1.png";
  const std::string draw = ws::reference_render_command(*file, 1, reference);
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;

  ws::AppWindow w = ws::open_app(dir, {file->string()}, {{"zoom", "150"}});
  ASSERT_TRUE(w.window) << w.error;
  auto& app = w.app;
  // The reference is drawn for the page area without the panel that the
  // file's bookmarks would open beside it: as if the user had closed it.
  app->tools.right_panel_closed = true;

  // Frames until page 1's raster at the frame's scale is on screen.
  w.show_page(0, false);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  const auto& view = app->view_state.views[0];
  ASSERT_NEAR(view.zoom, 1.5f, 1e-6);
  ASSERT_FALSE(view.page_frames.empty());
  ASSERT_EQ(view.page_frames.front().page, 0u);
  const tk::Rect page = view.page_frames.front().rect;

  tk::ColorImage shot = w.window->read_pixels();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(w.options.width)) << "one device pixel per point expected";
  auto compared = ws::compare_with_reference(shot, page, reference);
  ASSERT_TRUE(compared);
  // The page at 150 % is the reference's size, give or take rounding.
  EXPECT_NEAR(page.width(), static_cast<float>(compared->ref_width), 2.0f);
  EXPECT_NEAR(page.height(), static_cast<float>(compared->ref_height), 2.0f);
  ASSERT_GT(compared->columns, 500);
  ASSERT_GT(compared->rows, 400);
  ASSERT_GT(compared->samples, 0u);
  EXPECT_LE(compared->mean, 0.01) << "mean absolute difference " << compared->mean * 100 << " %";

  app->shutdown();
  std::filesystem::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
