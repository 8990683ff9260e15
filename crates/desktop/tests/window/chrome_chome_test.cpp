// The home screen in a real window: a pinned folder's newest files listed,
// and the picture kept as an artefact; the All Tools screen's card titles
// on their cards' centre line, and its search taking the keyboard after the
// command palette had it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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

// Every card's title, one row or two, is centred on the card, as its icon
// is: the title's ink in the screenshot has the card's centre halfway
// between its ends.
TEST(AllToolsWindow, CardTitlesAreCentredOnTheirCards) {
  const fs::path dir = window_support::temp_dir("quarn-all-tools-window");
  auto w = window_support::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  w.app->expand_all_tools();
  auto cards = [&] {
    std::vector<tk::AccessNode> out;
    for (const auto& n : w.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && std::abs(n.bounds.width() - 148.0f) < 0.5f &&
          std::abs(n.bounds.height() - 118.0f) < 0.5f)
        out.push_back(n);
    return out;
  };
  ASSERT_TRUE(w.frames_until([&] { return cards().size() >= 4; }));
  const tk::ColorImage shot = w.window->read_pixels();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(w.options.width)) << "one device pixel per point expected";
  window_support::save_png(shot, "all_tools_cards.png");
  auto at = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y) * shot.width + x]; };
  std::size_t measured = 0;
  for (const tk::AccessNode& card : cards()) {
    const int x0 = static_cast<int>(std::lround(card.bounds.min.x)), x1 = static_cast<int>(std::lround(card.bounds.max.x));
    const int y0 = static_cast<int>(std::lround(card.bounds.min.y));
    // The title's first row, 60 points below the card's top; the icon ends
    // above it and the matched line (none without a query) below it.
    if (x0 < 0 || x1 > static_cast<int>(shot.width) || y0 + 76 > static_cast<int>(shot.height)) continue;
    const tk::Color32 fill = at(x0 + 4, y0 + 56);
    int left = x1, right = x0;
    for (int y = y0 + 58; y < y0 + 76; ++y)
      for (int x = x0 + 4; x < x1 - 4; ++x) {
        const tk::Color32 c = at(x, y);
        if (std::abs(c.r - fill.r) + std::abs(c.g - fill.g) + std::abs(c.b - fill.b) <= 150) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    ASSERT_LT(left, right) << card.label << ": no title drawn";
    EXPECT_NEAR((left + right) / 2.0f, card.bounds.center().x, 1.5f) << card.label;
    ++measured;
  }
  EXPECT_GE(measured, 4u);
  w.app->shutdown();
  fs::remove_all(dir);
}

// The palette's field held the keyboard and is gone once the palette
// closes: nothing has focus then, so the screen's search takes it and what
// is typed goes straight in.
TEST(AllToolsWindow, SearchTakesTheKeyboardAfterThePaletteClosed) {
  const fs::path dir = window_support::temp_dir("quarn-all-tools-focus");
  auto w = window_support::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([] { return true; }));
  tk::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  w.press_key(tk::Key::K, ctrl);
  ASSERT_TRUE(w.frames_until([&] { return w.app->palette.open && w.window->ctx().wants_keyboard_input(); }));
  w.press_key(tk::Key::Escape);
  ASSERT_TRUE(w.frames_until([&] { return !w.app->palette.open; }));

  w.app->expand_all_tools();
  auto field_focused = [&] {
    for (const auto& n : w.window->ctx().access().nodes())
      if (n.role == tk::Role::TextInput && w.window->ctx().has_focus(n.id)) return true;
    return false;
  };
  ASSERT_TRUE(w.frames_until(field_focused)) << "the search field never took the keyboard";
  w.frame_with({tk::event::Text{"rot"}});
  w.frame();
  EXPECT_EQ(w.app->tools.all_tools_query, "rot");
  w.app->shutdown();
  fs::remove_all(dir);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
