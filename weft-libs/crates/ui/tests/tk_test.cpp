#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "weft_ui/tk/popup.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

TEST(Tk, HeadlessFrameDrawsAndCountsPasses) {
  Harness h;
  auto out = h.frame([](tk::Ui& ui) { ui.label("hello"); });
  ASSERT_NE(out.draw_data, nullptr);
  EXPECT_GT(out.draw_data->TotalVtxCount, 0);
  EXPECT_EQ(h.ctx.pass(), 1u);
  h.frame([](tk::Ui&) {});
  EXPECT_EQ(h.ctx.pass(), 2u);
}

// A frame moves by the time since the frame before; one with none before
// it, or a clock that cannot be trusted, by one ordinary frame; a stall by
// at most a tenth of a second.
TEST(Tk, AFramesTimeIsTheClocksTimeSinceTheFrameBefore) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    std::optional<double> previous;
    double now;
    float seconds;
  };
  const Row rows[] = {
      {"at 60 fps", 10.0, 10.0 + 1.0 / 60.0, 1.0f / 60.0f},
      {"at 90 fps", 10.0, 10.0 + 1.0 / 90.0, 1.0f / 90.0f},
      {"at 30 fps", 2.5, 2.5 + 1.0 / 30.0, 1.0f / 30.0f},
      {"at 240 fps", 0.0, 1.0 / 240.0, 1.0f / 240.0f},
      {"the first frame", std::nullopt, 5.0, 1.0f / 60.0f},
      {"after a stall", 1.0, 4.0, 0.1f},
      {"the same instant", 3.0, 3.0, 1e-4f},
      {"the clock went back", 3.0, 2.0, 1.0f / 60.0f},
      {"an unknown instant before", nan, 2.0, 1.0f / 60.0f},
      {"an unknown instant now", 1.0, nan, 1.0f / 60.0f},
      {"an endless instant now", 1.0, inf, 1.0f / 60.0f},
  };
  for (const Row& row : rows) EXPECT_NEAR(tk::frame_seconds(row.previous, row.now), row.seconds, 1e-6f) << row.name;
}

TEST(Tk, RowsLaidOutRightToLeft) {
  Harness h;
  h.frame([](tk::Ui& ui) {
    tk::Ui area = ui.child(tk::Rect::from_min_size({10, 20}, {200, 40}));
    area.style_mut().spacing.item_spacing = {4, 4};
    tk::Rect first, second;
    area.right_to_left([&](tk::Ui& row) {
      first = row.allocate_space({30, 20});
      row.add_space(6);
      second = row.allocate_space({50, 10});
      // What is left lies left of the last widget.
      EXPECT_FLOAT_EQ(row.available_rect().max.x, second.min.x - 4);
      EXPECT_FLOAT_EQ(row.available_rect().min.x, 10);
    });
    EXPECT_EQ(first, tk::Rect::from_min_size({180, 20}, {30, 20}));
    EXPECT_EQ(second, tk::Rect::from_min_size({120, 20}, {50, 10}));
    // The row's extent counts in the region that holds it.
    EXPECT_FLOAT_EQ(area.min_rect().max.x, 210);
    EXPECT_GE(area.cursor().y, 40);
  });
}

// A wrapping row starts a new line under everything it holds once the next
// widget would pass its right edge; a widget wider than the row stays on a
// line of its own.
TEST(Tk, AWrappingRowGoesOnInANewLine) {
  Harness h;
  h.frame([](tk::Ui& ui) {
    tk::Ui area = ui.child(tk::Rect::from_min_size({10, 20}, {100, 200}));
    area.style_mut().spacing.item_spacing = {4, 6};
    std::vector<tk::Rect> placed;
    area.horizontal_wrapped([&](tk::Ui& row) {
      for (tk::Vec2 size : {tk::Vec2{40, 20}, tk::Vec2{40, 30}, tk::Vec2{40, 10}, tk::Vec2{120, 10}, tk::Vec2{10, 10}})
        placed.push_back(row.allocate_space(size));
    });
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0], tk::Rect::from_min_size({10, 20}, {40, 20}));
    EXPECT_EQ(placed[1], tk::Rect::from_min_size({54, 20}, {40, 30}));
    // Under the taller of the first line's two.
    EXPECT_EQ(placed[2], tk::Rect::from_min_size({10, 56}, {40, 10}));
    EXPECT_EQ(placed[3], tk::Rect::from_min_size({10, 72}, {120, 10}));
    EXPECT_EQ(placed[4], tk::Rect::from_min_size({10, 88}, {10, 10}));
    EXPECT_GE(area.cursor().y, 98);
  });
}

// A scope inside a right-to-left row carries on from the row's cursor: its
// widgets take the place left of the one before it, as the row's own would.
TEST(Tk, AScopeInARightToLeftRowGoesOnFromItsCursor) {
  Harness h;
  h.frame([](tk::Ui& ui) {
    tk::Ui area = ui.child(tk::Rect::from_min_size({10, 20}, {200, 40}));
    area.style_mut().spacing.item_spacing = {4, 4};
    tk::Rect first, scoped, last;
    area.right_to_left([&](tk::Ui& row) {
      first = row.allocate_space({30, 20});
      row.scope([&](tk::Ui& s) { scoped = s.allocate_space({20, 20}); });
      last = row.allocate_space({10, 20});
    });
    EXPECT_EQ(first, tk::Rect::from_min_size({180, 20}, {30, 20}));
    EXPECT_EQ(scoped, tk::Rect::from_min_size({156, 20}, {20, 20}));
    EXPECT_EQ(last, tk::Rect::from_min_size({142, 20}, {10, 20}));
  });
}

// A bottom-up column stacks upwards from its bottom edge, a scope in it
// carries on from its cursor, and what is left lies above the last widget.
TEST(Tk, ColumnsLaidOutBottomUp) {
  Harness h;
  h.frame([](tk::Ui& ui) {
    tk::Ui area = ui.child(tk::Rect::from_min_size({10, 20}, {40, 200}));
    area.style_mut().spacing.item_spacing = {4, 4};
    tk::Rect first, scoped, last;
    area.bottom_up([&](tk::Ui& col) {
      EXPECT_EQ(col.direction(), tk::Direction::BottomUp);
      first = col.allocate_space({30, 20});
      col.add_space(6);
      col.scope([&](tk::Ui& s) { scoped = s.allocate_space({20, 10}); });
      last = col.allocate_space({10, 30});
      EXPECT_FLOAT_EQ(col.available_rect().max.y, last.min.y - 4);
      EXPECT_FLOAT_EQ(col.available_rect().min.y, 20);
    });
    EXPECT_EQ(first, tk::Rect::from_min_size({10, 200}, {30, 20}));
    EXPECT_EQ(scoped, tk::Rect::from_min_size({10, 180}, {20, 10}));
    EXPECT_EQ(last, tk::Rect::from_min_size({10, 146}, {10, 30}));
    // The column's extent counts in the region that holds it.
    EXPECT_FLOAT_EQ(area.min_rect().max.y, 220);
    EXPECT_FLOAT_EQ(area.min_rect().min.y, 20);
  });
}

// The vertical extent of what a frame painted in black-ish shadow colours
// (the fill is white), or none.
std::optional<std::pair<float, float>> shadow_rows(const ImDrawData* data) {
  std::optional<std::pair<float, float>> out;
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      const ImU32 c = v.col;
      const unsigned r = c & 0xff, a = c >> 24;
      if (a == 0 || r > 40) continue;
      if (!out) out = std::pair{v.pos.y, v.pos.y};
      out->first = std::min(out->first, v.pos.y);
      out->second = std::max(out->second, v.pos.y);
    }
  return out;
}

// A framed area's shadow lies under the frame, moved by its offset and
// reaching half its blur (plus the spread) past it; the area's size and
// hits are the frame's alone.
TEST(Tk, AnAreaShadowLiesUnderItsFrame) {
  const tk::Shadow shadow{{0, 4}, 16, 2, tk::Color32::premultiplied(0, 0, 0, 100)};
  for (bool shaded : {false, true}) {
    SCOPED_TRACE(shaded);
    Harness h;
    tk::AreaResponse shown;
    auto draw = [&](tk::Ui& ui) {
      tk::Area area(tk::Id::from("shaded"), tk::Order::Middle);
      area.fixed_pos({100, 100}).min_size({60, 40}).fill(tk::Color32::white(), {}, {6, 6}, 12);
      if (shaded) area.shadow(shadow);
      shown = area.show(ui.ctx(), [](tk::Ui&) {});
    };
    h.frame(draw);
    const tk::FrameOutput out = h.frame(draw);
    EXPECT_EQ(shown.rect, tk::Rect::from_min_size({100, 100}, {60, 40}));
    const auto rows = shadow_rows(out.draw_data);
    if (!shaded) {
      EXPECT_FALSE(rows);
      continue;
    }
    ASSERT_TRUE(rows);
    // 140 + 4 down + 2 spread + 8 (half the blur) below; 100 + 4 − 2 − 8 above.
    EXPECT_NEAR(rows->second, 154.0f, 1.0f);
    EXPECT_NEAR(rows->first, 94.0f, 1.0f);
    EXPECT_NE(h.ctx.layer_at({130, 150}), std::optional<tk::LayerId>(shown.layer)) << "the shadow takes no hits";
  }
}

TEST(Tk, IdentifiersAndMemory) {
  tk::Id a = tk::Id::from("a");
  EXPECT_EQ(a.with("x"), tk::Id::from("a").with("x"));
  EXPECT_NE(a.with("x"), a.with("y"));
  EXPECT_NE(a.with(1), tk::Id::from("b").with(1));

  tk::Memory m;
  m.insert(a, 5);
  EXPECT_EQ(m.read<int>(a), 5);
  EXPECT_EQ(m.get<float>(a), nullptr) << "another type reads as absent";
  EXPECT_EQ(m.take<int>(a), 5);
  EXPECT_FALSE(m.contains(a));
}

TEST(Tk, ConsumingKeysAndText) {
  tk::InputState in;
  tk::RawInput raw;
  raw.events = {tk::event::Key{tk::Key::F, true, false, tk::Modifiers::ALT()},
                tk::event::Key{tk::Key::F, true, false, {}}, tk::event::Text{"f"}, tk::event::Text{"ff"}};
  in.begin(std::move(raw));
  EXPECT_EQ(in.consume_key(tk::Modifiers::ALT(), tk::Key::F), 1);
  EXPECT_EQ(in.count_presses(tk::Key::F), 1);
  in.remove_if([](const tk::Event& e) {
    auto* t = std::get_if<tk::event::Text>(&e);
    return t && t->text == "f";
  });
  EXPECT_EQ(in.events.size(), 2u);
}

// Shift+= types "+": the press is the plus key with Shift still held, so
// Ctrl with it is Ctrl+Shift++ (a turn), and Ctrl++ only by the logical
// match that lets an extra Shift through; the keypad's plus is plus too.
TEST(Tk, KeysMatchByTheCharacterTheyType) {
  tk::InputState in;
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  tk::RawInput raw;
  raw.events = {tk::event::Key{tk::Key::Equals, true, false, tk::Modifiers::CTRL()},
                tk::event::Key{tk::Key::Equals, true, false, ctrl_shift}};
  in.begin(std::move(raw));
  EXPECT_EQ(in.consume_key(ctrl_shift, tk::Key::Equals), 0) << "shifted = is no longer =";
  EXPECT_EQ(in.consume_key(ctrl_shift, tk::Key::Plus), 1) << "the Shift that typed + stays in the chord";
  EXPECT_EQ(in.consume_key(tk::Modifiers::CTRL(), tk::Key::Equals), 1) << "unshifted = stays itself";
  EXPECT_TRUE(in.modifiers.shift) << "the held modifiers are as the keyboard reports them";
  EXPECT_TRUE(in.key_down(tk::Key::Plus));

  // Shift let go before the key: the release still ends the plus press.
  tk::RawInput up;
  up.events = {tk::event::Key{tk::Key::ShiftLeft, false, false, tk::Modifiers::CTRL()},
               tk::event::Key{tk::Key::Equals, false, false, tk::Modifiers::CTRL()}};
  in.begin(std::move(up));
  EXPECT_FALSE(in.key_down(tk::Key::Plus));

  tk::RawInput pad;
  pad.events = {tk::event::Key{tk::Key::Plus, true, false, tk::Modifiers::CTRL()}};
  in.begin(std::move(pad));
  EXPECT_EQ(in.consume_key(tk::Modifiers::CTRL(), tk::Key::Plus), 1);
}

// The style's interact cursor shows over a hovered, enabled button only;
// without one the cursor stays as the frame set it.
TEST(Tk, TheInteractCursorShowsOverAHoveredButton) {
  struct Case {
    std::optional<tk::CursorIcon> style;
    tk::Vec2 pointer;
    bool enabled;
    tk::CursorIcon shown;
  };
  for (const Case& c : {Case{tk::CursorIcon::PointingHand, {5, 5}, true, tk::CursorIcon::PointingHand},
                        Case{tk::CursorIcon::PointingHand, {400, 400}, true, tk::CursorIcon::Default},
                        Case{tk::CursorIcon::PointingHand, {5, 5}, false, tk::CursorIcon::Default},
                        Case{tk::CursorIcon::NotAllowed, {5, 5}, true, tk::CursorIcon::NotAllowed},
                        Case{std::nullopt, {5, 5}, true, tk::CursorIcon::Default}}) {
    weft_ui::testing::Harness h;
    h.ctx.style().visuals.interact_cursor = c.style;
    h.move(c.pointer);
    tk::FrameOutput out;
    for (int i = 0; i < 2; ++i)
      out = h.frame([&](tk::Ui& ui) {
        ui.set_enabled(c.enabled);
        ui.button("Open");
      });
    EXPECT_EQ(out.cursor, c.shown) << c.pointer.x << " enabled " << c.enabled;
  }
}

TEST(Tk, KeysByNameAsSyntheticInputSpellsThem) {
  const struct {
    const char* name;
    std::optional<tk::Key> key;
  } cases[] = {{"A", tk::Key::A},          {"a", tk::Key::A},           {"Num7", tk::Key::Num7},
               {"7", tk::Key::Num7},       {"F25", tk::Key::F25},       {"F26", std::nullopt},
               {"F35", std::nullopt},      {"Escape", tk::Key::Escape}, {"ArrowDown", tk::Key::ArrowDown},
               {"Minus", tk::Key::Minus},  {"-", tk::Key::Minus},       {"Backtick", tk::Key::Backtick},
               {"Enter", tk::Key::Enter},  {"Nope", std::nullopt},      {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(tk::key_from_name(c.name), c.key) << c.name;
}

// Quick presses near one spot count up as one multiple click, on the
// press and on its release; a slow one, a far one or another button starts
// a new run.
TEST(Tk, PressesCountAsMultipleClicks) {
  using B = tk::PointerButton;
  const struct {
    double time;
    tk::Vec2 pos;
    B button;
    std::uint32_t clicks;
  } presses[] = {
      {0.00, {10, 10}, B::Primary, 1},   {0.20, {12, 11}, B::Primary, 2},   {0.45, {12, 11}, B::Primary, 3},
      {0.80, {12, 11}, B::Primary, 1},   {0.90, {30, 11}, B::Primary, 1},   {1.00, {30, 11}, B::Secondary, 1},
      {1.05, {30, 11}, B::Primary, 2},
  };
  tk::InputState in;
  for (const auto& p : presses) {
    tk::RawInput raw;
    raw.time = p.time;
    // A count the sender made up is no part of it.
    raw.events = {tk::event::PointerButton{p.pos, p.button, true, {}, 99},
                  tk::event::PointerButton{p.pos, p.button, false, {}}};
    in.begin(std::move(raw));
    const auto& press = std::get<tk::event::PointerButton>(in.events[0]);
    EXPECT_EQ(press.clicks, p.clicks) << p.time;
    EXPECT_EQ(in.released_clicks(p.button), p.clicks) << p.time;
    EXPECT_EQ(in.released_clicks(p.button == B::Primary ? B::Middle : B::Primary), 0u) << p.time;
  }
}

// A primary press that comes up without travelling past the drag distance
// is a click, with or without a widget under it; the way the pointer went
// counts, not only where it came up, and a release whose press was never
// seen is none.
TEST(Tk, APrimaryReleaseIsAClickUntilThePressTravelsPastTheDragDistance) {
  using B = tk::PointerButton;
  const tk::Vec2 at{100, 100};
  const struct {
    const char* what;
    bool pressed;                 // the press reached the input
    std::vector<tk::Vec2> moves;  // from the press, one frame each
    bool clicked;
  } cases[] = {
      {"still", true, {}, true},
      {"shaky", true, {{3, 2}, {1, 3}}, true},
      {"a drag", true, {{40, 20}, {120, 60}}, false},
      {"out and back", true, {{5, 0}, {0, 0}}, false},
      {"no press seen", false, {}, false},
  };
  for (const auto& c : cases) {
    tk::InputState in;
    const auto frame = [&](std::vector<tk::Event> events) {
      tk::RawInput raw;
      raw.events = std::move(events);
      in.begin(std::move(raw));
    };
    frame({tk::event::PointerMoved{at}});
    if (c.pressed) frame({tk::event::PointerButton{at, B::Primary, true, {}}});
    for (const tk::Vec2 d : c.moves) frame({tk::event::PointerMoved{at + d}});
    EXPECT_FALSE(in.primary_clicked()) << c.what << ": before the release";
    frame({tk::event::PointerButton{c.moves.empty() ? at : at + c.moves.back(), B::Primary, false, {}}});
    EXPECT_EQ(in.primary_clicked(), c.clicked) << c.what;
    frame({});
    EXPECT_FALSE(in.primary_clicked()) << c.what << ": the frame after";
  }
  // Press and release in one frame, as a tap brings them.
  tk::InputState in;
  tk::RawInput raw;
  raw.events = {tk::event::PointerButton{at, B::Primary, true, {}}, tk::event::PointerButton{at, B::Primary, false, {}}};
  in.begin(std::move(raw));
  EXPECT_TRUE(in.primary_clicked());
}

// The secondary button drags only a widget that asks for it; a secondary
// release that ends such a drag is no secondary click, one without a drag is.
TEST(Tk, ASecondaryDragDragsOnlyAWidgetThatAsksForIt) {
  using B = tk::PointerButton;
  constexpr tk::Sense kPlain = tk::Sense::click_and_drag();
  constexpr tk::Sense kPans{.click = true, .drag = true, .focusable = true, .secondary_drag = true};
  const struct {
    tk::Sense sense;
    float moved;
    bool dragged, clicked;
  } cases[] = {
      {kPans, 30, true, false},
      {kPans, 0, false, true},
      {kPlain, 30, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sense.secondary_drag) + " moved " + std::to_string(c.moved));
    Harness h;
    bool started = false, dragged = false, stopped = false, clicked = false, down_on = false;
    auto draw = [&](tk::Ui& ui) {
      const tk::Response r = ui.interact(tk::Rect::from_min_size({100, 100}, {200, 200}), tk::Id::from("w"), c.sense);
      started |= r.drag_started;
      dragged |= r.dragged;
      stopped |= r.drag_stopped;
      clicked |= r.secondary_clicked;
      down_on |= r.is_pointer_down_on || r.clicked;
    };
    h.move({150, 150});
    h.frame(draw);
    h.pending.push_back(tk::event::PointerButton{{150, 150}, B::Secondary, true, {}});
    h.frame(draw);
    for (int i = 1; i <= 3; ++i) {
      h.move({150, 150 + c.moved * i / 3});
      h.frame(draw);
    }
    h.pending.push_back(tk::event::PointerButton{{150, 150 + c.moved}, B::Secondary, false, {}});
    h.frame(draw);
    EXPECT_EQ(started, c.dragged);
    EXPECT_EQ(dragged, c.dragged);
    EXPECT_EQ(stopped, c.dragged);
    EXPECT_EQ(clicked, c.clicked);
    EXPECT_FALSE(down_on) << "the secondary button is no primary press";
    EXPECT_FALSE(h.ctx.active_id()) << "the release ends the press";
  }
}

TEST(Tk, NestedPopupsCloseFromTheInnermostOut) {
  tk::Context ctx;
  tk::Id a = tk::Id::from("a"), b = tk::Id::from("b"), c = tk::Id::from("c");
  ctx.open_popup(a);
  ctx.open_popup(b, a);
  EXPECT_TRUE(ctx.is_deepest_popup(b));
  ctx.open_popup(c, a);  // a sibling submenu replaces b
  EXPECT_FALSE(ctx.is_popup_open(b));
  EXPECT_TRUE(ctx.is_popup_open(c));
  ctx.close_popup(a);
  EXPECT_TRUE(ctx.open_popups().empty());
  ctx.open_popup(a);
  ctx.open_popup(b);  // a new top-level popup closes the others
  EXPECT_EQ(ctx.open_popups(), std::vector<tk::Id>{b});
}

// A menu opened from a button at the window's right edge, or below its
// bottom, moves in so all of it shows.
TEST(Tk, PopupsStayInsideTheWindow) {
  Harness h;
  tk::Popup menu;
  menu.id = tk::Id::from("edge-menu");
  menu.min_width = 160.0f;
  h.ctx.open_popup(menu.id);
  for (tk::Rect anchor : {tk::Rect::from_min_size({770, 40}, {22, 22}), tk::Rect::from_min_size({300, 590}, {22, 8})}) {
    menu.anchor = anchor;
    std::optional<tk::Rect> shown;
    h.frames(3, [&](tk::Ui& ui) {
      if (auto r = menu.show(ui.ctx(), [](tk::Ui& body) { body.allocate_space({150.0f, 120.0f}); }))
        shown = r->rect;
    });
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->max.x, h.screen.max.x + 0.5f);
    EXPECT_LE(shown->max.y, h.screen.max.y + 0.5f);
    EXPECT_GE(shown->min.x, 0.0f);
    EXPECT_GE(shown->min.y, 0.0f);
  }
}

// A click on a disabled row of a menu does nothing: the menu stays open,
// and a click on a row that can be used still closes it.
TEST(Tk, AClickOnADisabledRowLeavesTheMenuOpen) {
  Harness h;
  tk::Popup menu;
  menu.id = tk::Id::from("options-menu");
  menu.anchor = tk::Rect::from_min_size({100, 40}, {22, 22});
  menu.min_width = 160.0f;
  h.ctx.open_popup(menu.id);
  bool shown = false, used = false;
  tk::Rect dead_row, live_row;
  auto draw = [&](tk::Ui& ui) {
    shown = menu.show(ui.ctx(), [&](tk::Ui& body) {
      body.scope([&](tk::Ui& off) {
        off.set_enabled(false);
        dead_row = off.selectable(false, "Paste").rect;
      });
      tk::Response live = body.selectable(false, "Expand");
      live_row = live.rect;
      used = used || live.clicked;
    }).has_value();
  };
  h.frames(2, draw);
  ASSERT_TRUE(shown);
  h.click(dead_row.center(), draw);
  h.frame(draw);
  EXPECT_TRUE(shown) << "the disabled row's click closes nothing";
  EXPECT_TRUE(h.ctx.is_popup_open(menu.id));
  h.click(live_row.center(), draw);
  EXPECT_TRUE(used);
  h.frame(draw);
  EXPECT_FALSE(h.ctx.is_popup_open(menu.id)) << "a row that can be used closes the menu";
}

TEST(Tk, PressesGoToTheTopLayerAndRaiseWindows) {
  Harness h;
  bool a_clicked = false, b_clicked = false;
  auto draw = [&](tk::Ui&) {
    a_clicked = b_clicked = false;
    for (auto [name, pos, flag] : {std::tuple{"A", tk::Vec2{100, 100}, &a_clicked},
                                   std::tuple{"B", tk::Vec2{150, 150}, &b_clicked}}) {
      tk::Area(tk::Id::from(name), tk::Order::Middle).fixed_pos(pos).show(h.ctx, [&, flag = flag](tk::Ui& ui) {
        *flag = ui.allocate_exact({100, 100}, tk::Sense::clicks()).clicked;
      });
    }
  };
  h.frame(draw);
  tk::Vec2 overlap{175, 175};
  EXPECT_EQ(h.ctx.layer_at(overlap)->id, tk::Id::from("B"));
  h.click(overlap, draw);
  EXPECT_TRUE(b_clicked);
  EXPECT_FALSE(a_clicked);
  h.click({110, 110}, draw);  // A alone: raised
  EXPECT_TRUE(a_clicked);
  EXPECT_EQ(h.ctx.layer_at(overlap)->id, tk::Id::from("A"));
}

TEST(Tk, LabelledTexturesOfTheCaller) {
  tk::Context ctx;
  EXPECT_EQ(ctx.max_texture_side(), tk::TextureManager::kHeadlessMaxTextureSide);
  tk::ColorImage image{2, 1, {tk::Color32::rgb(1, 2, 3), tk::Color32::transparent()}};
  const tk::TextureId id = ctx.load_texture("page-7", image);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(ctx.texture_label(id), "page-7");
  ASSERT_NE(ctx.texture_pixels(id), nullptr);
  EXPECT_EQ(ctx.texture_pixels(id)->pixels, image.pixels);
  EXPECT_EQ(ctx.load_texture("empty", tk::ColorImage{0, 4, {}}), 0u);
  ctx.free_texture(id);
  EXPECT_EQ(ctx.texture_label(id), std::nullopt);
  EXPECT_EQ(ctx.texture_pixels(id), nullptr);
}

// One rule turns key presses into clipboard events, for the window
// system's keys and injected ones alike.
TEST(Tk, ClipboardKeysMakeTheirClipboardEvents) {
  using K = tk::Key;
  const tk::Modifiers ctrl = tk::Modifiers::CTRL(), shift = tk::Modifiers::SHIFT(), none;
  struct Case {
    K key;
    tk::Modifiers mods;
    bool pressed;
    std::optional<std::string> clipboard;
    const char* event;  // "copy", "cut", "paste <text>" or ""
  };
  const Case cases[] = {
      {K::C, ctrl, true, "t", "copy"},         {K::Insert, ctrl, true, "t", "copy"},
      {K::X, ctrl, true, "t", "cut"},          {K::Delete, shift, true, "t", "cut"},
      {K::V, ctrl, true, "words", "paste words"}, {K::Insert, shift, true, "w", "paste w"},
      {K::V, ctrl, true, "", ""},              {K::V, ctrl, true, std::nullopt, ""},
      {K::C, ctrl, false, "t", ""},            {K::C, none, true, "t", ""},
      {K::C, tk::Modifiers{.ctrl = true, .shift = true, .command = true}, true, "t", ""},
  };
  for (const Case& c : cases) {
    const auto made = tk::clipboard_event(tk::event::Key{c.key, c.pressed, false, c.mods}, [&] { return c.clipboard; });
    std::string got;
    if (made && std::holds_alternative<tk::event::Copy>(*made)) got = "copy";
    if (made && std::holds_alternative<tk::event::Cut>(*made)) got = "cut";
    if (const auto* p = made ? std::get_if<tk::event::Paste>(&*made) : nullptr) got = "paste " + p->text;
    EXPECT_EQ(got, c.event) << static_cast<int>(c.key) << (c.pressed ? " down" : " up");
  }
  EXPECT_FALSE(tk::clipboard_event(tk::event::Key{K::V, true, false, ctrl}, {})) << "no clipboard to read";
}

}  // namespace QUARN_TEST_FILE
