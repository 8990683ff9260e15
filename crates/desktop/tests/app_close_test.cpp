/*
 * Exercises the ways a QuarnApp can be closed and checks when a close goes through, when it waits
 * on a question about unsaved work, and which recovery snapshots stay on disk. A refused close
 * leaves close_flow.pending set and app->quitting false; an answer or a direct write to quitting
 * then lets it through. Frames carries key presses into the app, while touch_document makes a
 * document unsaved without any drawing. The snapshot tests run on a temporary folder and a fake
 * clock, so a minute passes at once. The last test covers a shutdown during an open on the worker
 * thread.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/shell/start.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace app_test;

namespace {

// Opens with focus and without a path, so the document is known only by its name and bytes.
quarn_desktop::DocId open_one(QuarnApp& app, const char* name = "a.pdf") {
  auto id = quarn_desktop::open::open_bytes_with_focus(app.docs, name, std::nullopt,
                                                       open_support::pdf_bytes(), true);
  EXPECT_TRUE(id);
  return *id;
}

// A folder that does not exist counts as 0: given an error code, the iterator becomes the end
// iterator instead of throwing. Files with another extension are passed over.
std::size_t snapshots_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".pdf") ++n;
  return n;
}

}  // namespace

TEST(AppClose, QuitShortcutWithoutUnsavedWorkClosesInTheSameFrame) {
  struct Case {
    tk::Modifiers mods;
    bool closes;
  };
  // Shift or Alt on top of Ctrl must keep the shortcut from matching, and so must a bare Q; a test
  // for "Ctrl is down" alone would close in the second and third cases.
  for (const Case& c :
       {Case{tk::Modifiers::CTRL(), true}, Case{{.ctrl = true, .shift = true, .command = true}, false},
        Case{{.alt = true, .ctrl = true, .command = true}, false}, Case{{}, false}}) {
    // Each case needs its own app, because the first one leaves quitting set to true.
    auto app = QuarnApp::create();
    Frames frames;
    frames.key(tk::Key::Q, c.mods);
    auto out = frames.run(*app);
    EXPECT_EQ(out.close, c.closes);
    EXPECT_EQ(app->quitting, c.closes);
    EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  }
}

TEST(AppClose, UnsavedWorkHoldsTheCloseUntilTheUserHasAnswered) {
  auto app = QuarnApp::create();
  touch_document(*app, open_one(*app));
  Frames frames;
  frames.key(tk::Key::Q, tk::Modifiers::CTRL());
  auto out = frames.run(*app);
  EXPECT_FALSE(out.close);
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending);
  EXPECT_TRUE(app->busy());

  // The title-bar close while the question shows is refused again.
  EXPECT_FALSE(app->close_requested());
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending);

  // Once the user confirmed, the close goes through despite the changes.
  app->quitting = true;
  EXPECT_TRUE(app->close_requested());
}

TEST(AppClose, TheSnapshotBarsCloseClosesTheTabOrAsksAboutUnsavedWork) {
  for (const bool unsaved : {false, true}) {
    auto app = QuarnApp::create();
    const auto doc = open_one(*app);
    Frames frames;
    // The frame creates the view for the new tab; the test writes to views[0] below.
    frames.run(*app);
    ASSERT_EQ(app->view_state.views.size(), 1u);
    if (unsaved) touch_document(*app, doc);
    // The flag is how the bar asks; the next frame picks it up. With unsaved work it must also be
    // cleared, or the same request would be taken up again in later frames.
    app->view_state.views[0].close_requested = true;
    frames.run(*app);
    if (unsaved) {
      ASSERT_EQ(app->docs.tabs.size(), 1u) << "the tab stays until the prompt is answered";
      EXPECT_TRUE(app->parts().save_flow().close_flow.pending);
      EXPECT_FALSE(app->view_state.views[0].close_requested);
    } else {
      EXPECT_TRUE(app->docs.tabs.empty());
      EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
    }
  }
}

TEST(AppClose, AttentionIsAskedOnceWhileACloseWaitsInTheBackground) {
  auto app = QuarnApp::create();
  touch_document(*app, open_one(*app));
  Frames frames;
  // The focus is off before the close is refused, so the question comes up while the window is in
  // the background. Attention is then asked by the next frame, not by close_requested() itself.
  frames.focused = false;
  ASSERT_FALSE(app->close_requested());
  // As the loop hands them to the window.
  auto frame = [&] { return quarn_desktop::shell::frame_requests(frames.run(*app)); };
  auto out = frame();
  EXPECT_TRUE(out.attention);
  out = frame();
  EXPECT_FALSE(out.attention);
  EXPECT_FALSE(out.attention_reset);
  frames.focused = true;
  out = frame();
  EXPECT_TRUE(out.attention_reset);
  frames.focused = false;  // losing the focus again does not ask again
  out = frame();
  EXPECT_FALSE(out.attention);
  EXPECT_FALSE(out.attention_reset);
}

TEST(AppClose, AutosaveRunsEverySixtySecondsAndACleanExitRemovesThisRunsSnapshots) {
  TempDir dir;
  FakeClock clock;
  auto app = started(dir, clock.fn());
  Frames frames;
  frames.run(*app);
  auto id = open_one(*app);
  touch_document(*app, id);
  frames.settle(*app);
  // The next autosave is due in 60 s; the loop is woken for it.
  ASSERT_TRUE(frames.last.repaint_after);
  EXPECT_NEAR(*frames.last.repaint_after, 60.0, 0.01);

  // At 59 s nothing is written yet; one more second makes 60 and the next frame writes the
  // snapshot.
  clock.advance(std::chrono::seconds(59));
  frames.run(*app);
  EXPECT_EQ(snapshots_in(dir.path() / "recovery"), 0u);
  clock.advance(std::chrono::seconds(1));
  frames.run(*app);
  EXPECT_EQ(snapshots_in(dir.path() / "recovery"), 1u);

  // Saved: no unsaved work is left, so quitting removes the snapshot.
  TestHook::modified(*app->docs.session.get_mut(id)) = false;
  app->shutdown();
  EXPECT_EQ(snapshots_in(dir.path() / "recovery"), 0u);
}

// Don't save on a quit keeps every snapshot for the next start, although the
// quit closes the tabs one by one; a tab closed on its own loses its snapshot,
// and a quit called off leaves the decision to the exit that comes later.
TEST(AppClose, DontSaveOnAQuitKeepsTheSnapshotsAndATabClosedOnItsOwnDropsIts) {
  using Answer = quarn_desktop::editing::close::Answer;
  enum class Close { Quit, OneTab };
  struct Case {
    const char* name;
    Close close;
    std::vector<Answer> answers;  // one per edited tab, in tab order
    bool saved_later;             // the remaining tab is saved before the exit
    std::size_t left;             // snapshots on disk after the exit
  };
  // Both tabs have a snapshot at the start. Closing only the first tab drops one, so 1 is left, or
  // 0 once the other tab is saved. A quit answered with DontSave twice keeps both. A quit
  // cancelled at the second tab still leaves 2, unless the work is saved before the exit.
  const Case cases[] = {
      {"quit, don't save both", Close::Quit, {Answer::DontSave, Answer::DontSave}, false, 2},
      {"close a tab, don't save", Close::OneTab, {Answer::DontSave}, false, 1},
      {"close a tab, don't save, the other saved", Close::OneTab, {Answer::DontSave}, true, 0},
      {"quit, don't save, then cancel", Close::Quit, {Answer::DontSave, Answer::Cancel}, false, 2},
      {"quit called off, then a clean exit", Close::Quit, {Answer::DontSave, Answer::Cancel}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeClock clock;
    auto app = started(dir, clock.fn());
    Frames frames;
    frames.run(*app);
    const auto first = open_one(*app, "a.pdf");
    const auto second = open_one(*app, "b.pdf");
    touch_document(*app, first);
    touch_document(*app, second);
    frames.settle(*app);
    // One autosave covers both edited documents, which gives the 2 snapshots each case starts
    // from.
    clock.advance(std::chrono::seconds(60));
    frames.run(*app);
    ASSERT_EQ(snapshots_in(dir.path() / "recovery"), 2u);

    auto& flow = app->parts().save_flow();
    if (c.close == Close::Quit)
      ASSERT_FALSE(app->close_requested());
    else
      flow.request_close_tab(0);
    for (Answer answer : c.answers) {
      // After the first answer of a quit the flow must already be waiting again, now for the
      // second edited tab.
      ASSERT_TRUE(flow.close_flow.pending);
      flow.resolve_close(answer);
    }
    // Only a quit whose last answer is DontSave sets quitting; a final Cancel calls it off, and
    // closing a single tab never starts one.
    const bool quit_done = c.close == Close::Quit && c.answers.back() == Answer::DontSave;
    EXPECT_EQ(app->quitting, quit_done);
    if (c.saved_later) {
      for (const auto& tab : app->docs.tabs) {
        TestHook::modified(*app->docs.session.get_mut(tab.doc)) = false;
        app->recovery.forget_recovery(tab.doc.value);  // as a save does
      }
    }
    app->shutdown();
    EXPECT_EQ(snapshots_in(dir.path() / "recovery"), c.left);
  }
}

TEST(AppClose, ShutdownWaitsForTheJobTheOpenWorkerIsPreparing) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes(3));
  auto app = QuarnApp::create();
  // The gate holds the worker inside the preparation until release() is called, which fixes the
  // moment at which shutdown() begins.
  auto gate = std::make_shared<open_support::Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The wrapper holds its shared pointers by value, as it runs on the worker thread. The flag is
  // set only after the held preparation has returned, so it proves the job was completed and not
  // merely begun.
  app->docs.worker_prepare = [gate, finished, held = open_support::Gate::prepare(gate)](
                                 const auto& settings, std::string name, std::optional<std::string> path,
                                 auto bytes) {
    auto outcome = held(settings, std::move(name), std::move(path), std::move(bytes));
    *finished = true;
    return outcome;
  };
  app->docs.gui = std::make_shared<open_support::Repaints>();  // queue on the worker
  quarn_desktop::open::open_path(app->docs, a);
  ASSERT_EQ(app->docs.pending.size(), 1u);
  // Without this wait shutdown() might meet a job that is still queued, which is a different case.
  ASSERT_TRUE(open_support::eventually([&] { return gate->entered == 1; }));  // the job is being prepared
  // The release has to come from another thread, since this one is blocked in shutdown() until the
  // job is done.
  std::thread releaser([gate] { gate->release(); });
  app->shutdown();
  EXPECT_TRUE(*finished);
  EXPECT_TRUE(app->docs.pending.empty());
  releaser.join();
}

}  // namespace QUARN_TEST_FILE
