#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quarn_desktop/persist/recovery/crash_recovery.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace rec = quarn_desktop::persist::recovery;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarn_testkit::render::TempDir;

namespace {

// The engine and application as autosave and recovery see them: documents
// with a change counter and a last-snapshot counter, tabs, toasts, repaints.
struct FakeDoc {
  rec::DocId id;
  std::string name;
  std::optional<std::string> path;
  std::string bytes;
  std::uint64_t changes = 0;
  std::uint64_t snapshotted = 0;
  bool unsaved = false;
};

class FakeHost : public rec::RecoveryHost {
 public:
  std::vector<FakeDoc> docs;
  bool gui = false;
  std::vector<rec::Toast> toasts;
  std::vector<std::chrono::steady_clock::duration> repaints;
  std::vector<rec::DocId> failed;
  int dialogs = 0;
  std::chrono::steady_clock::time_point steady{};
  std::chrono::system_clock::time_point wall{std::chrono::seconds(1'700'000'000)};

  FakeDoc& edit(rec::DocId id, std::string bytes) {
    FakeDoc& d = doc(id);
    d.bytes = std::move(bytes);
    d.unsaved = true;
    ++d.changes;
    return d;
  }
  FakeDoc& doc(rec::DocId id) {
    for (auto& d : docs) {
      if (d.id == id) return d;
    }
    throw std::logic_error("no such document");
  }

  bool has_gui_context() const override { return gui; }
  std::expected<void, std::string> open_bytes_with_focus(rec::SharedBytes bytes, std::string name) override {
    if (std::string(bytes->begin(), bytes->end()).starts_with("broken")) {
      return std::unexpected(std::string("the file is not a readable PDF: no header"));
    }
    docs.push_back(
        FakeDoc{next_id++, std::move(name), std::nullopt, std::string(bytes->begin(), bytes->end())});
    return {};
  }
  std::expected<void, std::string> schedule_recovery_open(rec::RecoveryStore,
                                                          rec::RecoveryMeta meta) override {
    scheduled.push_back(meta.key);
    return {};
  }
  std::optional<rec::DocId> last_tab_doc() const override {
    if (docs.empty()) return std::nullopt;
    return docs.back().id;
  }
  void mark_recovered(rec::DocId id, const std::optional<std::string>& path) override {
    FakeDoc& d = doc(id);
    d.path = path;
    d.unsaved = true;
    d.snapshotted = ++d.changes;
  }
  bool any_unsaved_work() const override {
    return std::any_of(docs.begin(), docs.end(), [](const FakeDoc& d) { return d.unsaved; });
  }
  std::vector<rec::Snapshot> autosave_snapshots() override {
    std::vector<rec::Snapshot> out;
    for (auto& d : docs) {
      if (!d.unsaved || d.changes == d.snapshotted) continue;
      d.snapshotted = d.changes;
      out.push_back({d.id, d.name, d.path,
                     std::make_shared<const quarn_cos::Contents>(d.bytes.begin(), d.bytes.end())});
    }
    return out;
  }
  void snapshot_failed(rec::DocId id) override {
    failed.push_back(id);
    doc(id).snapshotted = 0;
  }
  bool has_pending_snapshot() const override {
    return std::any_of(docs.begin(), docs.end(),
                       [](const FakeDoc& d) { return d.unsaved && d.changes != d.snapshotted; });
  }
  void request_repaint_after(std::chrono::steady_clock::duration delay) override {
    repaints.push_back(delay);
  }
  void notify(rec::Toast toast) override { toasts.push_back(std::move(toast)); }
  void open_recovery_dialog() override { ++dialogs; }
  std::chrono::steady_clock::time_point steady_now() const override { return steady; }
  std::chrono::system_clock::time_point system_now() const override { return wall; }

  std::vector<std::string> scheduled;
  rec::DocId next_id = 100;
};

// Two frames 61 seconds apart: the first starts the cadence, the second
// autosaves.
void autosave_by_cadence(FakeHost& host, rec::CrashRecovery& recovery) {
  recovery.frame_tick();
  host.steady += 61s;
  host.wall += 61s;
  recovery.frame_tick();
}

std::string text_of(const fs::path& p) {
  return quarn_testkit::render::read_text(p);
}

}  // namespace

// A run edits a document, autosaves and is killed; the next start offers the
// snapshot, and Recover reopens it changed under its own path.
TEST(CrashRecovery, SnapshotOfAKilledRunIsOfferedAndRecovered) {
  TempDir dir("recovery_crash");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    FakeHost host;
    host.docs.push_back(FakeDoc{7, "001.pdf", "/docs/001.pdf", "%PDF original"});
    rec::CrashRecovery recovery(host);
    recovery.enable_recovery(rec::RecoveryStore(dir.path()));
    host.edit(7, "%PDF edited info");
    autosave_by_cadence(host, recovery);
    char done = recovery.keys().count(7) ? 'y' : 'n';
    (void)!::write(ready[1], &done, 1);
    for (;;) ::pause();  // killed here, with its lock still held
  }
  ::close(ready[1]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(done, 'y');
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  FakeHost host;
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(rec::RecoveryStore(dir.path()));
  ASSERT_EQ(recovery.offered().size(), 1u);
  const rec::RecoveryMeta offered = recovery.offered().front();
  EXPECT_EQ(offered.name, "001.pdf");
  EXPECT_EQ(offered.path, "/docs/001.pdf");
  EXPECT_EQ(offered.key, fmt::format("1700000061-{}-7", child));
  // The claim counter is process-wide: earlier claims in this test process
  // (inherited by the child) may have advanced it.
  ASSERT_TRUE(offered.instance);
  EXPECT_TRUE(offered.instance->starts_with(fmt::format("instance-{}-", child))) << *offered.instance;
  EXPECT_EQ(host.dialogs, 1);
  EXPECT_FALSE(fs::exists(dir / *offered.instance));  // the dead run's lock is cleared

  recovery.recover({offered.key});
  EXPECT_TRUE(recovery.offered().empty());
  ASSERT_EQ(host.docs.size(), 1u);
  const FakeDoc& reopened = host.docs.back();
  EXPECT_EQ(reopened.bytes, "%PDF edited info");
  EXPECT_EQ(reopened.name, "001.pdf");
  EXPECT_EQ(reopened.path, "/docs/001.pdf");
  EXPECT_TRUE(reopened.unsaved);
  EXPECT_EQ(recovery.keys().at(reopened.id), offered.key);

  // Unchanged since the reopen: nothing to write. A further change goes to
  // the same two files, now naming this instance.
  autosave_by_cadence(host, recovery);
  EXPECT_EQ(text_of(dir / (offered.key + ".pdf")), "%PDF edited info");
  host.edit(reopened.id, "%PDF edited twice");
  host.steady += 61s;
  recovery.frame_tick();
  EXPECT_EQ(text_of(dir / (offered.key + ".pdf")), "%PDF edited twice");
  auto meta = rec::meta_from_json(text_of(dir / (offered.key + ".json")));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->instance, recovery.store()->claim_name());
  EXPECT_EQ(meta->path, "/docs/001.pdf");
}

TEST(CrashRecovery, DiscardDeletesBothFilesAndEmptiesTheOffer) {
  TempDir dir("recovery_discard");
  rec::RecoveryStore store(dir.path());
  const std::uint8_t pdf[] = {'%', 'P', 'D', 'F'};
  ASSERT_TRUE(store.write({"a", "a.pdf", std::nullopt, 2, std::nullopt}, pdf));
  ASSERT_TRUE(store.write({"b", "b.pdf", std::nullopt, 1, std::nullopt}, pdf));

  FakeHost host;
  rec::CrashRecovery without_store(host);
  without_store.discard_recovered({"a"});  // nothing offered, nothing deleted
  EXPECT_TRUE(fs::exists(dir / "a.pdf"));

  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(store);
  ASSERT_EQ(recovery.offered().size(), 2u);
  recovery.discard_recovered({"a"});
  EXPECT_FALSE(fs::exists(dir / "a.pdf"));
  EXPECT_FALSE(fs::exists(dir / "a.json"));
  ASSERT_EQ(recovery.offered().size(), 1u);
  EXPECT_EQ(recovery.offered().front().key, "b");
  EXPECT_TRUE(fs::exists(dir / "b.pdf"));
}

TEST(CrashRecovery, RecoverGoesOnPastAnUnreadableSnapshot) {
  TempDir dir("recovery_unreadable");
  rec::RecoveryStore store(dir.path());
  const std::uint8_t pdf[] = {'%', 'P', 'D', 'F'};
  const std::uint8_t broken[] = {'b', 'r', 'o', 'k', 'e', 'n'};
  ASSERT_TRUE(store.write({"gone", "gone.pdf", std::nullopt, 3, std::nullopt}, pdf));
  ASSERT_TRUE(store.write({"bad", "bad.pdf", std::nullopt, 2, std::nullopt}, broken));
  ASSERT_TRUE(store.write({"good", "good.pdf", std::nullopt, 1, std::nullopt}, pdf));
  FakeHost host;
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(store);
  fs::remove(dir / "gone.pdf");
  recovery.recover({"gone", "nothing-offered", "bad", "good"});
  ASSERT_EQ(host.toasts.size(), 2u);
  EXPECT_EQ(host.toasts[0].text, "Couldn't recover {name}: {e}");
  EXPECT_EQ(host.toasts[0].args[0], (std::pair<std::string, std::string>{"name", "gone.pdf"}));
  EXPECT_EQ(host.toasts[1].args[1].second, "the file is not a readable PDF: no header");
  ASSERT_EQ(host.docs.size(), 1u);
  EXPECT_EQ(host.docs[0].name, "good.pdf");
  EXPECT_FALSE(host.docs[0].path);  // never saved: reopened as a new document
  EXPECT_TRUE(recovery.offered().empty());
  EXPECT_TRUE(fs::exists(dir / "bad.pdf"));  // offered again at the next start

  // With a window, reopens go to the open worker instead.
  rec::CrashRecovery queued(host);
  host.gui = true;
  queued.enable_recovery(store);
  queued.recover({"bad"});
  EXPECT_EQ(host.scheduled, std::vector<std::string>{"bad"});
}

TEST(CrashRecovery, CleanExitRemovesOnlyThisRunsSnapshots) {
  TempDir dir("recovery_exit");
  rec::RecoveryStore store(dir.path());
  const std::uint8_t pdf[] = {'%', 'P', 'D', 'F'};
  ASSERT_TRUE(store.write({"left", "left.pdf", std::nullopt, 1, std::nullopt}, pdf));

  FakeHost host;
  host.docs.push_back(FakeDoc{1, "one.pdf", "/d/one.pdf", "%PDF 1"});
  host.docs.push_back(FakeDoc{2, "two.pdf", "/d/two.pdf", "%PDF 2"});
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(store);
  host.edit(1, "%PDF 1b");
  host.edit(2, "%PDF 2b");
  autosave_by_cadence(host, recovery);
  ASSERT_EQ(recovery.keys().size(), 2u);
  const std::string key1 = recovery.keys().at(1), key2 = recovery.keys().at(2);

  // Saving one forgets its snapshot; the other is still unsaved, so an exit
  // now keeps everything.
  host.doc(1).unsaved = false;
  recovery.forget_recovery(1);
  EXPECT_FALSE(fs::exists(dir / (key1 + ".pdf")));
  recovery.shutdown_recovery();
  EXPECT_TRUE(fs::exists(dir / (key2 + ".pdf")));

  host.doc(2).unsaved = false;
  recovery.shutdown_recovery();
  EXPECT_FALSE(fs::exists(dir / (key2 + ".pdf")));
  EXPECT_FALSE(fs::exists(dir / (key2 + ".json")));
  EXPECT_TRUE(recovery.keys().empty());
  EXPECT_TRUE(fs::exists(dir / "left.pdf"));  // offered, neither recovered nor discarded
}

// A snapshot that could not be written is written by the next autosave even
// though the document did not change again.
TEST(CrashRecovery, FailedSnapshotIsRetriedByTheNextAutosave) {
  TempDir dir("recovery_retry");
  fs::path folder = dir / "Recovery";
  FakeHost host;
  host.docs.push_back(FakeDoc{3, "three.pdf", std::nullopt, "%PDF 3"});
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(rec::RecoveryStore(folder));
  host.edit(3, "%PDF 3 edited");

  // For this one write a regular file stands where the folder should be.
  fs::rename(folder, dir / "aside");
  quarn_testkit::render::write_file(folder, {});
  autosave_by_cadence(host, recovery);
  EXPECT_EQ(host.failed, std::vector<rec::DocId>{3});
  EXPECT_TRUE(host.has_pending_snapshot());
  fs::remove(folder);
  fs::rename(dir / "aside", folder);

  // Still pending, so the frame asks to be woken for the next autosave.
  host.repaints.clear();
  host.steady += 10s;
  recovery.frame_tick();
  ASSERT_FALSE(host.repaints.empty());
  EXPECT_EQ(host.repaints.back(), std::chrono::steady_clock::duration(50s));
  // A clock read earlier than the last autosave counts as no time passed:
  // the wake is one full interval away, never more.
  host.steady -= 20s;
  recovery.frame_tick();
  EXPECT_EQ(host.repaints.back(), std::chrono::steady_clock::duration(60s));
  host.steady += 20s;

  host.steady += 51s;
  recovery.frame_tick();
  const std::string key = recovery.keys().at(3);
  EXPECT_EQ(text_of(folder / (key + ".pdf")), "%PDF 3 edited");
  auto meta = rec::meta_from_json(text_of(folder / (key + ".json")));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->name, "three.pdf");
  EXPECT_FALSE(meta->path);
  EXPECT_FALSE(host.has_pending_snapshot());
}

// A change made after an autosave that found nothing to write still wakes
// an idle window at the next autosave time, so it reaches disk within one
// interval even when no input follows it.
TEST(CrashRecovery, AChangeAfterAnEmptyAutosaveIsWokenForAtTheNextOne) {
  TempDir dir("recovery_late_change");
  const fs::path folder = dir / "Recovery";
  FakeHost host;
  host.docs.push_back(FakeDoc{4, "four.pdf", std::nullopt, "%PDF 4"});
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(rec::RecoveryStore(folder));
  autosave_by_cadence(host, recovery);
  EXPECT_TRUE(host.repaints.empty());

  host.steady += 15s;
  host.edit(4, "%PDF 4 edited");
  recovery.frame_tick();
  ASSERT_FALSE(host.repaints.empty());
  EXPECT_EQ(host.repaints.back(), std::chrono::steady_clock::duration(45s));

  host.steady += 45s;
  recovery.frame_tick();
  EXPECT_EQ(text_of(folder / (recovery.keys().at(4) + ".pdf")), "%PDF 4 edited");
  EXPECT_FALSE(host.has_pending_snapshot());
}

TEST(CrashRecovery, FinishWithoutATabChangesNothing) {
  TempDir dir("recovery_finish");
  FakeHost host;
  rec::CrashRecovery recovery(host);
  recovery.enable_recovery(rec::RecoveryStore(dir.path()));
  EXPECT_EQ(host.dialogs, 0);  // an empty folder offers nothing
  recovery.finish_recovery({"k", "k.pdf", std::nullopt, 1, std::nullopt});
  EXPECT_TRUE(recovery.keys().empty());
  EXPECT_FALSE(fs::exists(dir / "k.json"));
}

}  // namespace QUARN_TEST_FILE
