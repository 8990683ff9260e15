#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/floating.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::FloatingWindow;
using weft_ui::testing::Harness;

// A floating window at (120, 100) with a 300-wide body, over a root with a
// button at its top-left that the window does not cover.
struct Scene {
  bool shown = true;
  weft_ui::FloatingResponse response;
  int beside_clicks = 0;
  int body_clicks = 0;
  void operator()(tk::Ui& ui) {
    if (ui.button("Beside").clicked) ++beside_clicks;
    if (!shown) return;
    response = FloatingWindow(tk::Id::from("win"), "Tools")
                   .first_pos({120, 100})
                   .content_width(300)
                   .show(ui.ctx(), [&](tk::Ui& body) {
                     if (body.button("Inside").clicked) ++body_clicks;
                   });
  }
};

TEST(FloatingWindow, OpensAtItsPlaceMovesByItsTitleAndForgetsThePlaceOnceClosed) {
  Harness h;
  Scene scene;
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.rect.min, (tk::Vec2{120, 100}));
  EXPECT_FLOAT_EQ(scene.response.rect.width(), 324.0f) << "the body's width and its margins, fixed";
  const tk::Vec2 grab{200, 100 + FloatingWindow::kTitleHeight / 2};
  h.press(grab);
  h.frame(std::ref(scene));
  h.move(grab + tk::Vec2{40, 30});
  h.frame(std::ref(scene));
  h.release(grab + tk::Vec2{40, 30});
  h.frames(2, std::ref(scene));
  EXPECT_EQ(scene.response.rect.min, (tk::Vec2{160, 130}));
  // Kept while it is shown.
  h.frames(3, std::ref(scene));
  EXPECT_EQ(scene.response.rect.min, (tk::Vec2{160, 130}));
  // Dragged past the screen's edge it stays inside.
  h.press({200, 130 + FloatingWindow::kTitleHeight / 2});
  h.frame(std::ref(scene));
  h.move({-500, -500});
  h.frame(std::ref(scene));
  h.release({-500, -500});
  h.frames(2, std::ref(scene));
  EXPECT_EQ(scene.response.rect.min, (tk::Vec2{0, 0}));
  // Not shown for a frame: it was closed, and opens at its first place.
  scene.shown = false;
  h.frame(std::ref(scene));
  scene.shown = true;
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.rect.min, (tk::Vec2{120, 100}));
  const auto* node = h.ctx.access().find(tk::Id::from("win"));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, tk::Role::Window);
  EXPECT_EQ(node->label, "Tools");
}

TEST(FloatingWindow, CloseButtonReportsAndWhatLiesBesideKeepsThePointer) {
  Harness h;
  Scene scene;
  h.frames(2, std::ref(scene));
  // Not modal: the button beside the window takes its click.
  h.click({20, 10}, std::ref(scene));
  EXPECT_EQ(scene.beside_clicks, 1);
  // The body takes clicks of its own.
  const auto* inside = [&]() -> const tk::AccessNode* {
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == "Inside") return &n;
    return nullptr;
  }();
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->parent, tk::Id::from("win"));
  h.click(inside->bounds.center(), std::ref(scene));
  EXPECT_EQ(scene.body_clicks, 1);
  EXPECT_FALSE(scene.response.close);
  // The close button is centred 10 points in from the title bar's right end.
  const tk::Rect r = scene.response.rect;
  const tk::Vec2 close{r.max.x - 10, r.min.y + FloatingWindow::kTitleHeight / 2};
  h.press(close);
  h.frame(std::ref(scene));
  h.release(close);
  h.frame(std::ref(scene));
  EXPECT_TRUE(scene.response.close);
}

}  // namespace QUARN_TEST_FILE
