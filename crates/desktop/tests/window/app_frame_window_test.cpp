// The frame's logic step in a real window: a document's file changed by
// another program, and the interface size handed to the toolkit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/control/control.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

// A document of `pages` empty pages, written as another program would.
void write_pages(const fs::path& file, int pages) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < pages; ++i) b.add_page("", 200, 200);
  const auto bytes = b.build();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FileWatchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-file-watch");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "watched.pdf";
    write_pages(file_, 1);
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1000, 760});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); }));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc); }
  std::size_t pages() { return doc().info().pages.size(); }
  // Frames for about `seconds`, long enough for the watch to look several times.
  void frames_for(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      w_.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  fs::path dir_, file_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(FileWatchWindow, AnUneditedDocumentIsReloadedWhenAnotherProgramChangesItsFile) {
  ASSERT_TRUE(w_.app->prefs.reload_changed_files) << "on unless the user turns it off";
  ASSERT_EQ(pages(), 1u);
  write_pages(file_, 2);
  ASSERT_TRUE(w_.frames_until([&] { return pages() == 2; })) << "the new version is shown";
  EXPECT_FALSE(doc().is_modified());
  EXPECT_FALSE(w_.app->view_state.views.at(0).changed_on_disk);
  EXPECT_EQ(ws::node_labelled(w_, "Reload"), nullptr) << "no notice for a reload made by itself";
}

TEST_F(FileWatchWindow, UnsavedWorkKeepsItsDocumentAndTheNoticeReloadsOnRequest) {
  ASSERT_TRUE(w_.app->execute("page.rotate"));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }));
  write_pages(file_, 3);
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->view_state.views.at(0).changed_on_disk; }));
  ASSERT_TRUE(w_.frames_until([&] { return ws::node_labelled(w_, "Reload") != nullptr; }));
  EXPECT_EQ(pages(), 1u) << "the edited document stays as it is";
  EXPECT_TRUE(doc().is_modified());

  ASSERT_TRUE(ws::click_labelled(w_, "Reload"));
  ASSERT_TRUE(w_.frames_until([&] { return pages() == 3; })) << "Reload shows the file's version";
  EXPECT_FALSE(w_.app->view_state.views.at(0).changed_on_disk);
  ASSERT_TRUE(w_.frames_until([&] { return ws::node_labelled(w_, "Reload") == nullptr; }));
}

// A reload shows the new version in a new view that keeps the zoom, the
// page and the history, and the old picture of the page until the new one
// comes.
TEST_F(FileWatchWindow, AReloadKeepsTheZoomThePageAndTheOldPicture) {
  write_pages(file_, 6);
  ASSERT_TRUE(w_.frames_until([&] { return pages() == 6; }));
  auto& views = w_.app->view_state.views;
  views.at(0).set_zoom(1.5f);
  ASSERT_TRUE(w_.show_page(0));
  views.at(0).go_to_page(2);
  ASSERT_TRUE(w_.show_page(2));
  const auto texture = views.at(0).cache.page_rasters.at(2).texture;
  const auto history = views.at(0).back_history;
  ASSERT_FALSE(history.empty());

  write_pages(file_, 7);
  // Frame by frame: the first frame after the reload still shows the old picture.
  for (int i = 0; i < 3000 && pages() != 7; ++i) {
    w_.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(pages(), 7u);
  const auto& view = views.at(0);
  EXPECT_EQ(view.zoom, 1.5f);
  EXPECT_EQ(view.current_page, 2u);
  EXPECT_EQ(view.back_history, history);
  EXPECT_EQ(view.page_count, 7u);
  EXPECT_EQ(view.page_input, "3");
  EXPECT_TRUE(view.cache.reloaded);
  ASSERT_TRUE(view.cache.page_rasters.contains(2));
  EXPECT_EQ(view.cache.page_rasters.at(2).texture, texture) << "the old picture stays until the new one comes";
  ASSERT_TRUE(w_.show_page(2)) << "the new version's picture arrives";
  EXPECT_NE(views.at(0).cache.page_rasters.at(2).texture, texture);
  EXPECT_EQ(views.at(0).zoom, 1.5f);
}

// Reading files has a cost only when they change; the toggle off means
// nothing is reloaded by itself, while an explicit Reload still reads it.
TEST_F(FileWatchWindow, WithReloadingOffAChangeWaitsForAnExplicitReload) {
  w_.app->prefs.reload_changed_files = false;
  frames_for(0.1);
  write_pages(file_, 2);
  frames_for(1.0);
  EXPECT_EQ(pages(), 1u);
  w_.app->docs.watch.reload_request = w_.app->docs.tabs.at(0).doc.value;
  ASSERT_TRUE(w_.frames_until([&] { return pages() == 2; }));
}

// The same bytes written again (only the times change): no reload, and the
// new stamp is known, so the same change is not looked at again.
TEST_F(FileWatchWindow, AFileTouchedWithTheSameBytesIsNotReloaded) {
  const auto changes = doc().changes();
  const auto id = w_.app->docs.tabs.at(0).doc.value;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_pages(file_, 1);
  const auto stamp = quarn_desktop::platform::file_watch::Stamp::at(file_);
  ASSERT_TRUE(stamp);
  ASSERT_TRUE(w_.frames_until([&] {
    const auto& known = w_.app->docs.watch.known();
    return known.contains(id) && known.at(id) == *stamp;
  }));
  EXPECT_EQ(doc().changes(), changes);
}

// The interface size reaches the toolkit: a fixed size on a display of one
// pixel per point is the toolkit's zoom, and the frame is laid out in
// points that much larger; back to automatic, the zoom is 1 again.
// The page casts its edge shadow only while the preference asks for it.
TEST_F(FileWatchWindow, PageEdgeShadowsFollowTheirPreference) {
  ASSERT_TRUE(w_.show_page(0));
  auto grey_beside_page = [&](float offset) {
    const auto& view = w_.app->view_state.views.at(0);
    EXPECT_FALSE(view.pages_on_screen.empty());
    if (view.pages_on_screen.empty()) return 0;
    const tk::Rect r = view.pages_on_screen.front().rect;
    const auto shot = w_.window->read_pixels();
    const float x = r.max.x + offset, y = r.center().y;
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return 0;
    const tk::Color32 c = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    return (int(c.r) + int(c.g) + int(c.b)) / 3;
  };
  w_.frames_until([] { return false; }, 4);
  const int clear = grey_beside_page(40);
  EXPECT_LT(grey_beside_page(2), clear - 3) << "a shadow beside the page";
  w_.app->prefs.show_page_edge_shadows = false;
  w_.frames_until([] { return false; }, 4);
  EXPECT_NEAR(grey_beside_page(2), grey_beside_page(40), 1) << "no shadow once it is turned off";
}

TEST(UiScaleWindow, TheSizeSettingIsTheToolkitsZoom) {
  const fs::path dir = ws::temp_dir("quarn-ui-scale");
  ASSERT_FALSE(dir.empty());
  auto w = ws::open_app(dir, {}, {{"ui-scale", "150%"}}, std::array<int, 2>{900, 600});
  ASSERT_TRUE(w.window) << w.error;
  tk::Context& ctx = w.window->ctx();
  for (int i = 0; i < 4; ++i) w.frame();
  ASSERT_EQ(weft_ui::shell::frame_input(ctx).native_pixels_per_point, 1.0f) << "Xvfb has no display scaling";
  EXPECT_EQ(ctx.zoom_factor(), 1.5f);
  EXPECT_EQ(w.app->applied_zoom, 1.5f);
  EXPECT_FLOAT_EQ(ctx.screen_rect().width(), 900.0f / 1.5f);
  EXPECT_FLOAT_EQ(weft_ui::shell::frame_input(ctx).pixels_per_point, 1.5f);
  // The control channel measures the window in the same points, so its
  // screenshots are the framebuffer's size.
  const auto measured = quarn_desktop::control::screenshot::Geometry::current(ctx, 0);
  EXPECT_FLOAT_EQ(measured.width, 600.0f);
  EXPECT_FLOAT_EQ(measured.width * measured.pixels_per_point, 900.0f);

  w.app->prefs.ui_scale.reset();
  for (int i = 0; i < 3; ++i) w.frame();
  EXPECT_EQ(ctx.zoom_factor(), 1.0f);
  EXPECT_FLOAT_EQ(ctx.screen_rect().width(), 900.0f);

  w.app->prefs.ui_scale = 0.75f;
  for (int i = 0; i < 3; ++i) w.frame();
  EXPECT_EQ(ctx.zoom_factor(), 0.75f);
  EXPECT_FLOAT_EQ(ctx.screen_rect().width(), 1200.0f);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// The Preferences size box names the size Auto gives (the display's
// scaling, 100% under Xvfb), and shows a fixed size as its percentage.
TEST(UiScaleWindow, ThePreferencesSizeBoxNamesWhatAutoGives) {
  const fs::path dir = ws::temp_dir("quarn-ui-scale-prefs");
  ASSERT_FALSE(dir.empty());
  auto w = ws::open_app(dir, {}, {}, std::array<int, 2>{1200, 860});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([&] { return w.app->ready; }, 400));
  w.press_key(tk::Key::Comma, tk::Modifiers::CTRL());
  const ws::Look combo{tk::Role::ComboBox};
  ASSERT_TRUE(w.frames_until([&] { return ws::node_labelled(w, "Auto (100%)", combo) != nullptr; }, 400));
  w.app->prefs.ui_scale = 1.25f;
  ASSERT_TRUE(w.frames_until([&] { return ws::node_labelled(w, "125%", combo) != nullptr; }, 400));
  EXPECT_EQ(w.window->ctx().zoom_factor(), 1.25f);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
