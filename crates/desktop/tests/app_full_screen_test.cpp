// Full screen as the application carries it out on its document views.

#include <gtest/gtest.h>

#include "app_harness.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace canvas = quarn_desktop::canvas;
namespace tool = quarn_desktop::state::tool;

TEST(AppFullScreen, EachViewAndTheToolAreKeptAsideAndGivenBack) {
  auto app = QuarnApp::create();
  canvas::DocView reading;
  reading.zoom = 1.5f;
  reading.fit = canvas::Fit::None;
  reading.layout = canvas::PageLayout::TwoUp;
  reading.continuous = true;
  reading.cover = true;
  reading.current_page = 4;
  app->view_state.views.push_back(std::move(reading));
  app->view_state.views.emplace_back();
  app->tools.quick_tool = tool::Hand{};

  app->set_full_screen(true);
  EXPECT_TRUE(app->full_screen.on);
  EXPECT_TRUE(std::holds_alternative<tool::Select>(app->tools.quick_tool));
  const canvas::DocView& v = app->view_state.views[0];
  // Page by page, two side by side, fitted to the window; its own settings
  // are what its remembered view reports meanwhile.
  EXPECT_FALSE(v.continuous);
  EXPECT_EQ(v.fit, canvas::Fit::Page);
  EXPECT_EQ(v.layout, canvas::PageLayout::TwoUp);
  EXPECT_EQ(v.saved_view, (canvas::SavedView{1.5f, canvas::Fit::None, canvas::PageLayout::TwoUp, true, true}));
  EXPECT_EQ(v.scroll_to, (canvas::ScrollTo{4, 0.0f}));
  EXPECT_TRUE(app->view_state.views[1].saved_view);

  // A tool chosen meanwhile, and entering again, change nothing kept aside.
  app->tools.quick_tool = tool::MarqueeZoom{};
  app->set_full_screen(true);
  EXPECT_EQ(app->view_state.views[0].saved_view->zoom, 1.5f);

  app->set_full_screen(false);
  EXPECT_FALSE(app->full_screen.on);
  EXPECT_TRUE(std::holds_alternative<tool::Hand>(app->tools.quick_tool));
  for (const canvas::DocView& back : app->view_state.views) EXPECT_FALSE(back.saved_view);
  const canvas::DocView& r = app->view_state.views[0];
  EXPECT_TRUE(r.continuous);
  EXPECT_EQ(r.fit, canvas::Fit::None);
  EXPECT_EQ(r.zoom, 1.5f);
  EXPECT_EQ(r.layout, canvas::PageLayout::TwoUp);
  EXPECT_TRUE(r.cover);
  EXPECT_EQ(app->view_state.views[1].fit, canvas::Fit::Width);
  EXPECT_TRUE(app->view_state.views[1].continuous);

  // Leaving twice does nothing the second time.
  app->tools.quick_tool = tool::MarqueeZoom{};
  app->set_full_screen(false);
  EXPECT_TRUE(std::holds_alternative<tool::MarqueeZoom>(app->tools.quick_tool));
}

TEST(AppFullScreen, ADocumentOpenedMeanwhileReturnsToItsOwnSettings) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes(2));
  auto b = dir.write("b.pdf", open_support::pdf_bytes(2));
  auto app = started(dir, {}, {a.string()});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->view_state.views.size(), 1u);
  app->set_full_screen(true);

  app->inbox = std::make_shared<quarn_desktop::instance::Inbox>();
  app->inbox->push({b.string()});
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->view_state.views.size(), 2u);
  const canvas::DocView& opened = app->view_state.views[1];
  const canvas::Fit own_fit = opened.saved_view ? opened.saved_view->fit : opened.fit;
  const bool own_continuous = opened.saved_view ? opened.saved_view->continuous : opened.continuous;
  EXPECT_TRUE(opened.saved_view);
  EXPECT_EQ(opened.fit, canvas::Fit::Page);
  EXPECT_FALSE(opened.continuous);

  app->set_full_screen(false);
  EXPECT_FALSE(app->view_state.views[1].saved_view);
  EXPECT_EQ(app->view_state.views[1].fit, own_fit);
  EXPECT_EQ(app->view_state.views[1].continuous, own_continuous);
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
