/*
 * Draws a rail of icon buttons in simulated frames and checks its width rule, accessibility nodes,
 * clicks, arrow keys, scrolling and icon size. The tests rebuild an item's id from its value, look
 * up its node in the access tree and use the bounds found there for clicks and measurements. A
 * frame therefore has to be drawn before an item can be looked up.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/panes/rail.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace rail = weft_ui::panes::rail;
using weft_ui::testing::Harness;

namespace {

struct RailScene {
  std::vector<rail::RailItem<int>> items{
      {rail::IconName{"bookmark"}, "Bookmarks", true, std::string("2 new"), true, 1},
      {rail::IconName{"message-square"}, "Comments", true, std::string("1 new"), true, 2},
      {rail::IconName{"no-such-icon"}, "Pages", false, std::nullopt, false, 3},
      {rail::IconName{"bookmark"}, "Duplicate", false, std::nullopt, true, 1},
  };
  // Compared with an item's value, not its position: 1 is Bookmarks, the first entry.
  std::optional<int> selected = 1;
  // Overwritten by every frame, so it holds only what the latest one reported.
  std::optional<rail::RailRequest<int>> request;
  void operator()(tk::Ui& ui) {
    request = rail::Rail::show<int>(ui, rail::Rail(tk::Id::from("rail")).width(49).button(34), items, selected,
                                    [](tk::Ui& foot) { foot.label("v"); });
  }
};

// Has to follow the same steps as the rail's own ids, or each lookup finds nothing. The id comes
// from the value alone, so two items with one value would collide.
tk::Id item_id(int value) {
  return tk::Id::from("rail").with("rail-item").with(static_cast<std::uint64_t>(std::hash<int>{}(value)));
}

// Bounding box of the vertices drawn with textures other than the font atlas.
tk::Rect image_bounds(Harness& h) {
  tk::Rect box = tk::Rect::nothing();
  ImDrawList* list = h.ctx.draw_list(tk::LayerId::background());
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    // ImGui draws plain shapes with the font atlas texture, so this leaves out backgrounds and
    // outlines.
    if (cmd.TextureId == ImGui::GetIO().Fonts->TexID) continue;
    if (h.ctx.fonts().owns_texture(reinterpret_cast<tk::TextureId>(cmd.TextureId))) continue;  // text
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      // Indices count from the command's own vertex offset, so both offsets are needed to reach
      // the right vertex.
      const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
      box = box.unite(tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}));
    }
  }
  return box;
}

}  // namespace

TEST(Rail, WidthRule) {
  struct Case {
    float in, out;
  };
  // NaN and infinity fall back to 48, while finite values are clamped to 0 to 4096.
  for (Case c : {Case{NAN, 48}, Case{INFINITY, 48}, Case{-5, 0}, Case{10000, 4096}, Case{49, 49}})
    EXPECT_FLOAT_EQ(rail::Rail(tk::Id::from("r")).width(c.in).width(), c.out) << c.in;
}

TEST(Rail, ItemsReportSelectionBadgesAndClicks) {
  Harness h;
  RailScene scene;
  h.frame(std::ref(scene));
  const tk::AccessNode* first = h.ctx.access().find(item_id(1));
  const tk::AccessNode* second = h.ctx.access().find(item_id(2));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->label, "Bookmarks");  // the duplicate value is skipped
  EXPECT_EQ(first->selected, true);
  EXPECT_FALSE(first->description) << "the selected item shows no badge";
  EXPECT_EQ(second->description, std::optional<std::string>("1 new"));

  // The centre is worked out before the click draws anything, so the node pointer is not used
  // after the tree may have changed.
  h.click(second->bounds.center(), std::ref(scene));
  ASSERT_TRUE(scene.request);
  EXPECT_EQ(scene.request->value, 2);

  // The disabled item neither reacts to clicks nor highlights on hover.
  tk::Rect disabled = h.ctx.access().find(item_id(3))->bounds;
  EXPECT_FALSE(h.ctx.access().find(item_id(3))->enabled);
  h.click(disabled.center(), std::ref(scene));
  EXPECT_FALSE(scene.request);
}

TEST(Rail, IconFillsTheCentralSquareAndUnknownNamesFallBack) {
  Harness h;
  RailScene scene;
  scene.items = {{rail::IconName{"no-such-icon"}, "Pages", false, std::nullopt, true, 7}};
  scene.selected.reset();
  h.frame(std::ref(scene));
  tk::Rect button = h.ctx.access().find(item_id(7))->bounds;
  EXPECT_FLOAT_EQ(button.width(), 34.0f);
  tk::Rect icon = image_bounds(h);
  // An 18 point icon in a 34 point button leaves 8 points on each side.
  EXPECT_FLOAT_EQ(icon.width(), 18.0f);
  EXPECT_FLOAT_EQ(icon.height(), 18.0f);
  EXPECT_EQ(icon.center(), button.center());
}

TEST(Rail, DownAndUpMoveFocusBetweenItems) {
  Harness h;
  RailScene scene;
  h.frame(std::ref(scene));
  h.ctx.request_focus(item_id(1));
  h.frame(std::ref(scene));
  h.key(tk::Key::ArrowDown);
  h.frame(std::ref(scene));
  EXPECT_TRUE(h.ctx.has_focus(item_id(2)));
  h.key(tk::Key::ArrowUp);
  h.frame(std::ref(scene));
  EXPECT_TRUE(h.ctx.has_focus(item_id(1)));
}

TEST(Rail, FocusedItemScrollsIntoView) {
  Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {300, 150});
  RailScene scene;
  // Twelve buttons of 34 points need at least 408, far more than the 150 point screen, so the last
  // one starts out of sight.
  scene.items.clear();
  for (int v = 0; v < 12; ++v)
    scene.items.push_back({rail::IconName{"square"}, "Item", false, std::nullopt, true, 100 + v});
  h.frame(std::ref(scene));
  h.ctx.request_focus(item_id(100));
  h.frame(std::ref(scene));
  // Eleven steps lead from value 100 to 111, with a frame for each key press.
  for (int i = 0; i < 11; ++i) {
    h.key(tk::Key::ArrowDown);
    h.frame(std::ref(scene));
  }
  h.frames(2, std::ref(scene));
  ASSERT_TRUE(h.ctx.has_focus(item_id(111)));
  tk::Rect last = h.ctx.access().find(item_id(111))->bounds;
  EXPECT_GE(last.top(), 0.0f);
  // Half a point of slack at the lower edge.
  EXPECT_LE(last.bottom(), 150.5f);
}

}  // namespace QUARN_TEST_FILE
