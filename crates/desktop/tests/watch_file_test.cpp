/*
 * Tests noticing that an open document was changed on disk by something else. A stamp describes a
 * file's state; the watcher compares stamps on each tick and reports new bytes once they have
 * settled; the layer above runs that on a thread and, frame by frame, reloads the view, marks it
 * as changed or just records the new state. The watcher tests call tick by hand, so their order of
 * writes and ticks is exact. The later ones use real time and run frames until a result shows or a
 * limit passes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "quarn_desktop/platform/file_watch/file_watch.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace fw = quarn_desktop::platform::file_watch;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarn_testkit::render::TempDir;

namespace {

void put(const fs::path& path, std::string_view text) {
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the next look at the file. Binary mode keeps line ends, and so lengths, the same on
  // every platform.
  std::ofstream(path, std::ios::binary) << text;
}

std::string pdf(std::string_view body) {
  // The watcher reports only files that end with the %%EOF marker, so content meant to be noticed
  // goes through here.
  return "%PDF-1.7\n" + std::string(body) + "\n%%EOF\n";
}

fw::Watcher watching(const fs::path& path, fw::DocId doc = 1) {
  fw::Watcher w;
  // The stamp is taken now, so the file as it stands counts as known. The 4 is a generation that a
  // reported change must carry back.
  w.set({fw::Watched{path, fw::Stamp::at(path), doc, 4}});
  return w;
}

}  // namespace

TEST(FileStamp, DescribesRegularFilesOnly) {
  TempDir dir("watch_stamp");
  put(dir / "a.pdf", "12345");
  auto a = fw::Stamp::at(dir / "a.pdf");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->len, 5u);
  EXPECT_EQ(fw::Stamp::at(dir / "a.pdf"), a);
  // A directory and a missing path both give no stamp, so callers cannot tell the two apart by it.
  EXPECT_FALSE(fw::Stamp::at(dir.path()));
  EXPECT_FALSE(fw::Stamp::at(dir / "missing.pdf"));
  // The new text is one byte longer, so the stamps differ by length even if the file system's
  // clock has not moved between the writes.
  put(dir / "a.pdf", "123456");
  EXPECT_NE(fw::Stamp::at(dir / "a.pdf"), a);
}

// A change is reported only once two looks in a row see the same new state.
TEST(FileWatcher, ReportsAChangeOnceItHasSettled) {
  TempDir dir("watch_settle");
  fs::path file = dir / "doc.pdf";
  put(file, pdf("one"));
  fw::Watcher w = watching(file);
  auto idle = w.tick();
  EXPECT_FALSE(idle.busy);
  EXPECT_TRUE(idle.changes.empty());

  put(file, pdf("two, still being written"));
  auto first = w.tick();
  EXPECT_TRUE(first.busy);
  EXPECT_TRUE(first.changes.empty());
  put(file, pdf("three, the final, longer version"));
  // The first look saw version two and this one sees three, so the count of equal looks starts
  // over. The next tick sees three again and reports it.
  EXPECT_TRUE(w.tick().changes.empty());  // changed again since the last look

  auto settled = w.tick();
  ASSERT_EQ(settled.changes.size(), 1u);
  const fw::Changed& c = settled.changes[0];
  EXPECT_EQ(std::string(c.bytes->begin(), c.bytes->end()), pdf("three, the final, longer version"));
  EXPECT_EQ(c.doc, 1u);
  EXPECT_EQ(c.generation, 4u);
  EXPECT_EQ(c.stamp, fw::Stamp::at(file));
  EXPECT_TRUE(w.tick().changes.empty());  // reported once
}

TEST(FileWatcher, NeverReportsWhatDoesNotEndLikeAPdf) {
  TempDir dir("watch_eof");
  fs::path file = dir / "doc.pdf";
  put(file, pdf("one"));
  fw::Watcher w = watching(file);
  // Cut-off text, an incomplete marker and an empty file each go through the same two ticks: one
  // to see the new state and one to find it settled.
  for (std::string_view text : {"%PDF-1.7 truncated", "%%EO", ""}) {
    put(file, text);
    w.tick();
    auto settled = w.tick();
    EXPECT_TRUE(settled.changes.empty()) << text;
    EXPECT_FALSE(settled.busy) << text;  // adopted: only a later change counts
    // The rejected state still becomes the known one; otherwise the same unusable file would be
    // read again on every tick.
    EXPECT_EQ(w.entries()[0].known, fw::Stamp::at(file));
  }
  // The %%EOF marker only counts in the last 1024 bytes.
  put(file, pdf("x") + std::string(2000, ' '));
  // The marker is there, but 2000 spaces after it push it out of the part that is searched.
  w.tick();
  EXPECT_TRUE(w.tick().changes.empty());
}

TEST(FileWatcher, IgnoresRemovedAndRenamedFilesUntilOneReturns) {
  TempDir dir("watch_gone");
  fs::path file = dir / "doc.pdf";
  put(file, pdf("one"));
  fw::Watcher w = watching(file);
  const auto known = w.entries()[0].known;

  fs::rename(file, dir / "moved.pdf");
  // A missing file is neither a change nor a reason to look again sooner, however many ticks go
  // by.
  for (int i = 0; i < 3; ++i) {
    auto t = w.tick();
    EXPECT_TRUE(t.changes.empty());
    EXPECT_FALSE(t.busy);
  }
  fs::remove(dir / "moved.pdf");
  w.tick();
  // The last known stamp survives the file's absence, so a file that comes back is compared with
  // the one that was loaded.
  EXPECT_EQ(w.entries()[0].known, known);

  put(file, pdf("a new file at the old path"));
  w.tick();
  auto back = w.tick();
  ASSERT_EQ(back.changes.size(), 1u);
  EXPECT_EQ(back.changes[0].path, file);
}

TEST(FileWatcher, NewListKeepsWhatItKnewOfTheSameDocument) {
  TempDir dir("watch_set");
  fs::path file = dir / "doc.pdf";
  put(file, pdf("one"));
  fw::Watcher w = watching(file, 1);
  put(file, pdf("two, changing"));
  // One tick records the new state as seen but not yet settled, which is the halfway state the new
  // list has to preserve.
  w.tick();  // seen
  const auto known = w.entries()[0].known;
  const auto seen = w.entries()[0].seen;
  ASSERT_TRUE(seen);

  // Entry one is the same document, so it keeps its known and seen stamps although the new list
  // passes none, and takes the new generation 5. Entry two has the same path but another document,
  // so it inherits nothing.
  w.set({fw::Watched{file, std::nullopt, 1, 5}, fw::Watched{file, std::nullopt, 2, 0}});
  ASSERT_EQ(w.entries().size(), 2u);
  EXPECT_EQ(w.entries()[0].known, known);
  EXPECT_EQ(w.entries()[0].seen, seen);
  EXPECT_EQ(w.entries()[0].generation, 5u);
  EXPECT_FALSE(w.entries()[1].known);
  EXPECT_FALSE(w.entries()[1].seen);
}

namespace {

// The application side: one view per document, reloads and notices recorded.
class FakeWatchHost : public fw::WatchHost {
 public:
  // The view number indexes shown, current and unsaved alike, so a test must keep the three at the
  // same length.
  std::vector<View> shown;
  bool reload_on = true;
  std::vector<std::string> current;  // per view: the bytes the document was loaded from
  std::vector<bool> unsaved;
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::string>> reloads;
  std::vector<std::size_t> notices;
  std::vector<std::string> toasts;
  // Atomic because the repaint handle can be called from the watcher's thread while the test reads
  // the count.
  std::atomic<int> repaints{0};

  std::vector<View> views() const override { return shown; }
  bool reload_changed_files() const override { return reload_on; }
  bool has_gui_context() const override { return true; }
  std::function<void()> repaint_handle() const override {
    // The handle is handed out by a const method but has to count, hence the cast. It holds a
    // plain pointer, so the host must outlive whatever keeps the handle.
    auto* self = const_cast<FakeWatchHost*>(this);
    return [self] { ++self->repaints; };
  }
  bool has_unsaved_work(std::size_t view) const override { return unsaved[view]; }
  bool current_bytes_equal(fw::DocId doc, std::span<const std::uint8_t> bytes) const override {
    // Documents are looked up by id, which is not the view number: the tests use document 9 in
    // view 0.
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].doc == doc) return current[i] == std::string(bytes.begin(), bytes.end());
    }
    return false;
  }
  void set_disk_changed(std::size_t view) override { notices.push_back(view); }
  void reload_view(std::size_t view, fw::SharedBytes bytes) override {
    current[view] = std::string(bytes->begin(), bytes->end());
    reloads.emplace_back(view, current[view]);
  }
  void notify(std::string text, std::vector<std::pair<std::string, std::string>> args) override {
    // Keeps the message before its placeholders are filled in, followed by the second argument's
    // value. It relies on there being at least two arguments.
    toasts.push_back(text + "|" + args[1].second);
  }
};

// Runs frames until `done` holds or a generous limit passes.
template <typename Done>
bool frames_until(fw::FileWatch& watch, FakeWatchHost& host, Done done,
                  std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // A frame runs before the condition is tested, so at least one always happens. Tests that
    // expect nothing pass a short limit and wait it out in full.
    watch.watch_files(host);
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The order of the members matters. They are destroyed from last to first, so the watch ends
// before the host that its repaint handle points to, and the directory goes last. The file path is
// built from the directory and so must come after it.
struct Opened {
  TempDir dir{"watch_app"};
  FakeWatchHost host;
  fw::FileWatch watch;
  fs::path file = dir / "doc.pdf";

  Opened() {
    put(file, pdf("one"));
    host.shown = {{0, 9, file, "doc.pdf"}};
    host.current = {pdf("one")};
    host.unsaved = {false};
    // Recorded after the file is written, so the first frame finds the disk and the document in
    // agreement.
    watch.known_as(9, fw::Stamp::at(file));
  }
};

}  // namespace

TEST(FileWatch, ReloadsAnUneditedDocumentChangedOnDisk) {
  Opened o;
  o.watch.watch_files(o.host);
  ASSERT_TRUE(o.watch.thread_running());
  // Taken before the write, to show below that a reload leaves the base stamp as it was.
  const auto base = o.watch.base().at(9);

  put(o.file, pdf("two"));
  ASSERT_TRUE(frames_until(o.watch, o.host, [&] { return !o.host.reloads.empty(); }));
  EXPECT_EQ(o.host.reloads[0], (std::pair<std::size_t, std::string>{0, pdf("two")}));
  EXPECT_GT(o.host.repaints.load(), 0);
  // The program did not produce that version: a save over it must still ask.
  EXPECT_EQ(o.watch.base().at(9), base);
  EXPECT_TRUE(o.watch.disk_differs(9, o.file));
}

TEST(FileWatch, MarksAnEditedDocumentAndReloadsOnRequest) {
  Opened o;
  o.host.unsaved = {true};
  o.watch.watch_files(o.host);
  put(o.file, pdf("theirs"));
  // With unsaved work the change leads to a notice instead of a reload, so the user's edits are
  // not replaced.
  ASSERT_TRUE(frames_until(o.watch, o.host, [&] { return !o.host.notices.empty(); }));
  EXPECT_TRUE(o.host.reloads.empty());

  // The request names the document, not the view. It is carried out within the next frame, which
  // is why no waiting is needed before the checks.
  o.watch.reload_request = 9;
  o.watch.watch_files(o.host);
  ASSERT_EQ(o.host.reloads.size(), 1u);
  EXPECT_EQ(o.host.reloads[0].second, pdf("theirs"));
  EXPECT_FALSE(o.watch.disk_differs(9, o.file));  // Reload recorded the new state

  // A Reload whose file is gone says so and keeps the document.
  fs::remove(o.file);
  o.watch.reload_request = 9;
  o.watch.watch_files(o.host);
  ASSERT_EQ(o.host.toasts.size(), 1u);
  EXPECT_TRUE(o.host.toasts[0].starts_with("Couldn't read {name}: {e}|"));
  EXPECT_EQ(o.host.reloads.size(), 1u);
}

TEST(FileWatch, TouchedFileWithSameBytesIsOnlyRecorded) {
  Opened o;
  o.watch.watch_files(o.host);
  const auto before = o.watch.known().at(9);
  // Same content written again: new times, same bytes. The pause lets the
  // file system's coarse clock move on.
  std::this_thread::sleep_for(30ms);
  put(o.file, pdf("one"));
  auto touched = fw::Stamp::at(o.file);
  // The bytes equal those the document was loaded from, so the new stamp is taken over without a
  // reload.
  ASSERT_TRUE(frames_until(o.watch, o.host, [&] { return o.watch.known().at(9) == touched; }));
  EXPECT_NE(before, touched);
  EXPECT_TRUE(o.host.reloads.empty());
  EXPECT_FALSE(o.watch.disk_differs(9, o.file));  // recorded as the program's own state
}

TEST(FileWatch, RemovedOrRenamedFileLeavesTheDocumentAlone) {
  Opened o;
  o.watch.watch_files(o.host);
  fs::rename(o.file, o.dir / "renamed.pdf");
  // The limit is waited out here: a pass means that no reload came in that time.
  EXPECT_FALSE(frames_until(
      o.watch, o.host, [&] { return !o.host.reloads.empty(); }, 600ms));
  fs::remove(o.dir / "renamed.pdf");
  EXPECT_FALSE(frames_until(
      o.watch, o.host, [&] { return !o.host.reloads.empty(); }, 600ms));
  EXPECT_TRUE(o.host.notices.empty());
  EXPECT_EQ(o.host.shown[0].path, o.file);

  // A new file at the old path is a change.
  put(o.file, pdf("recreated"));
  ASSERT_TRUE(frames_until(o.watch, o.host, [&] { return !o.host.reloads.empty(); }));
  EXPECT_EQ(o.host.reloads[0].second, pdf("recreated"));
}

TEST(FileWatch, StaleReportsAndClosedDocumentsAreDropped) {
  Opened o;
  o.host.reload_on = false;
  o.watch.watch_files(o.host);
  // With reloading switched off the watch list is empty, and the thread starts only when the
  // setting is on again.
  EXPECT_FALSE(o.watch.thread_running());  // nothing to watch, no thread

  o.host.reload_on = true;
  o.watch.watch_files(o.host);
  put(o.file, pdf("saved by us"));
  // The program's own save records the stamp and advances the counter before
  // the watcher can report it.
  o.watch.known_as(9, fw::Stamp::at(o.file));
  // The host's bytes are set to the saved ones as well, as they would be after a real save, so
  // nothing on disk differs from what is shown.
  o.host.current = {pdf("saved by us")};
  EXPECT_FALSE(frames_until(
      o.watch, o.host, [&] { return !o.host.reloads.empty(); }, 600ms));

  o.host.shown.clear();
  o.watch.watch_files(o.host);
  // Closing the last view drops both stamps of the document. With no base left to compare with,
  // the file no longer counts as differing.
  EXPECT_TRUE(o.watch.known().empty());
  EXPECT_TRUE(o.watch.base().empty());
  EXPECT_FALSE(o.watch.disk_differs(9, o.file));
}

}  // namespace QUARN_TEST_FILE
