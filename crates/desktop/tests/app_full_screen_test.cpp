// Full screen as the application carries it out on its document views.

#include <gtest/gtest.h>

#include <algorithm>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace canvas = quarn_desktop::canvas;
namespace tool = quarn_desktop::state::tool;

// A two-page document open in front, its first frames drawn.
bool open_two_pages(QuarnApp& app, Frames& frames) {
  if (!quarn_desktop::open::open_bytes_with_focus(app.docs, "a.pdf", std::nullopt, open_support::pdf_bytes(2), true))
    return false;
  frames.run(app);
  frames.run(app);
  return true;
}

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

// However full screen is entered or left (the View menu, a command run
// from outside the keys, Escape), the window is told, once; Escape on the
// prompt that offers it only closes the prompt.
TEST(AppFullScreen, EveryWayInOrOutTellsTheWindow) {
  auto app = QuarnApp::create();
  Frames frames;
  ASSERT_TRUE(open_two_pages(*app, frames));
  auto item = [&](std::string_view label) -> const tk::AccessNode* {
    for (const auto& n : frames.ctx.access().nodes())
      if ((n.role == tk::Role::MenuItem || n.role == tk::Role::MenuItemCheckBox) && n.label.starts_with(label))
        return &n;
    return nullptr;
  };
  const tk::AccessNode* view = item("View");
  ASSERT_NE(view, nullptr);
  frames.click(*app, view->bounds.center());
  const tk::AccessNode* full = item("Full screen mode");
  ASSERT_NE(full, nullptr);
  const tk::Vec2 at = full->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  std::vector<std::optional<bool>> told;
  for (int i = 0; i < 3; ++i) told.push_back(frames.run(*app).full_screen);
  ASSERT_TRUE(app->full_screen.on);
  EXPECT_EQ(std::count(told.begin(), told.end(), std::optional<bool>{true}), 1) << "the View menu's full screen";
  WindowRequests out;

  // As the control channel and the rail run it: outside the keys' step.
  app->dispatch_command(frames.ctx, "view.full_screen");
  EXPECT_FALSE(app->full_screen.on);
  EXPECT_EQ(frames.run(*app).full_screen, false);

  app->set_full_screen(true);
  frames.run(*app);
  frames.key(tk::Key::Escape, {});
  EXPECT_EQ(frames.run(*app).full_screen, false) << "Escape";
  EXPECT_FALSE(app->full_screen.on);

  // The prompt: Escape closes it and nothing else changes.
  const tool::Comment highlight{quarn_desktop::state::comments::CommentTool::Highlight};
  app->tools.quick_tool = highlight;
  app->dialog_state.full_screen_request = app->docs.tabs[0].doc;
  frames.run(*app);
  frames.run(*app);
  frames.key(tk::Key::Escape, {});
  out = frames.run(*app);
  EXPECT_FALSE(app->dialog_state.full_screen_request);
  EXPECT_EQ(app->tools.quick_tool, quarn_desktop::state::QuickTool{highlight});
  EXPECT_FALSE(app->full_screen.on);
  EXPECT_EQ(out.full_screen, std::nullopt);
}

// Escape that stops a middle-button scroll of the pages does nothing else,
// and Combine's page preview keeps Escape for itself: the window stays full
// screen both times.
TEST(AppFullScreen, EscapeForAPageScrollOrCombinesPreviewKeepsFullScreen) {
  auto app = QuarnApp::create();
  Frames frames;
  ASSERT_TRUE(open_two_pages(*app, frames));
  app->set_full_screen(true);
  frames.run(*app);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  app->view_state.views[0].motion.auto_scroll.grab = tk::Vec2{300, 300};
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->view_state.views[0].motion.auto_scroll.grab);
  EXPECT_TRUE(app->full_screen.on) << "Escape stopped the scroll only";

  auto& combine = app->parts().combining().workflow.tab;
  combine.open = combine.front = true;
  combine.preview = quarn_desktop::workflows::combine_ui::files::Preview{};
  app->docs.active.reset();
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_TRUE(app->full_screen.on) << "the preview took Escape";
  // Without the preview Escape leaves full screen.
  combine.preview.reset();
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->full_screen.on);
}

}  // namespace QUARN_TEST_FILE
