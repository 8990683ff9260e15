#include "weft_ui/dnd.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_ui::testing::Harness;
namespace tk = weft_ui::tk;
namespace dnd = weft_ui::dnd;

struct Card {
  int index = 0;
};

}  // namespace

TEST(DragAndDrop, PayloadIsTypedSeenWhileHeldAndTakenOnRelease) {
  Harness h;
  std::optional<Card> dropped;
  bool seen = false;
  auto draw = [&](tk::Ui& ui) {
    tk::Response src = ui.interact(tk::Rect::from_min_size({0, 0}, {50, 50}), tk::Id::from("src"), tk::Sense::drags());
    if (src.drag_started) dnd::set_payload(ui.ctx(), Card{7});
    const tk::Rect target = tk::Rect::from_min_size({200, 0}, {50, 50});
    const auto pointer = ui.ctx().input().pointer_pos;
    if (pointer && target.contains(*pointer)) {
      seen = seen || dnd::payload<Card>(ui.ctx()) != nullptr;
      // Another type is not this drag's.
      EXPECT_EQ(dnd::payload<int>(ui.ctx()), nullptr);
      if (auto card = dnd::take_on_release<Card>(ui.ctx())) dropped = card;
    }
  };
  h.press({10, 10});
  h.frame(draw);
  for (float x = 20; x <= 220; x += 20) {
    h.move({x, 10});
    h.frame(draw);
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(dropped);
  h.release({220, 10});
  h.frame(draw);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->index, 7);
  h.frame(draw);
  EXPECT_FALSE(dnd::dragging(h.ctx));

  // Released elsewhere, nobody takes it and it is gone after that frame.
  dropped.reset();
  h.press({10, 10});
  h.frame(draw);
  for (float x = 20; x <= 120; x += 20) {
    h.move({x, 10});
    h.frame(draw);
  }
  h.release({120, 10});
  h.frame(draw);
  h.move({220, 10});
  h.frame(draw);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(dnd::payload<Card>(h.ctx), nullptr);
  // A later press on the target does not bring the old payload back.
  h.press({220, 10});
  h.frame(draw);
  h.release({220, 10});
  h.frame(draw);
  EXPECT_FALSE(dropped);
}

}  // namespace QUARN_TEST_FILE
