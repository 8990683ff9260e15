#include <gtest/gtest.h>

#include <map>

#include "harness.hpp"
#include "weft_ui/panes.hpp"
#include "weft_ui/tk/popup.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace panes = weft_ui::panes;
using panes::Edge;
using weft_ui::testing::Harness;

namespace {

enum class Pane : std::uint8_t { Tools = 0, Inspector = 1, Third = 2 };

struct Content : panes::PaneContent<Pane> {
  std::map<Pane, int> bodies;
  float stored_width = NAN;
  void body(tk::Ui&, const Pane& p) override { ++bodies[p]; }
  std::string title(const Pane& p) override { return p == Pane::Tools ? "Tools" : "Inspector"; }
  float min_width(const Pane& p) override { return p == Pane::Tools ? 273.0f : 260.0f; }
  float width(const Pane&) override { return stored_width; }
  bool movable(const Pane&) override { return false; }
  bool closable(const Pane&) override { return true; }
};

struct Layout {
  std::map<Pane, std::pair<std::optional<Edge>, float>> placement;
};

struct HostScene {
  std::vector<Pane> panes{Pane::Tools, Pane::Inspector};
  Layout layout;
  Content content;
  bool cycle_keys = false;
  panes::PaneHostResponse<Pane> response;
  tk::Rect free_after;

  void operator()(tk::Ui& ui) {
    content.bodies.clear();
    auto host = panes::PaneHost(tk::Id::from("host")).cycle_keys(cycle_keys);
    response = host.show<Pane>(
        ui, panes, [&](const Pane& p) { return layout.placement.at(p); }, content);
    free_after = ui.available_rect();
  }
};

template <typename V>
std::vector<V> requests_of(const panes::PaneHostResponse<Pane>& r) {
  std::vector<V> out;
  for (const auto& q : r.requests)
    if (auto* v = std::get_if<V>(&q)) out.push_back(*v);
  return out;
}

}  // namespace

TEST(PaneHost, DuplicatesAreShownOnceAndExtentsFallBackAndClamp) {
  struct Case {
    float stored;
    float content_width;
    float expected;
  };
  for (Case c : {Case{NAN, NAN, 273}, Case{NAN, 300, 300}, Case{10000, NAN, 520}, Case{100, NAN, 273}}) {
    Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {1440, 900});  // wide enough for the 520 limit
    HostScene scene;
    scene.panes = {Pane::Tools, Pane::Tools};
    scene.layout.placement[Pane::Tools] = {Edge::Start, c.stored};
    scene.content.stored_width = c.content_width;
    h.frame(std::ref(scene));
    EXPECT_EQ(scene.content.bodies[Pane::Tools], 1);
    EXPECT_FLOAT_EQ(scene.free_after.left(), c.expected) << c.stored;
  }
}

// Each side pane takes its own extent within [min, max]; the one laid out
// later is further held to the width still free, and only to that: the
// panes never share out the area between them.
TEST(PaneHost, SidePanesTakeTheirExtentsUpToTheWidthStillFree) {
  struct Case {
    float width, tools_stored, inspector_stored;
    float tools, inspector;
  };
  for (Case c : {Case{1440, 340, 320, 340, 320}, Case{1440, 520, 338, 520, 338}, Case{800, 340, 320, 340, 320},
                 Case{600, 340, 320, 340, 260}, Case{500, 340, 320, 340, 160}, Case{300, 600, 320, 300, 0}}) {
    Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {c.width, 600});
    HostScene scene;
    scene.layout.placement[Pane::Tools] = {Edge::Start, c.tools_stored};
    scene.layout.placement[Pane::Inspector] = {Edge::End, c.inspector_stored};
    h.frame(std::ref(scene));
    SCOPED_TRACE(testing::Message() << c.width << " " << c.tools_stored << " " << c.inspector_stored);
    EXPECT_FLOAT_EQ(scene.free_after.left(), c.tools);
    EXPECT_FLOAT_EQ(c.width - scene.free_after.right(), c.inspector);
  }
}

TEST(PaneHost, SplitterOfARightPanel) {
  Harness h;
  HostScene scene;
  scene.panes = {Pane::Inspector};
  scene.layout.placement[Pane::Inspector] = {Edge::End, 300.0f};
  h.frame(std::ref(scene));
  // The panel spans 500..800; its splitter strip 498..502.
  EXPECT_FLOAT_EQ(scene.free_after.right(), 500.0f);
  h.press({500, 300});
  h.frame(std::ref(scene));
  h.move({450, 300});
  h.frame(std::ref(scene));
  auto resizes = requests_of<panes::request::Resize<Pane>>(scene.response);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_FLOAT_EQ(resizes[0].extent, 350.0f) << "dragging left widens a right panel";
  h.release({450, 300});
  h.frame(std::ref(scene));

  // Right with the splitter focused: 8 narrower.
  h.ctx.request_focus(tk::Id::from("host").with(static_cast<std::uint64_t>(std::hash<Pane>{}(Pane::Inspector))).with("splitter"));
  h.frame(std::ref(scene));
  h.key(tk::Key::ArrowRight);
  h.frame(std::ref(scene));
  resizes = requests_of<panes::request::Resize<Pane>>(scene.response);
  ASSERT_EQ(resizes.size(), 1u);
  EXPECT_FLOAT_EQ(resizes[0].extent, 292.0f);

  // A step that ends on the current extent after clamping adds nothing.
  h.screen = tk::Rect::from_min_size({0, 0}, {1440, 600});
  scene.layout.placement[Pane::Inspector] = {Edge::End, 520.0f};
  h.frame(std::ref(scene));
  h.key(tk::Key::ArrowLeft);  // would widen past the maximum
  h.frame(std::ref(scene));
  EXPECT_TRUE(requests_of<panes::request::Resize<Pane>>(scene.response).empty());
}

// The splitter lies above the pages drawn after it in the host's layer, so
// its half over them takes a drag; a window above the host lies above the
// splitter too, even after the splitter was dragged.
TEST(PaneHost, TheSplitterLiesBetweenThePagesAndTheWindowsAboveThem) {
  Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {800, 600});
  HostScene scene;
  scene.panes = {Pane::Inspector};
  scene.layout.placement[Pane::Inspector] = {Edge::End, 300.0f};
  bool pages_dragged = false, window_pressed = false;
  const auto draw = [&](tk::Ui& ui) {
    scene(ui);
    // The pages: a drag surface over all that is left, in the host's layer.
    if (ui.interact(scene.free_after, tk::Id::from("pages"), tk::Sense::drags()).dragged) pages_dragged = true;
    // A window over the lower half of the splitter's strip.
    tk::Area(tk::Id::from("window"), tk::Order::Middle)
        .fixed_pos({450, 400})
        .min_size({100, 100})
        .show(ui.ctx(), [&](tk::Ui& w) {
          if (w.interact(w.max_rect(), tk::Id::from("in-window"), tk::Sense::drags()).drag_started)
            window_pressed = true;
        });
  };
  h.frames(2, draw);
  // The panel spans 500..800; the strip takes a press from 495 to 505.
  h.press({497, 200});
  h.frame(draw);
  h.move({450, 200});
  h.frame(draw);
  EXPECT_EQ(requests_of<panes::request::Resize<Pane>>(scene.response).size(), 1u) << "the half over the pages";
  EXPECT_FALSE(pages_dragged);
  h.release({450, 200});
  h.frames(2, draw);

  h.press({499, 450});
  h.frame(draw);
  h.move({470, 450});
  h.frame(draw);
  EXPECT_TRUE(requests_of<panes::request::Resize<Pane>>(scene.response).empty()) << "under the window";
  EXPECT_TRUE(window_pressed);
  h.release({470, 450});
  h.frame(draw);
}

TEST(PaneHost, FloatingGeometry) {
  auto r = panes::float_rect(std::nullopt, tk::Rect::from_min_size({0, 0}, {1000, 800}), 260, 160);
  EXPECT_EQ(r, tk::Rect::from_min_size({548, 96}, {270, 480}));
  auto fallback = panes::float_rect(std::nullopt, tk::Rect::from_min_size({0, 0}, {NAN, 10}), 100, 160);
  EXPECT_EQ(fallback, tk::Rect::from_min_size({0, 0}, {270, 480}));
  auto saved = panes::float_rect(panes::Geometry{900, NAN, 500, NAN}, tk::Rect::from_min_size({0, 0}, {1000, 800}), 260, 160);
  EXPECT_EQ(saved, tk::Rect::from_min_size({500, 96}, {500, 480}));
}

TEST(PaneHost, FloatingPaneHasChromeAndReportsClose) {
  Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 800});
  HostScene scene;
  scene.panes = {Pane::Inspector};
  scene.layout.placement[Pane::Inspector] = {std::nullopt, NAN};
  h.frames(2, std::ref(scene));
  EXPECT_EQ(scene.content.bodies[Pane::Inspector], 1);
  // Window at (548, 96) size 270 × 480; the close button centred 10 from the right edge of the bar.
  h.click({818 - 10, 96 + 4 + 12}, std::ref(scene));
  auto closes = requests_of<panes::request::Close<Pane>>(scene.response);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].pane, Pane::Inspector);
  // Pressing on the floating window makes it the active pane.
  EXPECT_EQ(scene.response.active, Pane::Inspector);
}

TEST(PaneHost, ActivePaneFollowsPressesButNotPopups) {
  Harness h;
  HostScene scene;
  scene.layout.placement[Pane::Tools] = {Edge::Start, 280.0f};
  scene.layout.placement[Pane::Inspector] = {Edge::End, 280.0f};
  h.frame(std::ref(scene));
  h.click({100, 300}, std::ref(scene));
  EXPECT_EQ(scene.response.active, Pane::Tools);
  h.press({700, 300});
  h.frame(std::ref(scene));
  auto activates = requests_of<panes::request::Activate<Pane>>(scene.response);
  ASSERT_EQ(activates.size(), 1u);
  EXPECT_EQ(activates[0].pane, Pane::Inspector);
  h.release({700, 300});
  h.frame(std::ref(scene));

  // A press inside a popup's layer leaves the active pane alone.
  tk::Popup popup;
  popup.id = tk::Id::from("some-popup");
  popup.anchor = tk::Rect::from_min_size({350, 100}, {50, 20});
  h.ctx.open_popup(popup.id);
  auto with_popup = [&](tk::Ui& ui) {
    scene(ui);
    popup.show(ui.ctx(), [](tk::Ui& p) { p.allocate_space({100, 100}); });
  };
  h.frame(with_popup);
  h.press({370, 150});
  h.frame(with_popup);
  EXPECT_EQ(scene.response.active, Pane::Inspector);
  h.release({370, 150});
  h.frame(with_popup);

  // A press on the free canvas clears it.
  h.ctx.close_all_popups();
  h.frame(std::ref(scene));
  h.press({400, 500});
  h.frame(std::ref(scene));
  EXPECT_FALSE(scene.response.active.has_value());
}

TEST(PaneHost, F6CyclesAndReleasesFocusPastTheEnd) {
  Harness h;
  HostScene scene;
  scene.cycle_keys = true;
  scene.layout.placement[Pane::Tools] = {Edge::Start, 280.0f};
  scene.layout.placement[Pane::Inspector] = {Edge::End, 280.0f};
  h.frame(std::ref(scene));
  h.key(tk::Key::F6);
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.active, Pane::Tools);
  ASSERT_TRUE(h.ctx.focused());
  h.key(tk::Key::F6);
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.active, Pane::Inspector);
  h.key(tk::Key::F6);
  h.frame(std::ref(scene));
  EXPECT_TRUE(scene.response.focus_released);
  EXPECT_FALSE(scene.response.active.has_value());
  EXPECT_FALSE(h.ctx.focused().has_value());
  h.key(tk::Key::F6, tk::Modifiers::SHIFT());
  h.frame(std::ref(scene));
  EXPECT_EQ(scene.response.active, Pane::Inspector);
}

}  // namespace QUARN_TEST_FILE
