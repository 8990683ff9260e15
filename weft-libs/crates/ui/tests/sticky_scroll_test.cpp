/*
 * Runs a sticky scroll area through simulated frames and checks its vertical offset as content
 * grows, the wheel turns or the caller sets an offset. Each test changes the fields of one Log,
 * runs a frame and reads the output that frame stored. With a 200-point view, the end lies at
 * content minus 200.
 */
#include "weft_ui/tk/sticky_scroll.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

struct Log {
  Harness h;
  const tk::Id id = tk::Id::from("output");
  const tk::Rect rect = tk::Rect::from_min_size({0, 0}, {300, 200});
  float content = 100;
  // Applies to each later frame until reset; while empty, the area picks its own offset.
  std::optional<float> given;
  tk::ScrollAreaOutput out;

  void frame() {
    h.frame([&](tk::Ui& ui) {
      tk::ScrollAreaOptions o;
      o.content_size = {300, content};
      o.offset_y = given;
      out = tk::sticky_scroll_area(ui, id, rect, o, [](tk::ScrollBody&) {});
    });
  }
  void wheel(float dy) {
    // The pointer goes over the area first, so that the wheel event is aimed at it.
    h.move(rect.center());
    h.pending.push_back(tk::event::Wheel{.delta = {0, dy}, .unit = tk::WheelUnit::Point});
    frame();
  }
};

TEST(StickyScroll, FollowsTheEndUntilTheUserScrollsUpAndAgainOnceBackAtTheEnd) {
  Log log;
  EXPECT_TRUE(tk::sticky_scroll_follows(log.h.ctx, log.id)) << "a new area starts at the end";
  log.frame();
  EXPECT_EQ(log.out.offset.y, 0.0f) << "content shorter than the view";
  for (float content : {300.0f, 650.0f, 1000.0f}) {
    log.content = content;
    log.frame();
    EXPECT_EQ(log.out.offset.y, content - 200) << "added lines stay in view";
  }
  EXPECT_TRUE(tk::sticky_scroll_follows(log.h.ctx, log.id));

  log.wheel(120);  // up
  EXPECT_EQ(log.out.offset.y, 680.0f);
  EXPECT_FALSE(tk::sticky_scroll_follows(log.h.ctx, log.id));
  log.content = 1500;
  log.frame();
  EXPECT_EQ(log.out.offset.y, 680.0f) << "scrolled up, the area stays where it is";

  // 680 + 2000 would be 2680, so the offset stops at the end, 1500 - 200 = 1300.
  log.wheel(-2000);  // down past the end
  EXPECT_EQ(log.out.offset.y, 1300.0f);
  log.content = 1800;
  log.frame();
  EXPECT_EQ(log.out.offset.y, 1600.0f) << "back at the end, it follows again";
}

TEST(StickyScroll, AnOffsetTheCallerGivesWinsAndDecidesWhetherItFollows) {
  Log log;
  log.content = 1000;
  log.given = 100.0f;
  log.frame();
  EXPECT_EQ(log.out.offset.y, 100.0f);
  log.given.reset();
  log.content = 1200;
  log.frame();
  EXPECT_EQ(log.out.offset.y, 100.0f) << "left away from the end";
  log.given = 5000.0f;  // clamped to the end
  log.frame();
  log.given.reset();
  // The end was 1200 - 200 = 1000; following the growth moves it to 1200.
  log.content = 1400;
  log.frame();
  EXPECT_EQ(log.out.offset.y, 1200.0f);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
