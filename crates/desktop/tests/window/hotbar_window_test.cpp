// The hotbar over a document in the real window: a strip along the top runs
// from its right end and one along the right from its bottom, a floating
// bar casts a shadow, and a horizontal bar crowded with tools keeps itself
// and its settings button inside the canvas.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace hb = quarn_desktop::hotbar;

namespace {

class HotbarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-hotbar");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_page("0 0 1 rg 72 72 100 100 re f");
    const auto bytes = b.build();
    const fs::path file = dir_ / "bar.pdf";
    ASSERT_TRUE(ws::write_bytes(file, bytes));
    w_ = ws::open_app(dir_, {file.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const tk::AccessNode* node(std::string_view label) { return ws::node_labelled(w_, label); }
  const tk::AccessNode* command(std::string_view id) {
    const auto* spec = quarn_engine::commands::command(id);
    return spec ? node(quarn_desktop::i18n::t(spec->label)) : nullptr;
  }
  tk::Rect canvas() { return w_.app->view_state.views.at(0).viewport; }
  void settle() { w_.frames_until([] { return false; }, 4); }

  // Docks a full-side strip at `side` holding the user's note and open tools.
  bool dock_strip(std::string_view side) {
    auto& bar = w_.app->prefs.hotbar;
    if (!hb::place(bar, side)) return false;
    bar.full_side = true;
    bar.tools = {"comment.note", "file.open"};
    settle();
    return true;
  }
  // Checks that the strip runs from the far end of `area` (its bottom for a
  // vertical strip, its right for a horizontal one): the settings button at
  // that end, the first core tool next to it, then the user's tools in
  // order. The user's note tool, or null when a node is missing.
  const tk::AccessNode* expect_runs_from_far_end(const tk::Rect& area, bool vertical) {
    const auto* settings = node("Hotbar settings");
    const auto* select = node("Select (V)");
    const auto* note = command("comment.note");
    const auto* open = command("file.open");
    if (!(settings && select && note && open)) {
      ADD_FAILURE() << "the strip lacks one of its buttons";
      return nullptr;
    }
    auto start = [&](const tk::Rect& r) { return vertical ? r.min.y : r.min.x; };
    auto end = [&](const tk::Rect& r) { return vertical ? r.max.y : r.max.x; };
    EXPECT_FLOAT_EQ(end(settings->bounds), end(area) - 6);
    EXPECT_FLOAT_EQ(end(select->bounds), start(settings->bounds) - 8) << "the first core tool is next to the settings";
    EXPECT_LT(end(note->bounds), start(select->bounds));
    EXPECT_LT(end(open->bounds), start(note->bounds)) << "the user's tools run towards the near end, in order";
    return note;
  }
  // An own tool, at its reversed place, still answers a click.
  void expect_click_chooses(const tk::AccessNode* note) {
    ASSERT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
    w_.click(note->bounds.center());
    settle();
    EXPECT_FALSE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool))
        << "the sticky-note tool is chosen";
  }

  fs::path dir_;
  ws::AppWindow w_;
};

TEST_F(HotbarWindow, AStripAlongTheTopRunsFromItsRightEnd) {
  ASSERT_TRUE(dock_strip("top"));
  const auto shown = hb::shown_rect(w_.window->ctx());
  ASSERT_TRUE(shown);
  const tk::Rect area = canvas();
  EXPECT_FLOAT_EQ(shown->min.x, area.min.x);
  EXPECT_FLOAT_EQ(shown->max.x, area.max.x);
  const tk::AccessNode* note = expect_runs_from_far_end(area, false);
  ASSERT_TRUE(note);
  expect_click_chooses(note);
}

TEST_F(HotbarWindow, AStripAlongTheRightRunsFromItsBottom) {
  ASSERT_TRUE(dock_strip("right"));
  const auto shown = hb::shown_rect(w_.window->ctx());
  ASSERT_TRUE(shown);
  const tk::Rect area = canvas();
  EXPECT_FLOAT_EQ(shown->max.x, area.max.x);
  EXPECT_FLOAT_EQ(shown->min.y, area.min.y);
  EXPECT_FLOAT_EQ(shown->max.y, area.max.y);
  const tk::AccessNode* note = expect_runs_from_far_end(area, true);
  ASSERT_TRUE(note);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "hotbar_right_strip.png"));
  expect_click_chooses(note);
}

// A floating bar casts a soft shadow below itself onto what lies under it.
TEST_F(HotbarWindow, AFloatingBarCastsAShadow) {
  settle();
  const auto shown = hb::shown_rect(w_.window->ctx());
  ASSERT_TRUE(shown);
  const auto shot = w_.window->read_pixels();
  auto grey = [&](float x, float y) {
    const tk::Color32 c = shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    return (int(c.r) + int(c.g) + int(c.b)) / 3;
  };
  // Just below the bar's middle against well clear of it, in one column.
  const float x = shown->center().x;
  ASSERT_LT(shown->max.y + 40, canvas().max.y);
  EXPECT_LT(grey(x, shown->max.y + 3), grey(x, shown->max.y + 40) - 3) << "darker under the bar";
  EXPECT_TRUE(ws::save_png(shot, "hotbar_floating_shadow.png"));
}

TEST_F(HotbarWindow, AHorizontalBarFullOfToolsStaysInsideTheCanvas) {
  auto& bar = w_.app->prefs.hotbar;
  bar.vertical = false;
  bar.placed = true;
  bar.position = {1, 0};
  const auto listed = hb::listed_commands("");
  ASSERT_GE(listed.size(), 40u);
  bar.tools.assign(listed.begin() + 2, listed.begin() + 42);
  settle();
  const auto shown = hb::shown_rect(w_.window->ctx());
  ASSERT_TRUE(shown);
  const tk::Rect area = canvas();
  EXPECT_GE(shown->min.x, area.min.x + 10);
  EXPECT_LE(shown->max.x, area.max.x - 10);
  const auto* settings = node("Hotbar settings");
  ASSERT_TRUE(settings);
  EXPECT_LE(settings->bounds.max.x, shown->max.x);
  // Within reach, the settings button opens the popup.
  w_.click(settings->bounds.center());
  settle();
  EXPECT_TRUE(w_.app->hotbar_run.settings_open);
  EXPECT_TRUE(node("Hotbar tools")) << "the popup is drawn";
}

// The settings popup is placed against the whole window, over the side
// panels: docked at the bottom with the Inspector open, the bar has no room
// on its right within what the panels leave, but the window has, so the
// popup opens to the right of the bar, 500 points above its top unless
// that is above the window's top less 12, its content inset by its margin.
TEST_F(HotbarWindow, ThePopupOfABarDockedAtTheBottomOpensRightOfItOverThePanels) {
  w_.app->tools.right_panel = quarn_desktop::state::RightPanel::Comments;
  ASSERT_TRUE(hb::place(w_.app->prefs.hotbar, "bottom"));
  settle();
  const auto shown = hb::shown_rect(w_.window->ctx());
  ASSERT_TRUE(shown);
  const tk::Rect b = w_.window->ctx().screen_rect().shrink(12);
  const float outer = std::clamp(b.width() - 28, 180.0f, 280.0f) + 28;
  ASSERT_LT(shown->max.x + 10 + outer, b.max.x) << "the window has room right of the bar";
  ASSERT_GE(shown->max.x + 10 + outer, w_.window->ctx().content_rect().max.x - 12)
      << "the room the panels leave has none";

  const auto* settings = node("Hotbar settings");
  ASSERT_TRUE(settings);
  w_.click(settings->bounds.center());
  settle();
  ASSERT_TRUE(w_.app->hotbar_run.settings_open);
  const tk::AreaState* popup = w_.window->ctx().area_state(tk::Id::from("hotbar-settings"));
  ASSERT_TRUE(popup);
  EXPECT_FLOAT_EQ(popup->pos.x, shown->max.x + 14);
  EXPECT_FLOAT_EQ(popup->pos.y, std::clamp(shown->min.y - 500, b.min.y, std::max(b.min.y, b.max.y - 480)));
  // Its frame keeps 14 points inside on the left and right and 12 at the
  // top and bottom, so its title sits that far from its corner.
  const auto* title = ws::node_labelled(w_, "Hotbar tools", {.role = tk::Role::Label});
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(title->bounds.min.x - popup->pos.x, 14);
  EXPECT_FLOAT_EQ(title->bounds.min.y - popup->pos.y, 12);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "hotbar_bottom_popup.png"));
}

// The popup's size slider is seen on the popup's own fill: its track has an
// edge and its knob stands out, wherever the knob is.
TEST_F(HotbarWindow, ThePopupsSizeSliderIsSeenOnItsFill) {
  const auto* settings = node("Hotbar settings");
  ASSERT_TRUE(settings);
  w_.click(settings->bounds.center());
  settle();
  ASSERT_TRUE(w_.app->hotbar_run.settings_open);
  const auto* slider = ws::node_labelled(w_, "Toolbar size", {.role = tk::Role::Slider});
  ASSERT_TRUE(slider);
  const auto shot = w_.window->read_pixels();
  const float sx = float(shot.width) / w_.window->ctx().screen_rect().width();
  const float sy = float(shot.height) / w_.window->ctx().screen_rect().height();
  const auto at = [&](float x, float y) {
    return shot.pixels[static_cast<std::size_t>(y * sy) * shot.width + static_cast<std::size_t>(x * sx)];
  };
  const auto light = [](tk::Color32 c) { return int(c.r) + int(c.g) + int(c.b); };
  // The popup's fill, just above the slider's row.
  const tk::Color32 fill = at(slider->bounds.center().x, slider->bounds.min.y - 3);
  const tk::Rect r = slider->bounds;
  int edge = 0, samples = 0, darkest = light(fill);
  for (float x = r.min.x + 10; x < r.max.x - 10; x += 1.0f) {
    ++samples;
    edge += std::abs(light(at(x, r.center().y - 2)) - light(fill)) > 30;
    darkest = std::min(darkest, light(at(x, r.center().y)));
  }
  EXPECT_GE(edge * 2, samples) << "the track's edge is not seen on the popup";
  EXPECT_LT(darkest, light(fill) - 150) << "the knob is not seen on the popup";
}

}  // namespace
}  // namespace QUARN_TEST_FILE
