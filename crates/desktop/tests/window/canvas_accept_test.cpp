#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "quarn_desktop/canvas/view_options.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;

// The page option reaches page 60 of GeoTopo in the real window, and at
// 150 % the page on screen is `mutool draw -r 144` of page 60 within 1 %
// mean absolute difference.
TEST(CanvasAcceptWindow, PageSixtyThroughThePageOptionMatchesTheReferenceRender) {
  auto file = ws::corpus_file("009-");
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  if (!ws::have_tool("mutool")) GTEST_SKIP() << "mutool not installed";

  const std::filesystem::path dir = ws::temp_dir("quarn-accept");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path reference = dir / "page60.png";
  const std::string draw = ws::reference_render_command(*file, 60, reference);
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;

  ws::AppWindow w = ws::open_app(dir, {file->string()}, {{"zoom", "150"}});
  ASSERT_TRUE(w.window) << w.error;
  auto& app = w.app;
  // The reference is drawn for the page area without the panel that the
  // file's bookmarks would open beside it: as if the user had closed it.
  app->tools.right_panel_closed = true;

  ASSERT_TRUE(w.show_page(0));
  ASSERT_EQ(app->view_state.views.size(), 1u);
  auto applied = quarn_desktop::canvas::apply_view_option(app->view_state.views[0], "page", "60");
  ASSERT_TRUE(applied && *applied);
  ASSERT_TRUE(w.show_page(59)) << "page 60 was never shown";

  const auto& view = app->view_state.views[0];
  const quarn_desktop::canvas::PageFrameRect* frame = nullptr;
  for (const auto& f : view.page_frames)
    if (f.page == 59) frame = &f;
  ASSERT_NE(frame, nullptr);
  const tk::Rect page = frame->rect;

  tk::ColorImage shot = w.window->read_pixels();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(w.options.width)) << "one device pixel per point expected";
  ws::save_png(shot, "canvas_accept_page60.png");
  auto compared = ws::compare_with_reference(shot, page, reference);
  ASSERT_TRUE(compared);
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
