#include "weft_quit/close.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;

// Runs one frame in which `id` is chosen; returns how many close requests the window got.
int closes_for(std::string_view id, bool* handled) {
  tk::Context ctx;
  ctx.begin_frame(tk::RawInput{});
  *handled = weft_quit::close::on_menu_event(ctx, id);
  const tk::FrameOutput out = ctx.end_frame();
  int closes = 0;
  for (const auto& c : out.commands) closes += std::holds_alternative<tk::command::Close>(c);
  return closes;
}

TEST(OnMenuEvent, QuitIdClosesTheRootWindowOnce) {
  bool handled = false;
  EXPECT_EQ(closes_for("weft-quit.quit", &handled), 1);
  EXPECT_TRUE(handled);
}

TEST(OnMenuEvent, AnythingButTheExactIdIsLeftAlone) {
  for (std::string id : {"weft-quit.quit ", "WEFT-QUIT.QUIT", "weft-menu.hide", "", "weft-quit.qui"}) {
    bool handled = true;
    EXPECT_EQ(closes_for(id, &handled), 0) << id;
    EXPECT_FALSE(handled) << id;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
