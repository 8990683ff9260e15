// The Preferences window in a real window: Ctrl+, opens it, typed search
// text highlights both theme cards' titles on screen, the count follows a
// frame later, and Escape empties the search before it closes the window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/language.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs_window/search.hpp"
#include "quarn_desktop/prefs_window/window.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace window = quarn_desktop::prefs_window;

const tk::AccessNode* labelled(const tk::Context& ctx, std::string_view label) {
  for (const auto& n : ctx.access().nodes())
    if (n.label == label) return &n;
  return nullptr;
}

// Pixels inside a node's bounds (in points) that `wanted` accepts.
template <typename Wanted>
std::size_t pixels_where(const ws::AppWindow& w, const tk::ColorImage& shot, tk::Rect r, Wanted wanted) {
  const float sx = static_cast<float>(shot.width) / static_cast<float>(w.options.width);
  const float sy = static_cast<float>(shot.height) / static_cast<float>(w.options.height);
  std::size_t n = 0;
  for (auto y = static_cast<std::size_t>(std::max(0.0f, r.min.y * sy)); y < std::min<std::size_t>(shot.height, r.max.y * sy); ++y)
    for (auto x = static_cast<std::size_t>(std::max(0.0f, r.min.x * sx)); x < std::min<std::size_t>(shot.width, r.max.x * sx); ++x)
      n += wanted(shot.pixels[y * shot.width + x]);
  return n;
}

// Pixels of the highlight colour inside a node's bounds.
std::size_t highlighted_pixels(const ws::AppWindow& w, const tk::ColorImage& shot, tk::Rect r) {
  return pixels_where(w, shot, r, [](tk::Color32 p) { return p == quarn_desktop::prefs_window::search::kHighlightBack; });
}

// Pixels within 2 of `c` on every channel inside a node's bounds.
std::size_t pixels_near(const ws::AppWindow& w, const tk::ColorImage& shot, tk::Rect r, tk::Color32 c) {
  auto near = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 2; };
  return pixels_where(w, shot, r, [&](tk::Color32 p) { return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b); });
}

}  // namespace

// Each theme card's miniature window is drawn in its own palette: the toolbar
// icons in the icon colour, the selected thumbnail's halo in the accent tint,
// the thumbnails' borders and the side panel's lines.
TEST(PrefsWindowOnScreen, ThemeCardsShowAMiniatureWindowInTheirPalette) {
  const std::filesystem::path dir = ws::temp_dir("quarn-prefs-preview");
  ws::AppWindow w = ws::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([&] { return w.app->ready; }, 400));
  tk::Context& ctx = w.window->ctx();
  w.press_key(tk::Key::Comma, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return labelled(ctx, "Light theme") != nullptr; }, 200));
  // The search brings the cards into view.
  window::set_search_text(ctx, "theme");
  for (int i = 0; i < 60; ++i) w.frame();
  const tk::AccessNode* light = labelled(ctx, "Light theme");
  const tk::AccessNode* dark = labelled(ctx, "Dark theme");
  ASSERT_NE(light, nullptr);
  ASSERT_NE(dark, nullptr);
  const tk::Rect light_rect = light->bounds, dark_rect = dark->bounds;
  const tk::ColorImage shot = w.window->read_pixels();
  ASSERT_TRUE(ws::save_png(shot, "prefs_window_theme_cards.png"));
  struct Case {
    const char* what;
    tk::Rect card;
    tk::Color32 colour;
    std::size_t at_least;
  };
  const Case cases[] = {
      {"light icons", light_rect, tk::Color32::rgb(68, 68, 75), 8 * 9},
      {"light accent tint", light_rect, tk::Color32::rgb(227, 236, 253), 20},
      {"light panel lines", light_rect, tk::Color32::rgb(94, 94, 102), 20},
      {"light thumbnail border", light_rect, tk::Color32::rgb(218, 218, 222), 1},
      {"dark icons", dark_rect, tk::Color32::rgb(212, 212, 218), 8 * 9},
      {"dark accent tint", dark_rect, tk::Color32::rgb(36, 54, 87), 20},
      {"dark panel lines", dark_rect, tk::Color32::rgb(174, 174, 182), 20},
  };
  for (const Case& c : cases) EXPECT_GE(pixels_near(w, shot, c.card, c.colour), c.at_least) << c.what;
}

// "Highlight fields" in the Preferences is the setting the open documents
// show: ticking it off takes the highlight off the tab already open.
TEST(PrefsWindowOnScreen, HighlightFieldsReachesTheOpenDocuments) {
  const std::filesystem::path dir = ws::temp_dir("quarn-prefs-highlight");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto file = dir / "one.pdf";
  ASSERT_TRUE(ws::write_bytes(file, b.build({})));
  ws::AppWindow w = ws::open_app(dir, {file.string()}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([&] { return !w.app->view_state.views.empty() && w.app->docs.pending.empty(); }, 900));
  ASSERT_TRUE(w.app->view_state.views[0].highlight_fields);
  tk::Context& ctx = w.window->ctx();
  w.press_key(tk::Key::Comma, tk::Modifiers::CTRL());
  window::set_search_text(ctx, "highlight fields");
  for (int i = 0; i < 60; ++i) w.frame();
  ASSERT_TRUE(ws::click_labelled(w, "Highlight fields", {.role = tk::Role::CheckBox}, 200));
  w.frames_until([] { return false; }, 4);
  EXPECT_FALSE(w.app->prefs.highlight_fields);
  EXPECT_FALSE(w.app->view_state.views[0].highlight_fields);
  w.app->shutdown();
  std::filesystem::remove_all(dir);
}

TEST(PrefsWindowOnScreen, SearchHighlightsBothThemeCardsAndCountsAFrameLater) {
  const std::filesystem::path dir = ws::temp_dir("quarn-prefs");
  ws::AppWindow w = ws::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([&] { return w.app->ready; }, 400));
  tk::Context& ctx = w.window->ctx();

  w.press_key(tk::Key::Comma, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return labelled(ctx, "Search settings…") != nullptr; }, 200));
  const tk::AccessNode* field = labelled(ctx, "Search settings…");
  ASSERT_NE(field, nullptr);
  const tk::Vec2 at = field->bounds.center();
  w.frame_with({tk::event::PointerMoved{at}, tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
  w.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  w.frame_with({tk::event::Text{"theme"}});
  EXPECT_EQ(window::search_text(ctx), "theme");
  EXPECT_EQ(window::published_count(ctx), 2u);
  ASSERT_TRUE(w.frames_until([&] { return labelled(ctx, "2 matches") != nullptr; }, 200));

  // Once the column has eased to the first match, both titles show yellow.
  for (int i = 0; i < 40; ++i) w.frame();
  const tk::AccessNode* light = labelled(ctx, "Light theme");
  const tk::AccessNode* dark = labelled(ctx, "Dark theme");
  ASSERT_NE(light, nullptr);
  ASSERT_NE(dark, nullptr);
  const tk::Rect light_rect = light->bounds, dark_rect = dark->bounds;
  const tk::ColorImage shot = w.window->read_pixels();
  ASSERT_TRUE(ws::save_png(shot, "prefs_window_theme_search.png"));
  EXPECT_GT(highlighted_pixels(w, shot, light_rect), 20u);
  EXPECT_GT(highlighted_pixels(w, shot, dark_rect), 20u);

  // Escape in the focused field empties the search, not the window.
  w.press_key(tk::Key::Escape);
  w.frame();
  EXPECT_EQ(window::search_text(ctx), "");
  ASSERT_TRUE(w.app->dialog_state.dialog);

  // With the field empty (and holding the focus again, as it does whenever
  // nothing else in the window has it) Escape closes the window.
  w.frame();
  const auto focus = ctx.focused();
  const tk::AccessNode* focused = focus ? ctx.access().find(*focus) : nullptr;
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->label, "Search settings…");
  w.press_key(tk::Key::Escape);
  EXPECT_TRUE(w.frames_until([&] { return !w.app->dialog_state.dialog; }, 30));
}

// Rows wrap when the card is narrow: in Russian at the window's own size the
// workspace-mode row (a long label and five long pills) goes on to a second
// line, and every pill of every row in the card lies inside the card.
TEST(PrefsWindowOnScreen, RussianPillRowsWrapInsideTheirCard) {
  const std::filesystem::path dir = ws::temp_dir("quarn-prefs-wrap");
  ws::AppWindow w = ws::open_app(dir, {}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.frames_until([&] { return w.app->ready; }, 400));
  tk::Context& ctx = w.window->ctx();
  const std::string language = w.app->prefs.language;
  w.app->prefs.language = "ru";
  w.frame();
  ASSERT_EQ(quarn_desktop::i18n::current().code(), "ru");
  namespace i18n = quarn_desktop::i18n;
  const std::string heading = i18n::t("Default workspace mode");
  w.press_key(tk::Key::Comma, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return labelled(ctx, i18n::t("Documents and view")) != nullptr; }, 200));
  window::set_search_text(ctx, heading);
  for (int i = 0; i < 60; ++i) w.frame();
  const tk::AccessNode* label = labelled(ctx, heading);
  const tk::AccessNode* title = labelled(ctx, i18n::t("Documents and view"));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(title, nullptr);
  const tk::AccessNode* dialog = nullptr;
  for (const auto& n : ctx.access().nodes())
    if (n.role == tk::Role::Window && n.bounds.contains(title->bounds.center())) dialog = &n;
  ASSERT_NE(dialog, nullptr);
  // The card spans the window's content less the scroll bar's track; its
  // content keeps its 14-point margins.
  const float card_left = dialog->bounds.min.x + quarn_desktop::dialogs::kModalMargin.x;
  const float card_right = dialog->bounds.max.x - quarn_desktop::dialogs::kModalMargin.x - window::kBarWidth;
  // The pill of that text drawn in the Preferences window (the mode bar
  // behind it has pills of the same names).
  auto in_dialog = [&](const std::string& text) -> const tk::AccessNode* {
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::RadioButton && n.label == text && n.parent == dialog->id) return &n;
    return nullptr;
  };
  const std::vector<std::string> pills{
      i18n::t("All tools"),    i18n::t("Read"),          i18n::t("Edit"),
      i18n::t("Convert"),      i18n::t("E-Sign"),        i18n::t("Single page"),
      i18n::t("Two-page view"), i18n::t("Fit to width"), i18n::t("Zoom to page level"),
      i18n::t("Custom"),       i18n::tc("scroll speed", "Slow"), i18n::tc("scroll speed", "Fast")};
  for (const std::string& text : pills) {
    const tk::AccessNode* pill = in_dialog(text);
    ASSERT_NE(pill, nullptr) << text;
    EXPECT_GE(pill->bounds.min.x, card_left) << text;
    EXPECT_LE(pill->bounds.max.x, card_right) << text;
  }
  // The row went on under its label rather than past the card's edge.
  const tk::AccessNode* sign = in_dialog(i18n::t("E-Sign"));
  ASSERT_NE(sign, nullptr);
  EXPECT_GE(sign->bounds.min.y, label->bounds.max.y);
  ASSERT_TRUE(ws::save_png(w.window->read_pixels(), "prefs_window_russian_rows.png"));
  w.app->prefs.language = language;
  w.frame();
}

}  // namespace QUARN_TEST_FILE
