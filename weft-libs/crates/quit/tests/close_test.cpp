#include "weft_quit/close.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FakeWindow : weft_quit::close::WindowControl {
  int closes = 0;
  void close_root() override { ++closes; }
};

TEST(OnMenuEvent, QuitIdClosesTheRootWindowOnce) {
  FakeWindow window;
  EXPECT_TRUE(weft_quit::close::on_menu_event(window, "weft-quit.quit"));
  EXPECT_EQ(window.closes, 1);
}

TEST(OnMenuEvent, AnythingButTheExactIdIsLeftAlone) {
  for (std::string id : {"weft-quit.quit ", "WEFT-QUIT.QUIT", "weft-menu.hide", "", "weft-quit.qui"}) {
    FakeWindow window;
    EXPECT_FALSE(weft_quit::close::on_menu_event(window, id)) << id;
    EXPECT_EQ(window.closes, 0) << id;
  }
}

}  // namespace
