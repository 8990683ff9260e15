#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "quarn_desktop/prefs/theme.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;

// Reads one pixel of the window (in points) from a fresh frame's picture.
struct Probe {
  tk::ColorImage shot;
  float sx = 1, sy = 1;
  tk::Color32 at(float x, float y) const {
    return shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
  }
};

// Whether any pixel of the picture is exactly `c`: glyph cores are fully
// covered, so text drawn in `c` leaves some.
bool shows(const tk::ColorImage& shot, tk::Color32 c) {
  return std::ranges::find(shot.pixels, c) != shot.pixels.end();
}

Probe picture(const window_support::AppWindow& w) {
  Probe p;
  p.shot = w.window->read_pixels();
  p.sx = static_cast<float>(p.shot.width) / static_cast<float>(w.options.width);
  p.sy = static_cast<float>(p.shot.height) / static_cast<float>(w.options.height);
  return p;
}

TEST(ChromeThemeWindow, TheHomeBackdropFollowsTheThemeAndInstalledFontsCanBeSwitchedOff) {
  ::setenv("QUARN_SYSTEM_FONTS", "0", 1);
  const std::filesystem::path dir = window_support::temp_dir("quarn-theme");
  window_support::AppWindow w = window_support::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  quarn_desktop::prefs::set_theme_preference(w.app->prefs, quarn_desktop::prefs::ThemePreference::Light, nullptr);

  tk::FontDefinitions installed;
  auto frame = [&] {
    quarn_desktop::app::WindowRequests out;
    w.window->frame([&](tk::Ui& ui) {
      w.app->frame(ui, out);
      installed = ui.ctx().fonts().definitions();
    });
  };
  for (int i = 0; i < 200 && !w.app->ready; ++i) frame();
  ASSERT_TRUE(w.app->ready);
  frame();
  // A point of the home screen away from its lists.
  const float x = static_cast<float>(w.options.width) - 20.0f, y = static_cast<float>(w.options.height) - 20.0f;
  Probe light = picture(w);
  ASSERT_GT(light.shot.width, 0u);
  ASSERT_TRUE(window_support::save_png(light.shot, "chrome_theme_home_light.png"));
  // The central panel's sunken colour.
  EXPECT_EQ(light.at(x, y), tk::Color32::rgb(0xF1, 0xF1, 0xF3));
  // Each palette draws its glyphs afresh (the light one with its own
  // coverage mapping): the text shows in the text colour.
  EXPECT_TRUE(shows(light.shot, tk::Color32::rgb(0x22, 0x22, 0x26)));

  // The preference changes between frames; the very next frame is dark.
  quarn_desktop::prefs::set_theme_preference(w.app->prefs, quarn_desktop::prefs::ThemePreference::Dark, nullptr);
  frame();
  Probe dark = picture(w);
  ASSERT_TRUE(window_support::save_png(dark.shot, "chrome_theme_home_dark.png"));
  EXPECT_EQ(dark.at(x, y), tk::Color32::rgb(0x19, 0x19, 0x1C));
  EXPECT_TRUE(shows(dark.shot, tk::Color32::rgb(0xEC, 0xEC, 0xEF)));

  // With the installed fonts switched off no "system-" face is anywhere.
  ASSERT_TRUE(installed.families.contains(tk::FontFamily::named("medium")));
  for (const auto& [name, data] : installed.font_data) EXPECT_FALSE(name.starts_with("system-")) << name;
  for (const auto& [family, faces] : installed.families)
    for (const auto& face : faces) EXPECT_FALSE(face.starts_with("system-")) << family.name << ": " << face;
  ::unsetenv("QUARN_SYSTEM_FONTS");
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
