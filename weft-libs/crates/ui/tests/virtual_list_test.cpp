#include "weft_ui/tk/virtual_list.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/tk/animation.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_ui::testing::Harness;
namespace tk = weft_ui::tk;

// A list of 50 items 40 points high in a 300-point view; `drawn` counts the
// items laid out, `top_of` where item `at` began.
struct List {
  Harness h;
  tk::Id area = tk::Id::from("list");
  int drawn = 0;
  float width = 400;
  std::optional<float> offset;
  std::optional<int> reveal;
  float content_top = 0;
  tk::ScrollAreaOutput out;

  void frame() {
    drawn = 0;
    h.frame([&](tk::Ui& ui) {
      tk::ScrollAreaOptions o;
      o.offset_y = offset;
      o.content_size = {width, 50 * 40.0f};
      out = tk::scroll_area(ui, area, tk::Rect::from_min_size({0, 0}, {width, 300}), o, [&](tk::ScrollBody& body) {
        tk::Ui& list = body.ui();
        list.style_mut().spacing.item_spacing.y = 0;
        content_top = list.max_rect().min.y;
        for (int i = 0; i < 50; ++i) {
          tk::Id id = area.with(i);
          // The item to reveal is always drawn, as a selected row would be.
          if (!(reveal && *reveal == i) && tk::skip_if_hidden(list, id)) continue;
          const float top = list.cursor().y;
          tk::Rect r = list.allocate_space({list.available_size().x, 40});
          ++drawn;
          if (reveal && *reveal == i) tk::scroll_to_rect(list, r);
          tk::remember_height(list, id, top);
        }
      });
    });
  }
};

TEST(VirtualList, MeasuredItemsOutOfSightAreSkippedAndKeepTheirSpace) {
  List l;
  l.frame();
  EXPECT_EQ(l.drawn, 50) << "nothing is known before the first frame";
  l.frame();
  EXPECT_EQ(l.drawn, 8) << "the 300-point view meets items 0 to 7";
  l.width = 380;
  l.frame();
  EXPECT_EQ(l.drawn, 50) << "another width measures everything again";
  l.offset = 1010;
  l.frame();
  l.offset.reset();
  l.frame();
  EXPECT_EQ(l.drawn, 8) << "items 25 to 32 at offset 1010";
  EXPECT_EQ(l.out.offset.y, 1010);
}

TEST(VirtualList, ScrollToRectEasesTheItemToTheMiddle) {
  List l;
  l.frame();
  l.reveal = 30;  // at 1200..1240: centred the offset is 1070
  l.frame();
  l.reveal.reset();
  float last = l.out.offset.y;
  EXPECT_LT(last, 1070) << "easing, not jumping";
  for (int i = 0; i < 60; ++i) {
    l.frame();
    EXPECT_GE(l.out.offset.y, last);
    last = l.out.offset.y;
  }
  EXPECT_FLOAT_EQ(last, 1070);

  tk::animation::set_time(l.h.ctx, 0);
  l.reveal = 2;
  l.frame();
  EXPECT_FLOAT_EQ(l.out.offset.y, 0) << "without animation the jump is immediate (clamped at the top)";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
