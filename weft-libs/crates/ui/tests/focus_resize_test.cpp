/*
 * Checks three things: the report of lost window focus, the release of keyboard focus from a
 * widget no longer drawn, and a resize handle worked by pointer, keys and access requests. Each
 * test queues input on a Harness and then runs a frame, because queued input reaches the widgets
 * only with the next frame. HandleScene draws one handle and overwrites its response and movement
 * on each frame, so an expectation has to follow directly after the frame it concerns.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"
#include "weft_ui/focus.hpp"
#include "weft_ui/layout/resize.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::layout::resize::Range;
using weft_ui::layout::resize::ResizeHandle;
using weft_ui::testing::Harness;

TEST(FocusLost, ReportsOnlyTheEdgeSeenFromFrameToFrame) {
  Harness h;
  std::vector<bool> answers;
  auto ask = [&](tk::Ui& ui) { answers.push_back(weft_ui::focus::lost(ui.ctx())); };
  auto ask_twice = [&](tk::Ui& ui) {
    ask(ui);
    ask(ui);
  };
  h.frame(ask);             // first call ever: false
  h.window_focus(false);
  h.frame(ask_twice);       // lost: true, and true again in the same pass
  h.frame(ask);             // no longer an edge
  h.window_focus(true);
  h.frame(ask);             // gaining focus never answers true
  // One answer comes from the first frame, two from ask_twice, and one from each of the last two
  // frames.
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true, false, false}));

  // A pass without a call in between hides the edge.
  answers.clear();
  // The window is focused again here, so the loss that follows is a true edge, but it falls in the
  // frame that never asks.
  h.frame(ask);
  h.window_focus(false);
  h.frame([](tk::Ui&) {});
  h.frame(ask);
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

// The keyboard goes with a widget that is no longer drawn, so "nothing has
// focus" can be asked; focus given ahead of a widget's first frame waits for it.
TEST(FocusGone, WithTheWidgetNoLongerDrawnButWaitsForOneAboutToBe) {
  Harness h;
  std::string text;
  const tk::Id field = tk::Id::from("field");
  auto with_field = [&](tk::Ui& ui) { tk::TextEdit::single_line(text).id(field).show(ui); };
  auto without = [](tk::Ui&) {};

  // Requested before any frame has drawn the field; the first frame that draws it must still find
  // the focus there.
  h.ctx.request_focus(field);
  h.frame(with_field);
  EXPECT_TRUE(h.ctx.has_focus(field));
  h.frame(with_field);
  h.frame(with_field);  // held well past the frame it was given in
  ASSERT_TRUE(h.ctx.has_focus(field));
  h.frame(without);
  EXPECT_EQ(h.ctx.focused(), std::nullopt);

  // Asked for in a frame that does not draw it yet: kept until it is drawn.
  h.frame([&](tk::Ui&) { h.ctx.request_focus(field); });
  // Unlike the frame above that dropped the focus, this one follows a fresh request with which the
  // field has not been drawn yet, so the focus stays.
  h.frame(without);
  EXPECT_TRUE(h.ctx.has_focus(field));
  h.frame(with_field);
  h.frame(with_field);
  h.frame(with_field);
  EXPECT_TRUE(h.ctx.has_focus(field));
}

namespace {

// Serves as the draw callback itself. Pass it with std::ref: Harness takes a std::function, which
// would otherwise copy the scene and leave the results in the copy.
struct HandleScene {
  ResizeHandle handle;
  tk::Response response;
  float movement = 0.0f;
  std::vector<float> moves;
  HandleScene() {
    // The strip is 4 points wide, and a grow of 3 on either side lets the pointer take hold of it
    // from x 295 to 305.
    handle.rect = tk::Rect::from_min_max({298, 0}, {302, 400});
    handle.label = "Resize pane";
    handle.id = tk::Id::from("splitter");
    handle.hover_color = tk::Color32::rgb(1, 0, 0);
    handle.drag_color = tk::Color32::rgb(3, 0, 0);
    handle.focus_color = tk::Color32::rgb(2, 0, 0);
    handle.grow = 3.0f;
    handle.step = 8.0f;
  }
  void operator()(tk::Ui& ui) {
    std::tie(response, movement) = handle.show(ui);
    moves.push_back(movement);
  }
};

}  // namespace

TEST(ResizeHandle, InvalidHandlesAreInert) {
  // Each breaker spoils one field of an otherwise valid handle, among them a range whose lower
  // end, 520, lies above its upper end, 260. The drag from 300 to 340 would move a valid handle.
  for (auto breaker : std::vector<std::function<void(ResizeHandle&)>>{
           [](ResizeHandle& h) { h.step = 0.0f; },
           [](ResizeHandle& h) { h.grow = -1.0f; },
           [](ResizeHandle& h) { h.grow = 5000.0f; },
           [](ResizeHandle& h) { h.range = Range{300, 520, 260}; },
           [](ResizeHandle& h) { h.rect.max.x = NAN; }}) {
    Harness h;
    HandleScene scene;
    breaker(scene.handle);
    h.frame(std::ref(scene));
    h.press({300, 100});
    h.frame(std::ref(scene));
    h.move({340, 100});
    h.frame(std::ref(scene));
    EXPECT_EQ(scene.movement, 0.0f);
    // A node under this id is accepted as long as it is not a splitter; the first find keeps a
    // missing node from being dereferenced.
    EXPECT_FALSE(h.ctx.access().find(scene.handle.id) && h.ctx.access().find(scene.handle.id)->role == tk::Role::Splitter);
  }
}

TEST(ResizeHandle, PointerDragReachesBeyondTheStripAndFocusIsLentForTheDrag) {
  Harness h;
  HandleScene scene;
  h.frame(std::ref(scene));
  h.move({304.5f, 50});  // within grow, outside the strip
  h.frame(std::ref(scene));
  EXPECT_TRUE(scene.response.hovered);
  h.move({306, 50});  // beyond grow
  h.frame(std::ref(scene));
  EXPECT_FALSE(scene.response.hovered);

  h.press({304, 50});
  h.frame(std::ref(scene));
  EXPECT_TRUE(h.ctx.has_focus(scene.handle.id));
  h.move({330, 50});
  h.frame(std::ref(scene));
  // Movement counts from the press, 330 - 304 = 26, and not from the strip's centre at 300, which
  // would give 30.
  EXPECT_FLOAT_EQ(scene.movement, 26.0f);
  EXPECT_TRUE(scene.response.changed);
  h.release({330, 50});
  h.frame(std::ref(scene));
  EXPECT_FALSE(h.ctx.focused().has_value()) << "a handle without focus before the drag gives it back";

  // A handle that had focus keeps it.
  h.ctx.request_focus(scene.handle.id);
  h.press({300, 50});
  h.frame(std::ref(scene));
  h.release({310, 50});
  h.frame(std::ref(scene));
  EXPECT_TRUE(h.ctx.has_focus(scene.handle.id));
}

TEST(ResizeHandle, KeysAndAccessRequests) {
  struct Case {
    std::vector<tk::Key> keys;
    std::vector<tk::event::Access> access;
    bool reversed;
    float expected;
  };
  tk::Id id = tk::Id::from("splitter");
  using A = tk::AccessAction;
  // The value is 300 in a range of 260 to 520. An arrow or an Increment moves one step of 8, two
  // right presses in one frame still give 8, and a reversed handle turns the sign. SetValue 1000
  // is held to the maximum, 520 - 300 = 220, and an arrow in the same frame adds nothing to it.
  const std::vector<Case> cases = {
      {{tk::Key::ArrowLeft}, {}, false, -8.0f},
      {{tk::Key::ArrowRight, tk::Key::ArrowRight}, {}, false, 8.0f},
      {{tk::Key::ArrowLeft, tk::Key::ArrowRight}, {}, false, 0.0f},
      {{tk::Key::ArrowUp}, {}, false, 0.0f},  // not this handle's axis
      {{}, {{id, A::Increment, {}}}, false, 8.0f},
      {{}, {{id, A::Increment, {}}}, true, -8.0f},
      {{tk::Key::ArrowRight}, {{id, A::SetValue, 1000.0}}, false, 220.0f},
      {{}, {{id, A::SetValue, NAN}}, false, 0.0f},
      {{}, {{tk::Id::from("other"), A::Increment, {}}}, false, 0.0f},
  };
  for (const Case& c : cases) {
    Harness h;
    HandleScene scene;
    scene.handle.range = Range{300, 260, 520};
    scene.handle.reversed = c.reversed;
    h.ctx.request_focus(id);
    // Draws the handle once with focus before any input is queued, so the next frame's movement
    // comes from this case alone.
    h.frame(std::ref(scene));
    for (tk::Key k : c.keys) h.key(k);
    for (const auto& a : c.access) h.pending.push_back(a);
    std::size_t before = h.pending.size();
    h.frame(std::ref(scene));
    // The streamed number is the failing case's index, which works because c is a reference into
    // cases.
    EXPECT_FLOAT_EQ(scene.movement, c.expected) << &c - cases.data();
    (void)before;
  }
  // The node carries the splitter role, orientation and range.
  Harness h;
  HandleScene scene;
  scene.handle.range = Range{300, 260, 520};
  h.frame(std::ref(scene));
  const tk::AccessNode* node = h.ctx.access().find(id);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, tk::Role::Splitter);
  // The orientation is that of the strip, 4 wide and 400 high, not of its movement, which is
  // horizontal.
  EXPECT_EQ(node->orientation, tk::Orientation::Vertical);
  EXPECT_EQ(node->max_value, 520.0);
  EXPECT_EQ(node->step, 8.0);
}

TEST(ResizeHandle, ArrowPressesAreTakenFromTheFrame) {
  Harness h;
  HandleScene scene;
  h.ctx.request_focus(scene.handle.id);
  h.frame(std::ref(scene));
  h.key(tk::Key::ArrowRight);
  // Starts at -1 so that a 0 can come only from the count inside the callback.
  int left_after = -1;
  h.frame([&](tk::Ui& ui) {
    // The handle has to be drawn before the count, which stands for a widget drawn later in the
    // same frame.
    scene(ui);
    left_after = ui.ctx().input().count_presses(tk::Key::ArrowRight);
  });
  EXPECT_EQ(left_after, 0);
}

}  // namespace QUARN_TEST_FILE
