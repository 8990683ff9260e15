// The focus-only keyboard target of a region drawn of many widgets: it
// leaves presses to the widgets over it and has the keyboard while focused,
// or while hovered with no text field taking the keys.

#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/tk/keyboard_target.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

TEST(KeyboardTarget, LeavesPressesToItsWidgetsAndFollowsFocusAndPointer) {
  Harness h;
  const tk::Rect region = tk::Rect::from_min_size({100, 100}, {200, 200});
  const tk::Rect button = tk::Rect::from_min_size({120, 120}, {50, 30});
  const tk::Id target = tk::Id::from("list-keys");
  const tk::Id field = tk::Id::from("some-field");
  tk::KeyboardTarget seen;
  bool clicked = false;
  bool typing = false;
  auto draw = [&](tk::Ui& ui) {
    seen = tk::keyboard_target(ui, target, region, "List");
    clicked = ui.interact(button, tk::Id::from("cell"), tk::Sense::clicks()).clicked || clicked;
    if (typing) ui.ctx().note_text_input(field);
  };

  h.move({500, 500});
  h.frame(draw);
  EXPECT_FALSE(seen.has_keyboard);
  EXPECT_EQ(h.ctx.access().find(target)->label, "List");

  // A click on the widget over the target is the widget's.
  h.move(button.center());
  h.frame(draw);
  EXPECT_TRUE(seen.has_keyboard);  // hovered
  EXPECT_FALSE(seen.focused);
  h.click(button.center(), draw);
  EXPECT_TRUE(clicked);

  // Focused, it has the keyboard wherever the pointer is.
  h.ctx.request_focus(target);
  h.move({500, 500});
  h.frame(draw);
  EXPECT_TRUE(seen.focused);
  EXPECT_TRUE(seen.has_keyboard);

  // Hovered while a text field holds the keys, it has not.
  h.ctx.request_focus(field);
  typing = true;
  h.frame(draw);
  h.move(region.center());
  h.frame(draw);
  EXPECT_FALSE(seen.focused);
  EXPECT_FALSE(seen.has_keyboard);
}

}  // namespace QUARN_TEST_FILE
