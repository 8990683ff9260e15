/*
 * Tests the combo box through simulated input: opening, closing, the side its popup takes, naming,
 * scrolling, picking and its icon. ComboScene draws one combo per frame and records what came of
 * it. Input is queued on the Harness and takes effect in the next frame, so the order of input and
 * frames matters, and some results are read a frame later.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/combo.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace combo = weft_ui::combo;
using weft_ui::testing::Harness;

namespace {

// The upper fields are set by a test before a frame. The lower ones are overwritten by each frame,
// so a pick must be read before the next frame runs.
struct ComboScene {
  tk::Vec2 at{10, 10};
  int rows = 3;
  tk::PopupClose close = tk::PopupClose::CloseOnClick;
  std::optional<weft_ui::RichText> label;
  std::optional<float> height;

  // Filled by each frame.
  tk::Response response;
  std::optional<int> picked;
  bool shown = false;
  std::vector<tk::Rect> row_rects;
  std::vector<tk::Id> row_ids;

  void operator()(tk::Ui& ui) {
    ui.set_cursor(at);
    auto c = combo::ComboBox::with(tk::Id::from("combo"), label);
    c.selected_text("Choice").width(120).close_behavior(close);
    if (height) c.height(*height);
    // The list body does not run while the popup is closed, so without clearing, rows from an
    // earlier frame would seem to be still there.
    row_rects.clear();
    row_ids.clear();
    auto out = c.show_ui(ui, [&](tk::Ui& list) {
      std::optional<int> chosen;
      for (int i = 0; i < rows; ++i) {
        auto r = list.selectable(false, "Row " + std::to_string(i));
        row_rects.push_back(r.rect);
        row_ids.push_back(r.id);
        if (r.clicked) chosen = i;
      }
      return chosen;
    });
    response = out.response;
    // Two levels of optional: the outer one is set when the list was drawn, the inner one when a
    // row was clicked in it. An open list without a click gives shown true and picked empty.
    shown = out.inner.has_value();
    picked = out.inner ? *out.inner : std::nullopt;
  }
};

// Follows the way the widget derives its id from the Ui it is shown in, here the root, so tests
// can look up its access node and popup.
tk::Id combo_id(Harness& h) { return h.ctx.root_ui().id().with(tk::Id::from("combo")); }

}  // namespace

TEST(Combo, OpensOnClickAndClosesByTheRules) {
  struct Case {
    tk::PopupClose close;
    bool click_inside_closes;
    bool click_outside_closes;
  };
  for (Case c : {Case{tk::PopupClose::CloseOnClick, true, true},
                 Case{tk::PopupClose::CloseOnClickOutside, false, true},
                 Case{tk::PopupClose::IgnoreClicks, false, false}}) {
    for (bool inside : {true, false}) {
      Harness h;
      ComboScene scene;
      scene.close = c.close;
      h.frame(std::ref(scene));
      EXPECT_FALSE(scene.shown);
      tk::Vec2 button = scene.response.rect.center();
      h.click(button, std::ref(scene));
      // The click that opened the popup does not close it.
      EXPECT_TRUE(scene.shown);
      h.frame(std::ref(scene));
      ASSERT_TRUE(scene.shown);
      ASSERT_EQ(scene.row_rects.size(), 3u);
      // The outside point is well clear of both the combo at (10, 10) and its list.
      tk::Vec2 target = inside ? scene.row_rects[1].center() : tk::Vec2{700, 500};
      h.click(target, std::ref(scene));
      if (inside) {
        EXPECT_EQ(scene.picked, std::optional<int>(1));
      }
      // The frame that takes the click still draws the list, which is how picked gets its value;
      // whether it closed shows one frame later.
      h.frame(std::ref(scene));
      bool closes = inside ? c.click_inside_closes : c.click_outside_closes;
      EXPECT_EQ(!scene.shown, closes) << static_cast<int>(c.close) << " inside=" << inside;
      // Escape closes in every mode; a click on the button toggles.
      if (scene.shown) {
        h.key(tk::Key::Escape);
        h.frame(std::ref(scene));
        h.frame(std::ref(scene));
        EXPECT_FALSE(scene.shown);
      }
      // The popup is closed at this point in all cases, so the first click opens it and the second
      // closes it.
      h.click(button, std::ref(scene));
      EXPECT_TRUE(scene.shown);
      h.click(button, std::ref(scene));
      h.frame(std::ref(scene));
      EXPECT_FALSE(scene.shown);
    }
  }
}

TEST(Combo, PopupKeepsItsSideWhileOpenAndIsPlacedAnewOnReopen) {
  Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {400, 300});
  ComboScene scene;
  scene.at = {10, 250};  // near the bottom: the list does not fit below
  scene.rows = 6;
  h.frame(std::ref(scene));
  tk::Vec2 button = scene.response.rect.center();
  h.click(button, std::ref(scene));
  // The first frame measures the popup, and the side can be chosen by its real size after that.
  h.frames(2, std::ref(scene));
  ASSERT_TRUE(scene.shown);
  // Reads the popup's area from the context at the time of the call. It dereferences the state and
  // its size, so the popup must have been laid out before.
  auto popup_rect = [&] {
    const auto* st = h.ctx.area_state(combo::popup_id(combo_id(h)));
    return tk::Rect::from_min_size(st->pos, *st->size);
  };
  EXPECT_LE(popup_rect().bottom(), scene.response.rect.top() + 0.5f) << "opens above once its size is known";

  // The window grows: there would be room below now, but the side stays.
  h.screen = tk::Rect::from_min_size({0, 0}, {400, 900});
  h.frames(2, std::ref(scene));
  EXPECT_LE(popup_rect().bottom(), scene.response.rect.top() + 0.5f);

  // Closed and reopened, it is placed anew: below.
  h.key(tk::Key::Escape);
  h.frames(2, std::ref(scene));
  ASSERT_FALSE(scene.shown);
  h.click(button, std::ref(scene));
  h.frames(2, std::ref(scene));
  ASSERT_TRUE(scene.shown);
  EXPECT_GE(popup_rect().top(), scene.response.rect.bottom() - 0.5f);
}

TEST(Combo, SideTakesTheRoomierSideWhenNeitherFits) {
  // side() straight: a popup 300 high never fits a 200-high screen.
  struct Case {
    float anchor_top;
    bool expect_above;
  };
  // The anchor is 20 high. At top 150 there are 150 points above and 200 - 170 = 30 below, so
  // above wins; at top 30 there are 30 above and 150 below, so below wins.
  for (Case c : {Case{150.0f, true}, Case{30.0f, false}, Case{90.0f, false}}) {
    Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {400, 200});
    tk::Popup p;
    p.id = tk::Id::from("p");
    p.anchor = tk::Rect::from_min_size({10, c.anchor_top}, {100, 20});
    p.fallbacks = {tk::Placement::above_start()};
    h.ctx.open_popup(p.id);
    // side() needs the fallbacks to choose from, but show must draw at the side already chosen, so
    // they are taken out for the call and put back for the next frame.
    auto draw = [&](tk::Ui&) {
      auto [placement, remembered] = combo::side(h.ctx, p);
      p.placement = placement;
      auto fallbacks = p.fallbacks;
      p.fallbacks.clear();
      p.show(h.ctx, [](tk::Ui& ui) { ui.allocate_space({100, 300}); });
      p.fallbacks = fallbacks;
    };
    h.frames(3, draw);
    // The bindings are declared empty first because side() is called inside the frame's lambda,
    // which assigns them through std::tie.
    auto [placement, remembered] = std::pair<tk::Placement, bool>{};
    h.frame([&](tk::Ui&) { std::tie(placement, remembered) = combo::side(h.ctx, p); });
    EXPECT_TRUE(remembered);
    // Tie (90: 90 above, 90 below) keeps the first choice, below.
    EXPECT_EQ(placement == tk::Placement::above_start(), c.expect_above) << c.anchor_top;
  }
}

TEST(Combo, LabelJoinsTheResponseAndNamesTheWidget) {
  Harness h;
  ComboScene plain;
  h.frame(std::ref(plain));
  const tk::AccessNode* node = h.ctx.access().find(combo_id(h));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, tk::Role::ComboBox);
  EXPECT_EQ(node->label, "Choice");
  EXPECT_FALSE(plain.response.labelled);

  // A click reports the widget with its role and name.
  h.press(plain.response.rect.center());
  h.frame(std::ref(plain));
  h.release(plain.response.rect.center());
  // Press and release fall in separate frames, and the click is reported by the one that sees the
  // release, so its output is the one to keep.
  auto out = h.frame(std::ref(plain));
  ASSERT_FALSE(out.events.empty());
  EXPECT_EQ(out.events[0].kind, tk::WidgetEvent::Kind::Clicked);
  EXPECT_EQ(out.events[0].role, tk::Role::ComboBox);
  EXPECT_EQ(out.events[0].label, "Choice");
  // The click opened the popup; it is closed again because the next scenes use the same combo id.
  h.key(tk::Key::Escape);
  h.frame(std::ref(plain));

  ComboScene labelled;
  labelled.label = weft_ui::RichText("Paper size");
  h.frame(std::ref(labelled));
  // The response covers label and button together, so it must be clearly wider than the button
  // alone.
  EXPECT_GT(labelled.response.rect.width(), plain.response.rect.width() + 20);
  EXPECT_TRUE(labelled.response.labelled);
  EXPECT_EQ(h.ctx.access().find(combo_id(h))->label, "Paper size");

  ComboScene empty_label;
  empty_label.label = weft_ui::RichText("");
  // An empty label counts as no label.
  h.frame(std::ref(empty_label));
  EXPECT_FALSE(empty_label.response.labelled);
}

TEST(Combo, TallListScrollsWithinTheLimit) {
  for (float limit : {80.0f, -50.0f}) {
    Harness h;
    ComboScene scene;
    scene.rows = 40;
    scene.height = limit;
    h.frame(std::ref(scene));
    h.click(scene.response.rect.center(), std::ref(scene));
    h.frames(2, std::ref(scene));
    ASSERT_TRUE(scene.shown);
    const auto* st = h.ctx.area_state(combo::popup_id(combo_id(h)));
    ASSERT_TRUE(st && st->size);
    const auto& style = h.ctx.style();
    // Forty rows exceed both limits, so the limit sets the height. A negative limit counts as 0,
    // which leaves just the top and bottom margins.
    float expected = std::max(0.0f, limit) + 2 * style.spacing.menu_margin.y;
    EXPECT_NEAR(st->size->y, expected, 1.0f) << limit;
    const tk::AccessNode* list = h.ctx.access().find(combo::popup_id(combo_id(h)));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role, tk::Role::ListBox);
  }
}

TEST(Combo, DefaultIconIsACentredDownTriangle) {
  Harness h;
  // A layer of its own keeps other drawing out of the vertex buffer measured below.
  tk::LayerId layer{tk::Order::Tooltip, tk::Id::from("icon-layer")};
  h.frame([&](tk::Ui&) {
    tk::Painter painter(h.ctx, layer, h.ctx.screen_rect());
    // Anti-aliasing adds fringe vertices outside the shape, which would widen the measured bounds.
    h.ctx.draw_list(layer)->Flags &= ~ImDrawListFlags_AntiAliasedFill;  // exact corners
    tk::WidgetVisuals v;
    v.fg_stroke.color = tk::Color32::rgb(255, 0, 0);
    // The triangle should be 14 by 9 points, reaching 7 to the sides of the centre and 4.5 above
    // and below it.
    combo::paint_default_icon(painter, tk::Rect::from_min_size({100, 100}, {20, 20}), v);
    ImDrawList* list = h.ctx.draw_list(layer);
    float minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (const ImDrawVert& vert : list->VtxBuffer) {
      minx = std::min(minx, vert.pos.x);
      maxx = std::max(maxx, vert.pos.x);
      miny = std::min(miny, vert.pos.y);
      maxy = std::max(maxy, vert.pos.y);
      // ImGui's default packing puts red in the lowest byte, and the mask leaves alpha out.
      EXPECT_EQ(vert.col & 0xffffff, 0x0000ffu);
    }
    // 70 % × 45 % of the 20-point square, centred on (110, 110).
    EXPECT_NEAR(minx, 103.0f, 0.01f);
    EXPECT_NEAR(maxx, 117.0f, 0.01f);
    EXPECT_NEAR(miny, 105.5f, 0.01f);
    EXPECT_NEAR(maxy, 114.5f, 0.01f);
  });
}

// However a row is picked (the pointer, Down and Enter, the accessibility
// click), the popup closes, and the frame that took the pick asks for the
// next one, which draws the list closed.
TEST(Combo, APickByKeyOrAccessibilityClosesTheListAndAsksForAFrame) {
  enum class By { Pointer, Keys, Access };
  for (By by : {By::Pointer, By::Keys, By::Access}) {
    SCOPED_TRACE(static_cast<int>(by));
    Harness h;
    ComboScene scene;
    h.frame(std::ref(scene));
    h.click(scene.response.rect.center(), std::ref(scene));
    h.frame(std::ref(scene));
    ASSERT_TRUE(scene.shown);
    ASSERT_EQ(scene.row_ids.size(), 3u);
    tk::FrameOutput out;
    if (by == By::Pointer) {
      // The release, like Enter and the accessibility click in the other branches, is only queued;
      // the shared frame after the branches takes the pick, so out belongs to that frame in all
      // three cases.
      h.press(scene.row_rects[1].center());
      h.frame(std::ref(scene));
      h.release(scene.row_rects[1].center());
    } else if (by == By::Keys) {
      // Two presses of Down, with a frame after each, bring the focus to row 1, the row the other
      // two ways pick.
      h.key(tk::Key::ArrowDown);
      h.frame(std::ref(scene));
      h.key(tk::Key::ArrowDown);
      h.frame(std::ref(scene));
      h.key(tk::Key::Enter);
    } else {
      // The row is addressed by the id recorded in the previous frame, which still fits because
      // the same calls in the same order give the same ids.
      h.pending.push_back(tk::event::Access{scene.row_ids[1], tk::AccessAction::Click, std::nullopt});
    }
    out = h.frame(std::ref(scene));
    EXPECT_EQ(scene.picked, std::optional<int>(1));
    EXPECT_TRUE(out.repaint);
    out = h.frame(std::ref(scene));
    EXPECT_FALSE(scene.shown);
    // With nothing more done, no further frame is asked for.
    EXPECT_FALSE(out.repaint);
  }
}

TEST(Combo, MovedIntoTheArea) {
  Harness h;
  ComboScene scene;
  h.frame(std::ref(scene));
  tk::Id popup = combo::popup_id(combo_id(h));
  EXPECT_FALSE(combo::moved_into(h.ctx, popup)) << "no recorded rectangle, focus elsewhere";
  h.click(scene.response.rect.center(), std::ref(scene));
  h.frame(std::ref(scene));
  tk::Vec2 inside = scene.row_rects[0].center();
  bool pressed_inside = false, pressed_outside = false, focus_inside = false;
  h.press(inside);
  // The question is put inside the frame that handles the press, after the scene has drawn the
  // popup.
  h.frame([&](tk::Ui& ui) {
    scene(ui);
    pressed_inside = combo::moved_into(ui.ctx(), popup);
  });
  h.release(inside);
  h.frame(std::ref(scene));
  h.press({790, 590});
  h.frame([&](tk::Ui& ui) {
    scene(ui);
    pressed_outside = combo::moved_into(ui.ctx(), popup);
  });
  h.release({790, 590});
  h.frame(std::ref(scene));
  // Keyboard focus on a row of the popup counts too.
  h.click(scene.response.rect.center(), std::ref(scene));
  // With the list open again after the click outside, Down moves the focus onto a row. The check
  // comes a frame later with no press going on, so focus alone has to make it true.
  h.key(tk::Key::ArrowDown);
  h.frame(std::ref(scene));
  h.frame([&](tk::Ui& ui) {
    scene(ui);
    focus_inside = combo::moved_into(ui.ctx(), popup);
  });
  EXPECT_TRUE(pressed_inside);
  EXPECT_FALSE(pressed_outside);
  EXPECT_TRUE(focus_inside);
}

// An icon-only combo asked for less room than its icon and padding keeps the
// width asked for; a combo with a text, or given more room, looks as before.
TEST(Combo, AnIconOnlyComboNarrowerThanItsPaddingKeepsTheWidthAskedFor) {
  tk::Style style;
  style.spacing.button_padding.x = 10.0f;
  const float padded_icon = style.spacing.icon_width + 2 * style.spacing.button_padding.x;
  // The second case has room to spare and the third falls back to the style's combo width. The
  // last repeats the narrow width with a text, where the content may widen the box.
  const struct {
    std::optional<float> width;
    const char* text;
    float shown;  // negative: wider than the width asked for
  } cases[] = {{24.0f, nullptr, 24.0f}, {120.0f, nullptr, 120.0f}, {std::nullopt, nullptr, style.spacing.combo_width},
               {24.0f, "Choice", -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width.value_or(0) << " " << (c.text ? c.text : "(icon only)"));
    Harness h;
    // Set before the frame because a Ui copies the context's style when it is built.
    h.ctx.style() = style;
    tk::Rect rect;
    h.frame([&](tk::Ui& ui) {
      auto box = combo::ComboBox::with(tk::Id::from("combo"));
      if (c.width) box.width(*c.width);
      if (c.text) box.selected_text(c.text);
      rect = box.show_ui(ui, [](tk::Ui&) { return 0; }).response.rect;
    });
    if (c.shown >= 0) EXPECT_FLOAT_EQ(rect.width(), c.shown);
    else EXPECT_GT(rect.width(), std::max(*c.width, padded_icon));
  }
  // Guards the table: if the style's icon shrank to 4 points or less, 24 would be enough and the
  // first case would prove nothing.
  EXPECT_GT(padded_icon, 24.0f) << "the first case asks for less than the icon and its padding";
}

}  // namespace QUARN_TEST_FILE
