/*
 * Tests the pane chrome: title bar layout, title truncation, edge resizing, clamping to the screen
 * and the floating frame's handles. The pure geometry is called directly, while widgets run in
 * Harness frames. For the frame tests FrameScene feeds the resized window back in, so input queued
 * before a frame shows up in the window after it.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/docking/chrome.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace chrome = weft_ui::docking::chrome;
using weft_ui::docking::resize::AnchoredResize;
using weft_ui::testing::Harness;

TEST(TitleBar, LayoutOfButtonsDragAreaAndTitle) {
  struct Case {
    bool close;
    bool mirrored;
    float close_l, menu_l, menu_r, drag_l, drag_r;
  };
  // The menu ends 2 points before the close button, or at 297 when there is none, and the drag
  // area takes the rest. The mirrored row maps x to 300 - x: the close button's right edge, 278 +
  // 24 = 302, becomes its left edge at -2, and the menu's 276 becomes 24.
  for (Case c : {Case{true, false, 278, 252, 276, 0, 252}, Case{false, false, 0, 273, 297, 0, 273},
                 Case{true, true, -2, 24, 48, 48, 300}}) {
    Harness h;
    chrome::TitleResponse tr;
    h.frame([&](tk::Ui& ui) {
      chrome::TitleBar bar;
      bar.title = "Tools";
      bar.id = tk::Id::from("bar");
      bar.drag_label = "Move Tools pane";
      bar.menu_label = "Pane options";
      if (c.close) bar.close_label = "Close";
      auto style = chrome::ChromeStyle::from_ui(ui);
      style.mirrored = c.mirrored;
      tr = bar.show(ui, tk::Rect::from_min_max({0, 0}, {300, 24}), style);
    });
    ASSERT_TRUE(tr.menu);
    EXPECT_EQ(tr.close.has_value(), c.close);
    if (c.close) {
      EXPECT_FLOAT_EQ(tr.close->rect.left(), c.close_l);
      EXPECT_FLOAT_EQ(tr.close->rect.width(), 24.0f);
    }
    EXPECT_FLOAT_EQ(tr.menu->rect.left(), c.menu_l);
    EXPECT_FLOAT_EQ(tr.menu->rect.right(), c.menu_r);
    EXPECT_FLOAT_EQ(tr.drag.rect.left(), c.drag_l);
    EXPECT_FLOAT_EQ(tr.drag.rect.right(), c.drag_r);
    const tk::AccessNode* drag = h.ctx.access().find(tk::Id::from("bar"));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->label, "Move Tools pane");
    EXPECT_EQ(drag->role, tk::Role::Button);
    EXPECT_EQ(h.ctx.access().find(tk::Id::from("bar").with("menu"))->label, "Pane options");
  }
}

TEST(TitleBar, LongTitlesEndWithAnEllipsis) {
  Harness h;
  h.frame([&](tk::Ui& ui) {
    // One title has spaces and the other is a single word, so cutting must also work inside a
    // word.
    for (std::string title : {"A rather long pane title that cannot fit", "Supercalifragilisticexpialidocious"}) {
      auto row = chrome::truncated(ui, title, 80.0f, {12.0f, true});
      EXPECT_TRUE(row.truncated);
      EXPECT_LE(row.size.x, 80.5f);
      // The ellipsis is one character but three bytes in UTF-8, so the last three bytes are
      // compared.
      EXPECT_EQ(row.text.substr(row.text.size() - 3), "\xE2\x80\xA6");
    }
    auto fits = chrome::truncated(ui, "Tools", 240.0f, {12.0f, true});
    EXPECT_EQ(fits.text, "Tools");
  });
}

TEST(AnchoredResize, LimitsAndRefusals) {
  const tk::Rect bounds = tk::Rect::from_min_max({0, 0}, {1000, 800});
  const tk::Rect window = tk::Rect::from_min_size({100, 100}, {300, 400});
  // The -1 and 0 choose what moves: the left edge does, top and bottom stay. The right edge is
  // fixed at 400, so a minimum width of 273 holds the left edge at 127.
  AnchoredResize left{window, {0, 0}, -1, 0};
  // Dragging the left edge right stops at the minimum width...
  auto r = left.rect({500, 300}, bounds, {273, 38}, {1000, 800});
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->width(), 273.0f);
  EXPECT_FLOAT_EQ(r->right(), 400.0f);
  // ... and left stops at the bounds.
  r = left.rect({-50, 300}, bounds, {273, 38}, {1000, 800});
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->left(), 0.0f);
  EXPECT_FLOAT_EQ(r->top(), 100.0f);

  // A refusal returns nothing rather than a clamped rectangle. The cases are a pointer that is not
  // a number, a minimum of zero, a minimum of 500 above the maximum of 400, and bounds starting at
  // 200 while the window starts at 100.
  EXPECT_FALSE(left.rect({NAN, 0}, bounds, {40, 38}, {1000, 800}));
  EXPECT_FALSE(left.rect({0, 0}, bounds, {0, 38}, {1000, 800}));
  EXPECT_FALSE(left.rect({0, 0}, bounds, {500, 38}, {400, 800}));
  EXPECT_FALSE(left.rect({0, 0}, tk::Rect::from_min_max({200, 0}, {1000, 800}), {40, 38}, {1000, 800}));
  EXPECT_FALSE(left.rect({0, 0}, bounds, {301, 38}, {1000, 800})) << "start already below the minimum";
}

TEST(Clamp, MovesAndShrinksIntoTheScreen) {
  tk::Rect screen = tk::Rect::from_min_size({0, 0}, {400, 300});
  // Too large on both axes, so it shrinks to the screen; the next one fits and is just moved, from
  // 350 to 300 as 350 + 100 passes 400, and from -20 to 0.
  EXPECT_EQ(chrome::clamp(tk::Rect::from_min_size({50, 50}, {500, 500}), screen), screen);
  EXPECT_EQ(chrome::clamp(tk::Rect::from_min_size({350, -20}, {100, 100}), screen),
            tk::Rect::from_min_size({300, 0}, {100, 100}));
  tk::Rect odd = tk::Rect::from_min_size({5, 5}, {10, 10});
  // A screen 2e6 wide or 0 wide is not clamped to; the rectangle comes back unchanged.
  EXPECT_EQ(chrome::clamp(odd, tk::Rect::from_min_size({0, 0}, {2e6f, 10})), odd);
  EXPECT_EQ(chrome::clamp(odd, tk::Rect::from_min_size({0, 0}, {0, 10})), odd);
}

namespace {

// Plays the host of a floating window: it passes the current rectangle to the handles and stores
// the one they return, so a drag builds up over several frames.
struct FrameScene {
  tk::Rect window = tk::Rect::from_min_size({100, 100}, {300, 400});
  tk::Vec2 min_size{273, 160};
  chrome::FrameResponse response;
  void operator()(tk::Ui& ui) {
    chrome::FloatingFrame frame{min_size, {1000, 800}, "Resize pane", tk::Id::from("window")};
    response = frame.handles(ui, window, tk::Rect::from_min_max({0, 0}, {1000, 800}), chrome::ChromeStyle::from_ui(ui));
    if (response.rect) window = *response.rect;
  }
};

}  // namespace

TEST(FloatingFrame, DragEscapeAndRelease) {
  Harness h;
  FrameScene scene;
  h.frame(std::ref(scene));
  // Four edges and four corners.
  EXPECT_EQ(scene.response.responses.size(), 8u);
  // Left edge handle lies at x 100..104, y 112..488.
  h.press({102, 300});
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.started, tk::Id::from("window").with("resize-left"));
  // The press was 2 points inside the edge and that distance is kept, so a pointer at 62 puts the
  // edge at 60 and the width at 400 - 60 = 340.
  h.move({62, 300});
  h.frame(std::ref(scene));
  EXPECT_FLOAT_EQ(scene.window.left(), 60.0f);
  EXPECT_FLOAT_EQ(scene.window.width(), 340.0f);
  // Escape ends the resize where it is.
  h.key(tk::Key::Escape);
  h.move({30, 300});
  h.frame(std::ref(scene));
  h.move({10, 300});
  h.frame(std::ref(scene));
  EXPECT_FLOAT_EQ(scene.window.left(), 60.0f);
  h.release({10, 300});
  h.frame(std::ref(scene));
  // The anchor kept in memory for the drag must be gone after release, or a later drag could start
  // from old geometry.
  EXPECT_FALSE(h.ctx.memory().contains(tk::Id::from("window").with("resize-left").with("anchor")));
}

TEST(FloatingFrame, MinimumIsRaisedAndKeysMoveFocusedEdges) {
  Harness h;
  FrameScene scene;
  scene.min_size = {10, 10};
  scene.window = tk::Rect::from_min_size({100, 100}, {60, 60});
  h.frame(std::ref(scene));
  // Shrinking by keyboard stops at the raised minimum of 40 × 38.
  h.ctx.request_focus(tk::Id::from("window").with("resize"));
  // An arrow key moves an edge by 8 points, as the second half shows. Five presses would take 60
  // down to 20, so the minimum is what stops the width at 40 and the height at 38.
  for (int i = 0; i < 5; ++i) {
    h.key(tk::Key::ArrowLeft);
    h.key(tk::Key::ArrowUp);
    h.frame(std::ref(scene));
  }
  EXPECT_FLOAT_EQ(scene.window.width(), 40.0f);
  EXPECT_FLOAT_EQ(scene.window.height(), 38.0f);

  FrameScene moved;
  h.ctx.request_focus(tk::Id::from("window").with("resize-top-left"));
  h.frame(std::ref(moved));
  h.key(tk::Key::ArrowLeft);
  h.frame(std::ref(moved));
  // The top-left handle moves its own two edges: Left takes x from 100 to 92 while the right edge
  // stays at 400, and Up does the same for y.
  EXPECT_EQ(moved.window, tk::Rect::from_min_max({92, 100}, {400, 500}));
  h.key(tk::Key::ArrowUp);
  h.frame(std::ref(moved));
  EXPECT_EQ(moved.window, tk::Rect::from_min_max({92, 92}, {400, 500}));
}

}  // namespace QUARN_TEST_FILE
