/*
 * Checks how a scroll area keeps, sets and clamps its offset on each axis, and how the bar's style
 * changes the thumb and the room left for content. Offsets live in the context under the area's
 * id, so successive frames in one harness build on each other, while each bar style gets a fresh
 * harness.
 */
#include "weft_ui/tk/scroll_area.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_ui::testing::Harness;
namespace tk = weft_ui::tk;

TEST(ScrollArea, AnOffsetGivenForOneAxisLeavesTheOtherAlone) {
  Harness h;
  tk::Id id = tk::Id::from("pages");
  tk::Rect rect = tk::Rect::from_min_size({0, 0}, {400, 300});
  // Draws one frame of the same area; an axis given as nullopt keeps the offset stored by earlier
  // calls, so the order of the calls below matters.
  auto show = [&](std::optional<float> x, std::optional<float> y, tk::Vec2 by = {}) {
    tk::ScrollAreaOutput out;
    h.frame([&](tk::Ui& ui) {
      tk::ScrollAreaOptions o;
      o.offset_x = x;
      o.offset_y = y;
      o.content_size = {1000, 2000};
      out = tk::scroll_area(ui, id, rect, o, [&](tk::ScrollBody& body) {
        if (by.x != 0 || by.y != 0) body.scroll_by(by);
      });
    });
    return out;
  };
  auto out = show(120.0f, 500.0f);
  EXPECT_EQ(out.target.x, 120.0f);
  EXPECT_EQ(out.offset.y, 500.0f);
  out = show(std::nullopt, 50.0f);
  EXPECT_EQ(out.offset.x, 120.0f) << "the area kept its own horizontal offset";
  EXPECT_EQ(out.offset.y, 50.0f);
  // The delta is subtracted: 50 - (-30) = 80.
  out = show(std::nullopt, std::nullopt, {0, -30});
  EXPECT_EQ(out.offset.y, 80.0f) << "a negative y moves on towards the end";
  // The furthest offset is the content height less the view height, 2000 - 300 = 1700.
  out = show(std::nullopt, 9000.0f);
  EXPECT_EQ(out.offset.y, 1700.0f) << "clamped to the content";
  EXPECT_EQ(tk::scroll_area_offset(h.ctx, id)->y, 1700.0f);
}

// The bar's look: floating over the content at 8 points by default, or
// solid at a given width, beside content narrowed by its track.
TEST(ScrollArea, BarStyleSetsItsWidthAndWhetherItTakesSpace) {
  struct Case {
    const char* name;
    std::optional<tk::ScrollBarStyle> style;
    float thumb_left, thumb_width, visible_width;
  };
  // The thumb sits at the right edge, so its left is 400 less its width: 392 for 8, 386 for 14.
  // Only a solid bar narrows the content. In the last case the width falls back to 8 but the bar
  // stays solid, which leaves 392.
  const std::vector<Case> cases{
      {"default floating", std::nullopt, 392, 8, 400},
      {"solid 14", tk::ScrollBarStyle{14.0f, true}, 386, 14, 386},
      {"floating 14", tk::ScrollBarStyle{14.0f, false}, 386, 14, 400},
      {"unusable width falls back", tk::ScrollBarStyle{-3.0f, true}, 392, 8, 392},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const tk::Id id = tk::Id::from("prefs");
    tk::Rect visible;
    h.frame([&](tk::Ui& ui) {
      tk::ScrollAreaOptions o;
      // 300 points fit the 400 point width, so only the vertical axis has anything to scroll.
      o.content_size = {300, 2000};
      if (c.style) o.bar = *c.style;
      tk::scroll_area(ui, id, tk::Rect::from_min_size({0, 0}, {400, 300}), o,
                      [&](tk::ScrollBody& body) { visible = body.visible(); });
    });
    const auto* thumb = h.ctx.widget(id.with("vbar"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_FLOAT_EQ(thumb->rect.min.x, c.thumb_left);
    EXPECT_FLOAT_EQ(thumb->rect.width(), c.thumb_width);
    EXPECT_FLOAT_EQ(visible.width(), c.visible_width);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
