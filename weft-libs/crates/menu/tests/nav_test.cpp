#include "weft_menu/bar.hpp"
#include "weft_menu/bar/nav.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_menu::bar;
using namespace weft_menu::bar::nav;
namespace tk = weft_ui::tk;

// A context inside its first frame (pass 1).
struct Frame {
  tk::Context ctx;
  Frame() { ctx.begin_frame(tk::RawInput{}); }
  ~Frame() { ctx.end_frame(); }
  void next() {
    ctx.end_frame();
    ctx.begin_frame(tk::RawInput{});
  }
};

Id id(std::uint64_t v) { return Id::from_raw(v); }

TEST(Heading, AimTriangleTowardTheNearEdge) {
  const Rect sub{{100, 50}, {200, 150}};
  const Vec2 from{90, 60};
  EXPECT_TRUE(heading(from, {95, 80}, sub));    // diagonally toward the left edge
  EXPECT_FALSE(heading(from, {90, 30}, sub));   // straight up
  EXPECT_FALSE(heading(from, {100, 200}, sub)); // below the 24-point extension
  EXPECT_TRUE(heading(from, {100, 26}, sub));   // exactly the extended corner
  EXPECT_TRUE(heading(from, from, sub));        // the apex itself lies on the border
  EXPECT_FALSE(heading(from, {95, 80}, Rect{{100, 50}, {100, 150}}));
  EXPECT_FALSE(heading(from, {95, 80}, Rect::nothing()));
  // A submenu to the left is reached through its right edge.
  EXPECT_TRUE(heading({250, 60}, {210, 90}, sub));
}

Nav with_rows(std::vector<bool> selectable) {
  Nav nav;
  nav.rows.emplace_back();
  for (std::size_t i = 0; i < selectable.size(); ++i) nav.rows[0].push_back(Row{std::nullopt, id(i + 1), {}, {}, selectable[i]});
  nav.holds.resize(1);
  nav.holds[0].state = HoldState::Armed;
  return nav;
}

TEST(Step, WrapsAndSkipsDisabledRows) {
  Nav nav = with_rows({false, true, false, true, false});
  nav.step(0, true);
  EXPECT_EQ(nav.cursor[0], 1u);
  EXPECT_TRUE(nav.reveal);
  EXPECT_EQ(nav.holds[0].state, HoldState::Off);
  nav.step(0, true);
  EXPECT_EQ(nav.cursor[0], 3u);
  nav.step(0, true);
  EXPECT_EQ(nav.cursor[0], 1u);
  nav.step(0, false);
  EXPECT_EQ(nav.cursor[0], 3u);

  Nav back = with_rows({true, true, false});
  back.step(0, false);
  EXPECT_EQ(back.cursor[0], 1u);

  Nav none = with_rows({false, false});
  none.step(0, true);
  EXPECT_TRUE(none.cursor.empty());
  Nav empty;
  empty.step(3, true);
  EXPECT_TRUE(empty.cursor.empty());
}

TEST(Step, DropsTheHighlightsOfDeeperLevels) {
  Nav nav = with_rows({true, true});
  nav.rows.push_back({Row{std::nullopt, id(9), {}, {}, true}});
  nav.cursor = {0u, 0u};
  nav.focus_level = 1;
  nav.step(0, true);
  EXPECT_EQ(nav.cursor.size(), 1u);
  EXPECT_EQ(nav.focus_level, 0u);
}

TEST(OpenSub, EntersTheNewLevelWithoutAHighlight) {
  Frame f;
  Nav nav = with_rows({true, true});
  nav.level_ids = {id(1)};
  nav.cursor = {1u, 0u, 0u};
  nav.open_sub(f.ctx, 0, id(2));
  EXPECT_EQ(nav.focus_level, 1u);
  EXPECT_EQ(nav.cursor.size(), 1u);
  EXPECT_EQ(nav.enter_level, 1u);
  EXPECT_EQ(nav.open_sub_of(f.ctx, 0), submenu_id(id(2)));
  // The popup state lapses when the level was not shown in this pass or the one before.
  f.next();
  EXPECT_TRUE(nav.open_sub_of(f.ctx, 0));
  f.next();
  EXPECT_FALSE(nav.open_sub_of(f.ctx, 0));
  Nav outside;
  outside.open_sub(f.ctx, 0, id(2));
  EXPECT_FALSE(outside.enter_level);
}

TEST(AfterRow, MovingPointerTakesTheHighlightRestingPointerDoesNot) {
  Frame f;
  Nav nav = with_rows({true, true});
  nav.cursor = {0u};
  RowResponse hovered{id(2), {}, true};
  nav.after_row(f.ctx, 0, 1, false, hovered, false);
  EXPECT_EQ(nav.cursor[0], 0u);
  nav.after_row(f.ctx, 0, 1, false, hovered, true);
  EXPECT_EQ(nav.cursor[0], 1u);
  EXPECT_TRUE(f.ctx.repaint_signal()->pending());
  // Right after a hold ends, the row under a resting pointer takes it once.
  nav.hover_level = 0;
  nav.after_row(f.ctx, 0, 0, false, RowResponse{id(1), {}, true}, false);
  EXPECT_EQ(nav.cursor[0], 0u);
  EXPECT_FALSE(nav.hover_level);
}

TEST(Hold, KeepsTheSubmenuWhileHeadingTowardIt) {
  Frame f;
  tk::Context& ctx = f.ctx;
  Nav nav = with_rows({true});
  nav.holds[0] = Hold{};
  nav.level_ids = {id(1)};
  const Rect row{{0, 0}, {100, 20}};
  const RowResponse response{id(7), row, true};
  nav.set_open_sub(ctx, 0, submenu_id(id(7)));
  ctx.input().pointer_pos = Vec2{90, 10};
  EXPECT_FALSE(nav.hold(ctx, 0, 0, response, Rect::nothing()));
  EXPECT_EQ(nav.holds[0].state, HoldState::Armed);

  // Not held while the next level's rectangle is unknown.
  ctx.input().pointer_pos = Vec2{95, 25};
  EXPECT_FALSE(nav.hold(ctx, 0, 0, response, Rect::nothing()));
  EXPECT_EQ(nav.holds[0].state, HoldState::Holding);

  const Id moved_at = weft_menu::bar::keys::fixed_key("pointer-moved-at");
  nav.holds[0] = Hold{id(7), 0, {90, 10}, HoldState::Armed};
  const Rect sub{{100, 0}, {200, 120}};
  ctx.memory().insert<double>(moved_at, ctx.input().time - 0.1);
  EXPECT_TRUE(nav.hold(ctx, 0, 0, response, sub));
  ctx.memory().insert<double>(moved_at, ctx.input().time - 0.3);
  EXPECT_FALSE(nav.hold(ctx, 0, 0, response, sub));  // the pointer rested too long
  ctx.memory().insert<double>(moved_at, ctx.input().time);
  ctx.input().pointer_pos = Vec2{91, 100};
  EXPECT_FALSE(nav.hold(ctx, 0, 0, response, sub));  // outside the aim triangle
}

TEST(Markers, LiveForTwoPassesAfterTheLastWrite) {
  Frame f;
  EXPECT_FALSE(is_open(f.ctx));
  f.ctx.memory().insert<std::uint64_t>(weft_menu::bar::keys::open_marker_key(), f.ctx.pass());
  EXPECT_TRUE(is_open(f.ctx));
  f.next();
  f.next();
  EXPECT_TRUE(is_open(f.ctx));
  f.next();
  EXPECT_FALSE(is_open(f.ctx));
}

TEST(NavCopy, IsDeepAndEqual) {
  Nav nav = with_rows({true, false});
  nav.rows[0][0].command = weft_menu::model::CommandRef("file.open", nlohmann::json{{"a", {1, 2}}});
  nav.rows.push_back({Row{weft_menu::model::command("x"), id(5), {}, U'X', true}});
  Nav copy = nav;
  EXPECT_EQ(copy, nav);
  copy.rows[0][0].command->args["a"].push_back(3);
  EXPECT_NE(copy, nav);
  EXPECT_EQ(nav.rows[0][0].command->args["a"].size(), 2u);
}

TEST(LevelLimit, RoomOnScreenAndArrows) {
  const float chrome = 18.0f;
  // Rows that fit: no arrows.
  auto fit = level_limit(0, 600, 20.0f, chrome, 1, std::nullopt, 200.0f);
  EXPECT_FALSE(fit.arrows);
  EXPECT_FLOAT_EQ(fit.max_height, (600 - 6) - (20 + 6) - chrome);
  // Within half a point of the limit: still none.
  EXPECT_FALSE(level_limit(0, 600, 20.0f, chrome, 1, std::nullopt, fit.max_height + 0.4f).arrows);
  auto tall = level_limit(0, 600, 20.0f, chrome, 1, std::nullopt, 2000.0f);
  EXPECT_TRUE(tall.arrows);
  EXPECT_FLOAT_EQ(tall.max_height, fit.max_height - 32.0f);
  // A tiny screen still gets 64 points, 32 once the arrow strips are taken.
  EXPECT_FLOAT_EQ(level_limit(0, 50, std::nullopt, chrome, 1, std::nullopt, std::nullopt).max_height, 64.0f);
  EXPECT_FLOAT_EQ(level_limit(0, 50, std::nullopt, chrome, 1, std::nullopt, 500.0f).max_height, 32.0f);
  // A submenu anchored near the bottom with more room above is limited by the room above.
  const Rect low{{0, 540}, {100, 560}};
  auto above = level_limit(0, 600, 20.0f, chrome, 2, low, 400.0f);
  EXPECT_FALSE(above.arrows);
  EXPECT_FLOAT_EQ(above.max_height, 560 - 26 - chrome);
  const Rect high{{0, 40}, {100, 60}};
  auto below = level_limit(0, 600, 20.0f, chrome, 2, high, 100.0f);
  EXPECT_FLOAT_EQ(below.max_height, (600 - 6 - 40) - chrome);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
