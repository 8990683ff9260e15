/*
 * Runs the app frame by frame without a real launch and checks how files that arrive become tabs,
 * toasts or a change of focus. Paths come in either as start arguments or through an inbox put
 * into the running app; a worker reads them while they are listed in `docs.pending`, and a later
 * frame takes the results. The tests therefore run frames until `pending` is empty before they
 * look at tabs and views. Every test works in a temporary folder of its own and ends with
 * `shutdown`.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;

TEST(AppArrivals, CommandLineFilesBecomeTabsInOrderTheLastActive) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes(1));
  auto b = dir.write("b.pdf", open_support::pdf_bytes(2));
  auto app = started(dir, {}, {a.string(), b.string()});
  EXPECT_TRUE(app->docs.tabs.empty());  // queued on the worker, not read before the window shows
  EXPECT_EQ(app->docs.pending.size(), 2u);

  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->docs.tabs.size(), 2u);
  EXPECT_EQ(app->view_state.views[0].name, "a.pdf");
  EXPECT_EQ(app->view_state.views[1].name, "b.pdf");
  EXPECT_EQ(app->docs.active, 1u);
  // The title is checked only after a further frame, which runs with both tabs in place.
  frames.run(*app);
  EXPECT_EQ(app->window_title, "b.pdf \u2014 QUARN");
  app->shutdown();
}

TEST(AppArrivals, FailuresToastAndLeaveNoTab) {
  TempDir dir;
  // The name ends in .pdf but the content is no PDF, so reading succeeds and opening fails. That
  // gives "Couldn't open", where the missing file below gives "Couldn't read".
  auto junk = dir.write("notes.pdf", std::string_view("hello"));
  auto app = started(dir, {}, {junk.string()});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  EXPECT_TRUE(app->docs.tabs.empty());
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_TRUE(app->docs.notices.toast->text.starts_with("Couldn't open notes.pdf: "))
      << app->docs.notices.toast->text;

  // A file that is gone fails in the reading.
  app->inbox = std::make_shared<quarn_desktop::instance::Inbox>();
  app->inbox->push({(dir.path() / "missing.pdf").string()});
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  // The toast of the first file may still be there, but it starts differently, so it can't satisfy
  // this check.
  EXPECT_TRUE(app->docs.notices.toast->text.starts_with("Couldn't read missing.pdf: "))
      << app->docs.notices.toast->text;
  EXPECT_TRUE(app->docs.tabs.empty());
  app->shutdown();
}

TEST(AppArrivals, AnEncryptedFileIsRefusedWithItsReason) {
  std::string encrypted;
  // The file is found by the start of its name and its encrypted flag. If the corpus lacks it the
  // test fails instead of passing without having checked anything.
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("005-") && f.encrypted) encrypted = f.path.string();
  ASSERT_FALSE(encrypted.empty()) << "corpus file 005 missing";
  TempDir dir;
  auto app = started(dir, {}, {encrypted});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  EXPECT_TRUE(app->docs.tabs.empty());
  ASSERT_TRUE(app->docs.notices.toast);
  std::string name = std::filesystem::path(encrypted).filename().string();
  EXPECT_TRUE(app->docs.notices.toast->text.starts_with("Couldn't open " + name + ": "))
      << app->docs.notices.toast->text;
  app->shutdown();
}

// The order of steps carries this test: the dialog shows before the file arrives, and the worker's
// answer is waited for before the absence of a tab is checked. Without that wait, a slow worker
// would look the same as a result held back.
TEST(AppArrivals, ResultsWaitWhileADialogShows) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  auto app = started(dir);
  app->inbox = std::make_shared<quarn_desktop::instance::Inbox>();
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Recovery);
  app->inbox->push({a.string()});
  frames.run(*app);
  ASSERT_EQ(app->docs.pending.size(), 1u);
  // The worker wakes the loop once its answer is in the channel.
  // (in this frame already, or after it).
  ASSERT_TRUE(open_support::eventually(
      [&] { return frames.last.repaint || frames.ctx.repaint_signal()->pending(); }));
  // The answer is there by now, so five frames without a tab show that the dialog is what holds it
  // back.
  for (int i = 0; i < 5; ++i) frames.run(*app);
  EXPECT_TRUE(app->docs.tabs.empty());
  EXPECT_EQ(app->docs.pending.size(), 1u);
  // With a result still waiting the app must go on asking for frames, or nothing would take it
  // after the dialog closes.
  EXPECT_TRUE(app->wants_frames());

  // Once the dialog is gone the result is taken (at the first frame after
  // the worker answered; a loaded machine may answer late).
  app->dialog_state.dialog.reset();
  ASSERT_TRUE(open_support::eventually([&] {
    frames.run(*app);
    return !app->docs.tabs.empty();
  }));
  EXPECT_TRUE(app->docs.pending.empty());
  EXPECT_EQ(app->docs.tabs.size(), 1u);
  app->shutdown();
}

TEST(AppArrivals, HandedOverFilesOpenAndAnOpenOneIsFocusedNotCopied) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  auto c = dir.write("c.pdf", open_support::pdf_bytes());
  auto app = started(dir, {}, {a.string()});
  app->inbox = std::make_shared<quarn_desktop::instance::Inbox>();
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));

  app->inbox->push({c.string()});
  auto out = frames.run(*app);
  // The window is asked to come forward in the very frame that takes the path from the inbox,
  // before the wait for the file.
  EXPECT_TRUE(out.restore_and_focus);
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->docs.tabs.size(), 2u);
  EXPECT_EQ(app->view_state.views[1].name, "c.pdf");
  EXPECT_EQ(app->docs.active, 1u);

  // This file already has the first tab, so a single frame is enough: the active tab goes from 1
  // back to 0, the count stays at 2 and there is nothing to wait for.
  app->inbox->push({a.string()});
  out = frames.run(*app);
  EXPECT_TRUE(out.restore_and_focus);
  EXPECT_EQ(app->docs.tabs.size(), 2u);
  EXPECT_EQ(app->docs.active, 0u);
  app->shutdown();
}

TEST(AppArrivals, TwoPagedLaunchShowsTheRequestedLayout) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {a.string()};
  options.arguments.launch.two_paged = true;
  // The two-page display alone gives TwoUp without continuous scrolling, as the next test shows.
  // The layout "two-up" adds the scrolling, so `continuous` is what proves that it was applied.
  options.arguments.launch.options = {{"layout", "two-up"}};
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->view_state.views.size(), 1u);
  EXPECT_EQ(app->view_state.views[0].layout, quarn_desktop::canvas::PageLayout::TwoUp);
  EXPECT_TRUE(app->view_state.views[0].continuous);
  app->shutdown();
}

// The launch layout waits for every file opened with a display and lands on
// the one that finished last; the others keep the two-page display.
TEST(AppArrivals, LaunchLayoutLandsOnTheLastFileOpenedWithADisplay) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  auto b = dir.write("b.pdf", open_support::pdf_bytes());
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {a.string(), b.string()};
  options.arguments.launch.two_paged = true;
  // "continuous" means single pages that scroll, which differs from the two-page display in both
  // fields. Each view thus shows which of the two settings reached it.
  options.arguments.launch.options = {{"layout", "continuous"}};
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  EXPECT_TRUE(app->launch_layout.has_value()) << "it waits while the files are opening";
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  frames.run(*app);
  EXPECT_FALSE(app->launch_layout.has_value());
  ASSERT_EQ(app->view_state.views.size(), 2u);
  ASSERT_TRUE(app->docs.last_display_doc);
  // Which file finishes last depends on the workers, so the tab is looked up instead of being
  // taken as the second.
  auto last = app->docs.tab_of(*app->docs.last_display_doc);
  ASSERT_TRUE(last);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& view = app->view_state.views[i];
    if (i == *last) {
      EXPECT_EQ(view.layout, quarn_desktop::canvas::PageLayout::Single) << i;
      EXPECT_TRUE(view.continuous) << i;
    } else {
      EXPECT_EQ(view.layout, quarn_desktop::canvas::PageLayout::TwoUp) << i;
      EXPECT_FALSE(view.continuous) << i;
    }
  }

  // With nothing opening and no document given a display, a layout is used
  // up without effect; a token that names no layout is refused.
  app->docs.last_display_doc.reset();
  // The call succeeds and uses the layout up, yet the view stays Single, since no document is left
  // that it could apply to.
  ASSERT_TRUE(app->set_launch_layout("two-page"));
  EXPECT_FALSE(app->launch_layout.has_value());
  EXPECT_EQ(app->view_state.views[*last].layout, quarn_desktop::canvas::PageLayout::Single);
  auto refused = app->set_launch_layout("three-up");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "layout must be single, continuous, two-up or two-page");
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
