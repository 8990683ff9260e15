// The home screen in a real window: a pinned folder's newest files listed,
// and the picture kept as an artefact.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;

TEST(HomeWindow, PinnedFolderListsItsNewestFiles) {
  const fs::path dir = window_support::temp_dir("quarn-home-window");
  const fs::path folder = dir / "Scans";
  fs::create_directories(folder);
  for (int i = 0; i < 150; ++i)
    std::ofstream(folder / ("scan" + std::to_string(100 + i) + ".pdf")) << "%PDF-1.4\n";
  fs::create_directories(folder / "x.pdf");
  std::ofstream(folder / ".hidden.pdf") << "%PDF-1.4\n";

  auto w = window_support::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  w.app->synchronous_jobs = true;
  w.app->docs.recent = {{"report.pdf", "/nowhere/report.pdf", 3, 250000}};
  ASSERT_TRUE(w.app->parts().pinned().pin(folder.string()));

  std::vector<std::string> rows;
  bool more = false;
  auto seen = [&] {
    rows.clear();
    more = false;
    for (const auto& n : w.window->ctx().access().nodes()) {
      if (n.role == tk::Role::Button && n.label.ends_with(".pdf") && n.label.starts_with("scan"))
        rows.push_back(n.label);
      more = more || n.label == "Show 92 more";
    }
    return rows.size() == 8 && more;
  };
  ASSERT_TRUE(w.frames_until(seen)) << rows.size();
  tk::ColorImage shot = w.window->read_pixels();
  ASSERT_GT(shot.width, 0u);
  EXPECT_TRUE(window_support::save_png(shot, "home_pinned_folder.png"));
  w.app->shutdown();
  fs::remove_all(dir);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
