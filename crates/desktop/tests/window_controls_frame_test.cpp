/*
 * Drives the window buttons, the resize edges and the release repair through a toolkit context fed
 * with synthetic input, with no real window. A frame takes the queued events, passes them through
 * the release repair, runs the drawing callback and closes; the requests that the controls raised
 * are then read from the same context. That context has to live through a whole scenario, because
 * the grab state, the focus and the access nodes are all kept in it. The zone geometry, the repair
 * and the pointer conversion are also called directly on hand-made values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "quarn_desktop/platform/window_controls/window_controls.hpp"

namespace QUARN_TEST_FILE {

namespace wc = quarn_desktop::platform::window_controls;
namespace dp = quarn_desktop::platform::drag_pointer;
namespace tk = weft_ui::tk;

namespace {

// Headless frames with queued synthetic input.
struct Frames {
  tk::Context ctx;
  std::vector<tk::Event> pending;
  double time = 0;
  tk::Rect screen = tk::Rect::from_min_size({0, 0}, {400, 300});

  tk::FrameOutput frame(const std::function<void(tk::Ui&)>& draw) {
    tk::RawInput raw;
    raw.screen_rect = screen;
    // The clock moves on before the frame starts, so the first frame runs at 1/60 s and no two
    // frames of a scenario share a time.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector is valid but not promised to be empty; clearing it keeps this frame's
    // events from being sent again in the next.
    pending.clear();
    // Must run before begin_frame takes the input, so that a release added here is part of this
    // very frame.
    wc::release_after_desktop_grab(ctx, raw);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    return ctx.end_frame();
  }
  void move(tk::Vec2 p) { pending.push_back(tk::event::PointerMoved{p}); }
  // Queues a move ahead of the button event, so the pointer is already at p when the press or
  // release is handled.
  void button(tk::Vec2 p, bool down) {
    move(p);
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, down, {}});
  }
  // Finds the first node with this label in the current access data, or null. The pointer leads
  // into that data, so callers take the bounds or the id from it before they run another frame.
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
};

const std::vector<wc::WindowButton> kAll = {wc::WindowButton::Minimize, wc::WindowButton::Maximize,
                                            wc::WindowButton::Close};

}  // namespace

TEST(WindowControls, ZonesOfANormalAndOfANarrowWindow) {
  using D = wc::ResizeDirection;
  // Corner pieces reach 16 points along an edge and are 5 thick, so on a width of 200 the north
  // band runs from 16 to 200 - 16 = 184.
  auto zones = wc::resize_zones(tk::Rect::from_min_max({0, 0}, {200, 100}));
  ASSERT_EQ(zones.size(), 12u);
  EXPECT_EQ(zones[0], (wc::Zone{D::NorthWest, tk::Rect::from_min_max({0, 0}, {16, 5})}));
  EXPECT_EQ(zones[3], (wc::Zone{D::NorthEast, tk::Rect::from_min_max({195, 5}, {200, 16})}));
  EXPECT_EQ(zones[8], (wc::Zone{D::North, tk::Rect::from_min_max({16, 0}, {184, 5})}));
  EXPECT_EQ(zones[11], (wc::Zone{D::East, tk::Rect::from_min_max({195, 16}, {200, 84})}));
  // Narrower than 32 points: no north or south band, the corners stay.
  auto narrow = wc::resize_zones(tk::Rect::from_min_max({0, 0}, {30, 100}));
  // At a width of 30 the band would start at 16 and end at 30 - 16 = 14. It keeps its index in the
  // list, but its rectangle has no positive width.
  EXPECT_FALSE(narrow[8].rect.is_positive());
  EXPECT_FALSE(narrow[9].rect.is_positive());
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11}) EXPECT_TRUE(narrow[i].rect.is_positive()) << i;
}

TEST(WindowControls, ButtonsFollowTheWindowStateAndSendTheirRequests) {
  struct Case {
    bool maximized;
    const char* label;
    wc::WindowRequest expected;
  };
  const std::vector<Case> cases = {
      {false, "Minimize", wc::request::Minimize{}},
      {false, "Maximize", wc::request::Maximize{}},
      {true, "Restore", wc::request::Restore{}},
      {false, "Close", wc::request::Close{}},
  };
  for (const auto& c : cases) {
    Frames f;
    wc::WindowInfo info{c.maximized, false};
    auto draw = [&](tk::Ui& ui) { wc::buttons(ui, kAll, info); };
    // This first frame only lays the buttons out; without it there would be no access nodes to aim
    // the click at.
    f.frame(draw);
    const tk::AccessNode* n = f.node(c.label);
    ASSERT_NE(n, nullptr) << c.label;
    EXPECT_EQ(n->role, tk::Role::Button);
    EXPECT_EQ(n->bounds.width(), 24.0f);
    tk::Vec2 at = n->bounds.center();
    f.button(at, true);
    f.frame(draw);
    f.button(at, false);
    f.frame(draw);
    // Comparing the whole vector also fails on a second request, so one click has to give exactly
    // one.
    EXPECT_EQ(wc::take_requests(f.ctx), std::vector<wc::WindowRequest>{c.expected}) << c.label;
  }
  // 6 points between buttons, beyond the layout's own spacing.
  Frames f;
  f.frame([&](tk::Ui& ui) {
    ui.horizontal([&](tk::Ui& row) {
      // With the layout's own spacing set to zero, the gap measured below comes from the buttons
      // alone.
      row.style_mut().spacing.item_spacing = {0, 0};
      wc::buttons(row, kAll, {});
    });
  });
  EXPECT_EQ(f.node("Maximize")->bounds.min.x - f.node("Minimize")->bounds.max.x, 6.0f);
}

TEST(WindowControls, KeyboardActivationOfAFocusedButtonActsLikeAClick) {
  Frames f;
  auto draw = [&](tk::Ui& ui) { wc::buttons(ui, kAll, {}); };
  f.frame(draw);
  f.ctx.request_focus(f.node("Close")->id);
  f.pending.push_back(tk::event::Key{tk::Key::Enter, true, false, {}});
  f.frame(draw);
  EXPECT_EQ(wc::take_requests(f.ctx), std::vector<wc::WindowRequest>{wc::request::Close{}});
}

TEST(WindowControls, DraggingAnEdgeHandsTheResizeToTheSystemAndTheReleaseIsRepaired) {
  Frames f;
  wc::WindowInfo info;
  auto draw = [&](tk::Ui&) { wc::resize_edges(f.ctx, info); };
  f.frame(draw);
  // The screen is 400 by 300: y = 298 lies in the bottom 5 points, and x = 200 is well clear of
  // the 16-point corners.
  f.move({200, 298});  // the south band
  auto hover = f.frame(draw);
  EXPECT_EQ(hover.cursor, tk::CursorIcon::ResizeVertical);
  f.button({200, 298}, true);
  f.frame(draw);
  // The request is there after the press alone; no release has been queued yet.
  EXPECT_EQ(wc::take_requests(f.ctx),
            std::vector<wc::WindowRequest>{wc::request::BeginResize{wc::ResizeDirection::South}});
  EXPECT_TRUE(wc::grab_pending(f.ctx));
  // The system ran the resize; the release never came. The next frame gets one.
  f.frame(draw);
  EXPECT_FALSE(wc::grab_pending(f.ctx));
  EXPECT_FALSE(f.ctx.input().is_down(tk::PointerButton::Primary));
  // Maximised: no zones, no cursor.
  info.maximized = true;
  f.move({200, 298});
  EXPECT_EQ(f.frame(draw).cursor, tk::CursorIcon::Default);
}

TEST(WindowControls, ReleaseRepairPlacesTheReleaseWhereItBelongs) {
  using tk::event::PointerButton;
  const tk::Vec2 p{10, 20};
  const tk::Event gone = tk::event::PointerGone{};
  const tk::Event press = PointerButton{p, tk::PointerButton::Primary, true, {}};
  const tk::Event release = PointerButton{p, tk::PointerButton::Primary, false, {}};
  const tk::Event other = PointerButton{p, tk::PointerButton::Secondary, false, {}};
  // The context below has seen no pointer event, so an added release is expected at the origin and
  // not at p.
  const tk::Event synthetic = PointerButton{{0, 0}, tk::PointerButton::Primary, false, {}};
  struct Case {
    const char* what;
    std::vector<tk::Event> in, out;
  };
  // Compares the kind first, so the second get_if cannot give null. Button events must agree in
  // position, button and direction; modifiers are not compared, and other events count as equal by
  // kind alone.
  auto same = [](const tk::Event& a, const tk::Event& b) {
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<PointerButton>(&a)) {
      auto* y = std::get_if<PointerButton>(&b);
      return x->pos == y->pos && x->button == y->button && x->pressed == y->pressed;
    }
    return true;
  };
  const std::vector<Case> cases = {
      {"nothing in the frame", {}, {synthetic}},
      {"other buttons passed over", {other}, {other, synthetic}},
      {"before the first pointer-gone", {gone, gone}, {synthetic, gone, gone}},
      {"before a new press", {press}, {synthetic, press}},
      {"a real release stays", {release}, {release}},
      {"a late real release moves", {gone, release}, {release, gone}},
  };
  for (const auto& c : cases) {
    tk::Context ctx;
    // Arms one grab. The first repair uses it up, which is why the second call on the same context
    // must leave the number of events alone.
    wc::desktop_grab(ctx, wc::request::StartMove{});
    tk::RawInput raw;
    raw.events = c.in;
    wc::release_after_desktop_grab(ctx, raw);
    ASSERT_EQ(raw.events.size(), c.out.size()) << c.what;
    for (std::size_t i = 0; i < c.out.size(); ++i)
      EXPECT_TRUE(same(raw.events[i], c.out[i])) << c.what << " " << i;
    // Without a grab, nothing changes.
    tk::RawInput again;
    again.events = c.in;
    wc::release_after_desktop_grab(ctx, again);
    EXPECT_EQ(again.events.size(), c.in.size());
  }
}

TEST(WindowControls, PointerInWindowPoints) {
  const auto inner = tk::Rect::from_min_size({100, 50}, {800, 600});
  // The scale is divided out before the window's origin is taken off: 300 / 2 - 100 = 50 and 200 /
  // 2 - 50 = 50.
  EXPECT_EQ(dp::in_window(tk::Vec2{300, 200}, inner, 2.0f), (tk::Vec2{50, 50}));
  EXPECT_EQ(dp::in_window(tk::Vec2{0, 0}, inner, 1.0f), (tk::Vec2{-100, -50}));  // outside is fine
  EXPECT_EQ(dp::in_window(std::nullopt, inner, 1.0f), std::nullopt);
  EXPECT_EQ(dp::in_window(tk::Vec2{1, 1}, std::nullopt, 1.0f), std::nullopt);
  // A scale of zero or NaN gives no position at all, so no infinite or NaN coordinate comes out of
  // the division.
  EXPECT_EQ(dp::in_window(tk::Vec2{1, 1}, inner, 0.0f), std::nullopt);
  EXPECT_EQ(dp::in_window(tk::Vec2{1, 1}, inner, std::nanf("")), std::nullopt);
}

}  // namespace QUARN_TEST_FILE
