#include <gtest/gtest.h>

#include <fstream>

#include "open_support.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace qo = quarn_desktop::open;
namespace fs = std::filesystem;
using quarn_desktop::Display;
using quarn_desktop::OpenOutcome;
using open_support::eventually;
using quarn_testkit::render::TempDir;

namespace {

struct Host : qo::OpenHost {
  std::vector<std::pair<std::size_t, Display>> displays;
  std::vector<std::string> commands;
  void set_display(std::size_t tab, const Display& d) override { displays.emplace_back(tab, d); }
  void execute(const std::string& c) override { commands.push_back(c); }
};

void put(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string toast(const qo::AppState& app) { return app.notices.toast ? app.notices.toast->text : "<none>"; }

// Polls the frame loop's open step until nothing is pending.
void settle(qo::AppState& app) {
  ASSERT_TRUE(eventually([&] {
    qo::poll_pending(app);
    return app.pending.empty();
  }));
}

fs::path corpus_005() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("005-") && f.encrypted) return f.path;
  return {};
}

}  // namespace

// Before the first frame files are read at once; from then on they go to the
// worker. Either way a file that can't be opened toasts and leaves the tabs.
TEST(OpenPath, UnopenableFilesToastAndLeaveTheTabs) {
  fs::path locked = corpus_005();
  ASSERT_FALSE(locked.empty()) << "corpus file 005 (encrypted) is missing";
  TempDir dir("open_path_fail");
  put(dir / "good.pdf", open_support::pdf_bytes());
  put(dir / "junk.dat", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  put(dir / "empty.pdf", {});
  std::string locked_name = locked.filename().string();

  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "worker" : "at once");
    qo::AppState app;
    if (queued) app.gui = std::make_shared<open_support::Repaints>();
    auto first = qo::open_path(app, dir / "good.pdf");
    if (queued) settle(app);
    EXPECT_EQ(first, queued ? OpenOutcome::Pending : OpenOutcome::Opened);
    ASSERT_EQ(app.tabs.size(), 1u);

    struct Case {
      fs::path path;
      std::string prefix;
    };
    std::vector<Case> cases = {
        {dir / "junk.dat", "Couldn't open junk.dat: the file is not a readable PDF"},
        {dir / "empty.pdf", "Couldn't open empty.pdf: the file is not a readable PDF: the file is empty"},
        {dir / "missing.pdf", "Couldn't read missing.pdf: No such file or directory"},
        {locked, "Couldn't open " + locked_name + ": "},
    };
    for (const auto& c : cases) {
      app.notices.toast.reset();
      auto outcome = qo::open_path(app, c.path);
      if (queued) {
        EXPECT_EQ(outcome, OpenOutcome::Pending);
        settle(app);
      } else {
        EXPECT_EQ(outcome, OpenOutcome::Failed);
      }
      EXPECT_TRUE(toast(app).starts_with(c.prefix)) << toast(app);
      EXPECT_EQ(app.tabs.size(), 1u);
      EXPECT_EQ(app.session.documents.size(), 1u);
    }
    // The engine's own refusal of a protected file reaches the toast.
    app.notices.toast.reset();
    qo::open_path(app, locked);
    if (queued) settle(app);
    EXPECT_NE(toast(app).find("password"), std::string::npos) << toast(app);
  }
}

TEST(OpenPath, SameFileFocusesItsTabOrMergesIntoThePendingOpen) {
  TempDir dir("open_path_same");
  put(dir / "a.pdf", open_support::pdf_bytes(2));
  put(dir / "b.pdf", open_support::pdf_bytes());
  auto host = std::make_shared<Host>();
  qo::AppState app;
  app.host = host;

  EXPECT_EQ(qo::open_path(app, dir / "a.pdf"), OpenOutcome::Opened);
  EXPECT_EQ(qo::open_path(app, dir / "b.pdf"), OpenOutcome::Opened);
  ASSERT_EQ(app.active, 1u);
  EXPECT_TRUE(app.user_engaged);
  // A relative spelling of the same file focuses its tab and runs the command.
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  auto focused = qo::open_path_request(app, "a.pdf", "view.zoom_in", Display{true, false});
  fs::current_path(cwd);
  EXPECT_EQ(focused, OpenOutcome::Focused);
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active, 0u);
  EXPECT_EQ(host->commands, std::vector<std::string>{"view.zoom_in"});
  ASSERT_EQ(host->displays.size(), 1u);
  EXPECT_EQ(app.last_display_doc, app.tabs[0].doc);

  // Twice before the worker answers: both Pending, one tab, the later display.
  put(dir / "c.pdf", open_support::pdf_bytes());
  auto gate = std::make_shared<open_support::Gate>();
  app.worker_prepare = open_support::Gate::prepare(gate);
  app.gui = std::make_shared<open_support::Repaints>();
  host->displays.clear();
  EXPECT_EQ(qo::open_path_with_display(app, dir / "c.pdf", Display{false, true}), OpenOutcome::Pending);
  EXPECT_EQ(qo::open_path_request(app, dir / "c.pdf", "ignored", Display{true, true}), OpenOutcome::Pending);
  ASSERT_EQ(app.pending.size(), 1u);
  EXPECT_EQ(app.pending[0].job, 1u);
  gate->release(10);
  settle(app);
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.active, 2u);
  ASSERT_EQ(host->displays.size(), 1u);
  EXPECT_EQ(host->displays[0], (std::pair<std::size_t, Display>{2, Display{true, true}}));
  EXPECT_EQ(host->commands.size(), 1u);  // the pending request's command was dropped
  EXPECT_EQ(app.recent.front().name, "c.pdf");
  EXPECT_EQ(app.recent.front().pages, 1u);
  EXPECT_EQ(app.watch.known().count(app.tabs[2].doc.value), 1u);
}

TEST(OpenPath, SeventeenthQueuedOpenIsRefused) {
  TempDir dir("open_path_queue");
  auto gate = std::make_shared<open_support::Gate>();
  qo::AppState app;
  app.worker_prepare = open_support::Gate::prepare(gate);
  app.gui = std::make_shared<open_support::Repaints>();
  auto bytes = open_support::pdf_bytes();
  for (int i = 0; i <= 17; ++i) put(dir / ("f" + std::to_string(i) + ".pdf"), bytes);

  ASSERT_EQ(qo::open_path(app, dir / "f0.pdf"), OpenOutcome::Pending);
  ASSERT_TRUE(eventually([&] { return gate->entered == 1; }));
  for (int i = 1; i <= 16; ++i) ASSERT_EQ(qo::open_path(app, dir / ("f" + std::to_string(i) + ".pdf")), OpenOutcome::Pending);
  EXPECT_EQ(qo::open_path(app, dir / "f17.pdf"), OpenOutcome::Failed);
  EXPECT_EQ(toast(app), "Couldn't open f17.pdf: too many documents are waiting to open");
  EXPECT_EQ(app.pending.size(), 17u);
  EXPECT_EQ(app.job_counter, 17u);  // the refusal used no job number

  gate->release(100);
  settle(app);
  EXPECT_EQ(app.tabs.size(), 17u);
  // Ids follow the order documents finished; tabs keep the queue's order.
  for (std::size_t i = 0; i < app.tabs.size(); ++i) EXPECT_EQ(app.tabs[i].name, "f" + std::to_string(i) + ".pdf");

  // Dropping the worker with a job queued reports each pending open.
  gate->entered = 0;
  gate->permits = 0;
  ASSERT_EQ(qo::open_path(app, dir / "f17.pdf"), OpenOutcome::Pending);
  ASSERT_TRUE(eventually([&] { return gate->entered == 1; }));
  put(dir / "g.pdf", bytes);
  ASSERT_EQ(qo::open_path(app, dir / "g.pdf"), OpenOutcome::Pending);
  app.worker.reset();
  qo::poll_pending(app);
  EXPECT_EQ(toast(app), "Couldn't open g.pdf: the background worker stopped");
  gate->release(10);
  settle(app);
}

// Two files arrive in one frame; the first one's command opens a dialog, so
// the second waits until the dialog is gone instead of being finished under it.
TEST(OpenPath, AnArrivalWaitsForTheDialogTheOneBeforeItOpened) {
  struct DialogHost : Host {
    bool dialog = false;
    void execute(const std::string& c) override {
      Host::execute(c);
      dialog = true;
    }
    bool busy() const override { return dialog; }
  };
  TempDir dir("open_path_busy");
  put(dir / "a.pdf", open_support::pdf_bytes());
  put(dir / "b.pdf", open_support::pdf_bytes());
  auto host = std::make_shared<DialogHost>();
  qo::AppState app;
  app.host = host;
  auto gui = std::make_shared<open_support::Repaints>();
  app.gui = gui;
  EXPECT_EQ(qo::open_path_request(app, dir / "a.pdf", "file.properties", std::nullopt), OpenOutcome::Pending);
  EXPECT_EQ(qo::open_path_request(app, dir / "b.pdf", "file.properties", std::nullopt), OpenOutcome::Pending);
  // Both results are in their channels before the frame looks.
  ASSERT_TRUE(eventually([&] { return gui->count >= 2; }));
  qo::poll_pending(app);
  EXPECT_EQ(app.tabs.size(), 1u);
  ASSERT_EQ(app.pending.size(), 1u);
  EXPECT_EQ(host->commands.size(), 1u);
  qo::poll_pending(app);
  EXPECT_EQ(app.tabs.size(), 1u);
  host->dialog = false;
  settle(app);
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(host->commands.size(), 2u);
}

TEST(OpenPath, RecentListKeepsItsLimitWithoutDuplicates) {
  TempDir dir("open_path_recent");
  auto bytes = open_support::pdf_bytes();
  for (int i = 0; i < 13; ++i) put(dir / ("r" + std::to_string(i) + ".pdf"), bytes);
  qo::AppState app;
  for (int i = 0; i < 13; ++i) qo::open_path(app, dir / ("r" + std::to_string(i) + ".pdf"));
  ASSERT_EQ(app.recent.size(), 12u);
  EXPECT_EQ(app.recent.front().name, "r12.pdf");
  EXPECT_EQ(app.recent.back().name, "r1.pdf");
  EXPECT_EQ(app.recent.front().size, bytes.size());

  // A document opened again (another tab of the same bytes) moves to the front.
  auto again = qo::open_bytes_with_focus(app, "r5.pdf", (dir / "r5.pdf").string(), bytes, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(app.recent.front().name, "r5.pdf");
  EXPECT_EQ(app.recent.size(), 12u);
  EXPECT_EQ(std::count_if(app.recent.begin(), app.recent.end(), [](auto& r) { return r.name == "r5.pdf"; }), 1);
  EXPECT_EQ(app.active, 12u);  // not focused: the active tab stays

  app.recent_limit = 0;
  qo::open_path(app, dir / "r0.pdf");  // already open: focus only
  ASSERT_TRUE(qo::open_bytes_with_focus(app, "x.pdf", (dir / "x.pdf").string(), bytes, true));
  EXPECT_TRUE(app.recent.empty());
}

TEST(OpenPath, AttachmentIndexPastTheEndDoesNothing) {
  qo::AppState app;
  ASSERT_TRUE(qo::open_bytes_with_focus(app, "a.pdf", std::nullopt, open_support::pdf_bytes(), true));
  qo::attachment_action(app, app.tabs[0].doc, 0, true);
  qo::attachment_action(app, quarn_desktop::DocId{99}, 0, true);
  EXPECT_FALSE(app.notices.toast);
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_TRUE(app.recent.empty());  // a document without a path is not recent
}

}  // namespace QUARN_TEST_FILE
