/*
 * Starts the application on two corpus files, draws it in a real window until both have opened,
 * and checks the result twice. The first check reads the accessibility nodes and the window title,
 * and the second reads pixels back from the last frame drawn. The tab bounds gathered in the frame
 * loop choose where the pixels are sampled, so both checks must describe the same frame.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/app/app.hpp"
#include "window_support.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;

namespace {

// Returns the first match in corpus order, or an empty string when no name has the prefix, which
// the test asserts against before launching.
std::string corpus_file(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path.string();
  return {};
}

}  // namespace

TEST(AppWindow, TwoCorpusFilesOpenAsTabsTheSecondActive) {
  std::string first = corpus_file("004-");
  std::string second = corpus_file("009-");
  ASSERT_FALSE(first.empty()) << "corpus file 004 missing";
  ASSERT_FALSE(second.empty()) << "corpus file 009 missing";

  std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-appwin-XXXXXX").string();
  // mkdtemp writes the unique name over the X characters in place, so it needs the writable buffer
  // of tmpl.
  std::filesystem::path dir = ::mkdtemp(tmpl.data());
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {first, second};
  options.settings_folder = dir / "settings";
  options.recovery_folder = dir / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));

  auto window_options = quarn_desktop::app::window_options(*app);
  EXPECT_EQ(window_options.width, 1440);
  EXPECT_EQ(window_options.height, 920);
  auto window = weft_ui::shell::Window::open(window_options);
  ASSERT_TRUE(window) << window.error();

  std::vector<tk::AccessNode> tabs;
  std::optional<std::string> sent_title;
  // Two tabs alone do not end the loop, since documents may still be pending; 600 frames is the
  // limit.
  for (int i = 0; i < 600 && (tabs.size() < 2 || !app->docs.pending.empty()); ++i) {
    quarn_desktop::app::WindowRequests out;
    (*window)->frame([&](tk::Ui& ui) {
      app->frame(ui, out);
      // Emptied in each frame, otherwise two frames with one tab each would count as two tabs.
      tabs.clear();
      for (const auto& n : ui.ctx().access().nodes())
        if (n.role == tk::Role::Tab) tabs.push_back(n);
    });
    // The requests start afresh in each frame, so the latest title sent is kept here.
    if (out.title) sent_title = out.title;
  }
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].selected, false);
  EXPECT_EQ(tabs[1].selected, true);
  EXPECT_EQ(tabs[1].label, std::filesystem::path(second).filename().string());
  std::string expected_title = tabs[1].label + " \u2014 QUARN";
  EXPECT_EQ(app->window_title, expected_title);
  EXPECT_EQ(sent_title, expected_title);

  // The picture of that frame, kept beside the test as an artefact: the tab
  // strip is drawn above the document area, and the active tab is marked in
  // it.
  tk::ColorImage shot = (*window)->read_pixels();
  ASSERT_GT(shot.width, 0u);
  ASSERT_TRUE(window_support::save_png(shot, "app_two_tabs.png"));
  // Scales window units to framebuffer pixels: a shot 2880 wide for a 1440 window gives sx = 2, so
  // x = 10 reads column 20.
  const double sx = double(shot.width) / window_options.width, sy = double(shot.height) / window_options.height;
  auto pixel = [&](float x, float y) {
    return shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
  };
  // The strip's own background, right of the last tab (the page area below
  // shows the active document's pages).
  const tk::Color32 area = pixel(window_options.width - 4.0f, tabs[0].bounds.center().y);
  // Whether any pixel of the node's bounds differs from the strip's background.
  auto drawn = [&](tk::Rect r) {
    for (float y = r.min.y; y < r.max.y; y += 1)
      for (float x = r.min.x; x < r.max.x; x += 1)
        if (pixel(x, y) != area) return true;
    return false;
  };
  EXPECT_NE(pixel(tabs[1].bounds.min.x + 2, tabs[1].bounds.center().y), area) << "the active tab is filled";
  EXPECT_EQ(pixel(tabs[0].bounds.min.x + 1, tabs[0].bounds.min.y + 1), area) << "an inactive tab is not";
  EXPECT_TRUE(drawn(tabs[0].bounds)) << "its label is drawn";

  // Runs before the folder holding settings and recovery is deleted.
  app->shutdown();
  std::filesystem::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
