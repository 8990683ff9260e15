#include <gtest/gtest.h>

#include <imgui.h>

#include "weft_ui/tk.hpp"

namespace tk = weft_ui::tk;

TEST(Tk, HeadlessFrameRuns) {
  tk::Context ctx;
  ctx.begin_frame({});
  tk::Ui ui = ctx.root_ui();
  ui.label("hello");
  auto out = ctx.end_frame();
  ASSERT_NE(out.draw_data, nullptr);
  EXPECT_GT(out.draw_data->TotalVtxCount, 0);
}
