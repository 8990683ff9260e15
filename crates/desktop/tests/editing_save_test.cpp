// Saving, closing and reverting: the atomic writer under the save, the save
// commands driven through the application's frames, the unsaved-work prompt
// and its close flows, and Revert.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/session_tabs/session_tabs.hpp"
#include "quarn_desktop/dialogs/save_prompt.hpp"
#include "quarn_desktop/editing/close.hpp"
#include "quarn_desktop/editing/save.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/staging.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace fs = std::filesystem;
namespace save = quarn_desktop::editing::save;
namespace closing = quarn_desktop::editing::close;
namespace prompts = quarn_desktop::dialogs::prompts;
namespace staging = quarn_platform::staging;
using quarn_desktop::DocId;

namespace {

// A file that can't be opened reads as an empty vector, the same as an empty file. Tests therefore
// compare against non-empty bytes, where a missing file shows up as a mismatch.
std::vector<std::uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps only the nine permission bits, so a regular file's 0100644 compares as 0644. st starts
// zeroed, so a failed stat records the failure and returns 0 rather than garbage.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Directory iteration skips only "." and "..", so dot files are listed too. That lets a leftover
// staging file, whose name starts with a dot, fail an exact comparison of the set.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// True only when the shell reports exit status 0. Warnings from qpdf give a non-zero status and so
// count as a rejection, as does a machine without qpdf on its PATH. The quotes keep a path with
// spaces in one argument.
bool qpdf_accepts(const fs::path& p) {
  const std::string command = "qpdf --check '" + p.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// With no toast up this gives "", so a test that expects a message fails on the comparison instead
// of reading an empty optional.
std::string toast(const QuarnApp& app) { return app.docs.notices.toast ? app.docs.notices.toast->text : ""; }

// A document opened from `file` in a new tab, as the open flow leaves it.
DocId open_file(QuarnApp& app, const fs::path& file) {
  auto id = quarn_desktop::open::open_bytes_with_focus(app.docs, file.filename().string(), file.string(), slurp(file),
                                                       true);
  EXPECT_TRUE(id) << (id ? "" : id.error());
  // Records the stamp of the file as it was read. Saving compares the disk with it, and a mismatch
  // holds the save back behind the overwrite question.
  app.docs.watch.known_as(id->value, quarn_desktop::platform::file_watch::Stamp::at(file));
  return *id;
}

// Passes nullopt where open_file passes the path, so the document has no file behind it and saving
// it has to ask for one.
DocId open_unsaved(QuarnApp& app, const char* name) {
  auto id = quarn_desktop::open::open_bytes_with_focus(app.docs, name, std::nullopt, open_support::pdf_bytes(), true);
  EXPECT_TRUE(id);
  return *id;
}

// The edit these tests use to make unsaved work: page index 0 turned by 90 degrees. The second
// check matters because the save and close tests prove nothing on a document that still counts as
// unmodified. A failed ASSERT here leaves only this helper; the calling test runs on.
void rotate_first_page(QuarnApp& app, DocId id) {
  namespace edit = quarn_engine::edit;
  ASSERT_TRUE(app.docs.session.apply(id, edit::Edit(edit::RotatePages{{0}, 90})));
  ASSERT_TRUE(app.docs.session.get(id)->is_modified());
}

// The button of that label drawn last: the one on the modal, over the
// window's own buttons of the same name.
const tk::AccessNode* button(const Frames& frames, std::string_view label) {
  const tk::AccessNode* found = nullptr;
  for (const auto* n : frames.nodes(tk::Role::Button))
    if (n->label == label) found = n;
  return found;
}

// A click on the button of that label. A modal is placed from its size in
// the frame before, so one frame first lets a new one settle where it stays.
void click(Frames& frames, QuarnApp& app, std::string_view label) {
  frames.run(app);
  const tk::AccessNode* node = button(frames, label);
  ASSERT_NE(node, nullptr) << label;
  // The point is copied out before another frame runs, so node is not used after the tree it came
  // from has been drawn again.
  const tk::Vec2 at = node->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  frames.run(app);
  // The release goes into a frame of its own, after the one that handled the press. Whatever the
  // button triggers has therefore run by the time click returns.
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  frames.run(app);
}

// Looks for the whole title, curly quotes included, among the nodes of the frame drawn last.
// Callers run a frame after a close is requested or answered; otherwise this reads the tree from
// before the change.
bool prompt_shown(const Frames& frames, std::string_view name) {
  const std::string title = "Save changes to \u201c" + std::string(name) + "\u201d before closing?";
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == title) return true;
  return false;
}

// Save dialogs that answer at once with a fixed path (none: cancelled).
struct FixedDialogs final : quarn_desktop::platform::pickers::NativeDialogs {
  std::optional<fs::path> answer;
  // Counts every call, cancelled ones included, so a test can tell a dialog that was cancelled
  // from one that never opened.
  std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
  // Records the request before answering, so a test can inspect the proposed name and folder even
  // when the answer is a cancel. An empty Paths is how a cancel is reported.
  quarn_desktop::platform::pickers::Shown show(
      const quarn_desktop::platform::pickers::Ask& ask) override {
    ++*asked;
    last = ask;
    if (!answer) return quarn_desktop::platform::pickers::Paths{};
    return quarn_desktop::platform::pickers::Paths{*answer};
  }
  quarn_desktop::platform::pickers::Ask last;
};

}  // namespace

// ---- The names a save uses ----

TEST(EditingSaveNames, ShortNamesProposalsAndMailCopies) {
  EXPECT_EQ(save::short_name("/home/u/report.pdf"), "report.pdf");
  // The root has no last component to show, so the whole path stands in for it.
  EXPECT_EQ(save::short_name("/"), "/");

  struct Proposal {
    std::string_view name, proposed;
  };
  // The test for an extension ignores case and looks only at the end of the name, dot included.
  // "Scan.PdF" stays as it is, while "pdf" has no dot and becomes "pdf.pdf", and "a.pdf.txt" gains
  // a second ".pdf". An empty name gives just ".pdf".
  for (const Proposal& c : {Proposal{"report.pdf", "report.pdf"}, Proposal{"Scan.PdF", "Scan.PdF"},
                            Proposal{"notes", "notes.pdf"}, Proposal{"pdf", "pdf.pdf"}, Proposal{"", ".pdf"},
                            Proposal{"a.pdf.txt", "a.pdf.txt.pdf"}})
    EXPECT_EQ(save::proposed_file_name(c.name), c.proposed) << c.name;

  struct Mail {
    std::string_view path;
    bool copy;
  };
  // Both slash styles are understood. In the cache folder rows the file must sit exactly one
  // folder down: AB12CD\a.pdf counts, but AB12/deeper/a.pdf does not, nor does AB12/ with no file
  // name after it. The packages row counts although its file is nested deeper.
  for (const Mail& c : {
           Mail{"C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\INetCache\\Content.Outlook\\AB12CD\\a.pdf", true},
           Mail{"/x/inetcache/content.outlook/AB12/deeper/a.pdf", false},
           Mail{"/x/INETCACHE/Content.Outlook/AB12/", false},
           Mail{"/x/Temporary Internet Files/Content.Outlook/Q1/a.pdf", true},
           Mail{"/u/AppData/Local/Packages/Microsoft.OutlookForWindows_8w/a/b/c.pdf", true},
           Mail{"/Users/u/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/1/a.pdf", true},
           Mail{"/home/u/Downloads/a.pdf", false},
       })
    EXPECT_EQ(save::is_mail_temp_copy(c.path), c.copy) << c.path;
}

TEST(EditingSaveNames, TheSavedFileComesFirstInTheRecentListOnce) {
  using quarn_desktop::prefs::RecentFile;
  // The list already holds /d/a.pdf twice. The new entry differs from both in its last two fields,
  // so old ones can't be found by comparing whole entries. Both go, the new one leads, b.pdf
  // follows, and the limit of 2 cuts off c.pdf.
  std::vector<RecentFile> recent{{"a.pdf", "/d/a.pdf", 1, 10}, {"b.pdf", "/d/b.pdf", 2, 20},
                                 {"a.pdf", "/d/a.pdf", 1, 10}, {"c.pdf", "/d/c.pdf", 3, 30}};
  save::put_first_recent(recent, {"a.pdf", "/d/a.pdf", 4, 40}, 2);
  EXPECT_EQ(recent, (std::vector<RecentFile>{{"a.pdf", "/d/a.pdf", 4, 40}, {"b.pdf", "/d/b.pdf", 2, 20}}));
}

// ---- The atomic writer ----

class EditingSaveWrite : public ::testing::Test {
 protected:
  TempDir dir;
  // The mode is set after the contents are written, so the umask has no say in it and a 0444 file
  // can still be filled first.
  fs::path put(const std::string& name, std::string_view text, mode_t mode) {
    auto p = dir.write(name, bytes_of(text));
    ::chmod(p.c_str(), mode);
    return p;
  }
};

TEST_F(EditingSaveWrite, KeepsTheReplacedFilesModeAndLeavesNoStagingFile) {
  // A staging file is created 0600, so 0640 and 0755 are the rows that prove the mode is carried
  // over from the replaced file rather than left from staging.
  for (mode_t mode : {0600u, 0640u, 0755u}) {
    const fs::path target = put("doc.pdf", "old", mode);
    ASSERT_TRUE(save::write_atomically(target, bytes_of("new contents")));
    EXPECT_EQ(slurp(target), bytes_of("new contents"));
    EXPECT_EQ(mode_of(target), mode);
    // The set must match exactly, so a staging file left beside the target fails here.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"doc.pdf"});
  }
  // A new file takes the usual mode for new files, not the staging file's.
  const mode_t mask = ::umask(0022);
  ::umask(mask);
  ASSERT_TRUE(save::write_atomically(dir.path() / "new.pdf", bytes_of("x")));
  // The umask can only be read by setting it, hence the set and restore above. With a umask of
  // 0022 the expected mode is 0644, where an untouched staging file would show 0600.
  EXPECT_EQ(mode_of(dir.path() / "new.pdf"), 0666u & ~mask);
}

TEST_F(EditingSaveWrite, AReadOnlyTargetIsRefusedAndStaysAsItWas) {
  const fs::path target = put("locked.pdf", "kept", 0444);
  // Renaming over a 0444 file needs write permission on the folder only and would succeed, so the
  // refusal has to come from looking at the target's own mode.
  auto r = save::write_atomically(target, bytes_of("lost"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the file is read-only; save a copy with Save As");
  EXPECT_EQ(r.error().code(), std::errc::permission_denied);
  EXPECT_EQ(slurp(target), bytes_of("kept"));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"locked.pdf"});
}

TEST_F(EditingSaveWrite, SixteenTakenStagingNamesFailWithoutTouchingAnything) {
  const fs::path target = put("report.pdf", "kept", 0644);
  // Each call takes the thread's key pair and moves its first key on by
  // one: the next call's sixteen names are known in advance.
  const staging::SuffixSequence peek = staging::staging_suffixes();
  // Peeking used up one key pair itself, so the writer's call gets key0 + 1 with the same key1. No
  // other call for suffixes may come between the peek and the write on this thread, or the names
  // taken below would be the wrong ones.
  const staging::SuffixSequence next(peek.key0() + 1, peek.key1());
  // Indexes 0 to 15 are all the names the writer tries. With one of them free the save would
  // succeed.
  for (std::uint64_t n = 0; n < 16; ++n)
    put(staging::staging_file_name(staging::NameForm::Tagged, "report.pdf", staging::suffix_text(next.at(n))),
        "taken", 0644);
  auto r = save::write_atomically(target, bytes_of("lost"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "every temporary file name tried is taken");
  EXPECT_EQ(r.error().code(), std::errc::file_exists);
  EXPECT_EQ(slurp(target), bytes_of("kept"));
  // Sixteen taken names and the target: the failed save neither added a file nor removed one that
  // wasn't its own.
  EXPECT_EQ(names_in(dir.path()).size(), 17u);
}

TEST_F(EditingSaveWrite, AWriteCutShortByTheFileSizeLimitLeavesTheTargetIntact) {
  const std::string old(3000, 'o');
  // One MiB against a limit of 64 KiB, so the write is certain to break off part way. The old
  // contents are only 3000 bytes, so a target touched by the new data could not pass for the old
  // one.
  const std::vector<std::uint8_t> big(1 << 20, 'n');
  struct Case {
    bool signal_kills;  // the default action of SIGXFSZ ends the process mid-write
  };
  for (const Case c : {Case{false}, Case{true}}) {
    const fs::path target = put("cut.pdf", old, 0644);
    // The size limit and the signal setting belong to a process, so the child takes them on and
    // the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // With SIGXFSZ ignored, the write past the limit returns an error and the writer can clean up;
    // with the default action the process dies on the spot. _exit leaves without running the exit
    // handlers and flushing the buffers copied from the test process. Status 7 means the writer
    // reported a failure, 0 that it claimed success.
    if (child == 0) {
      ::signal(SIGXFSZ, c.signal_kills ? SIG_DFL : SIG_IGN);
      rlimit limit{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      auto r = save::write_atomically(target, big);
      ::_exit(r ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Holds for both cases: whether the writer gets an error or is killed, the target still has
    // its old contents and mode, because the new data was going to another file.
    EXPECT_EQ(slurp(target), bytes_of(old)) << c.signal_kills;
    EXPECT_EQ(mode_of(target), 0644u);
    std::set<std::string> left = names_in(dir.path());
    // What remains in the set is whatever the writer left behind: nothing after an error it could
    // handle, one staging file after being killed.
    left.erase("cut.pdf");
    if (c.signal_kills) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
      // The process died with its staging file half written: private, and
      // only beside the target.
      ASSERT_EQ(left.size(), 1u);
      const std::string staged = *left.begin();
      // The leading dot and the target's name come first, then a tag and a suffix, and ".tmp" ends
      // it, so such a file can be told from a document.
      EXPECT_TRUE(staged.starts_with(".cut.pdf.quarn-") && staged.ends_with(".tmp")) << staged;
      // The target is 0644, so a staging file still at 0600 shows that half-written contents are
      // not yet readable by others.
      EXPECT_EQ(mode_of(dir.path() / staged), 0600u);
      fs::remove(dir.path() / staged);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 7);  // the write failed and said so
      EXPECT_TRUE(left.empty());
    }
  }
}

// ---- Saving from the application ----

class EditingSaveApp : public ::testing::Test {
 protected:
  // The file gets mode 0600 and is read into old before it is opened, so later checks have an
  // exact picture of the disk to compare with. The closing frame lets the window take in the new
  // tab before a test sends keys.
  void SetUp() override {
    app = QuarnApp::create();
    file = dir.write("a.pdf", open_support::pdf_bytes(2));
    ::chmod(file.c_str(), 0600);
    old = slurp(file);
    id = open_file(*app, file);
    frames.run(*app);
  }
  // Members are destroyed in reverse order, so the application goes before the temporary folder
  // its document lives in.
  TempDir dir;
  std::unique_ptr<QuarnApp> app;
  Frames frames;
  fs::path file;
  std::vector<std::uint8_t> old;
  DocId id;
};

TEST_F(EditingSaveApp, CtrlSAppendsAnIncrementalUpdateToTheFileAsItWas) {
  rotate_first_page(*app, id);
  frames.key(tk::Key::S, tk::Modifiers::CTRL());
  frames.run(*app);
  const std::vector<std::uint8_t> now = slurp(file);
  // Besides proving that something was added, this guards the comparison below, which reads
  // old.size() bytes from now and would run past the end of a shorter file.
  ASSERT_GT(now.size(), old.size());
  EXPECT_TRUE(std::equal(old.begin(), old.end(), now.begin()));  // cmp -n <old size>
  EXPECT_TRUE(qpdf_accepts(file));
  // SetUp made the file 0600, so a save that gave it the usual mode for new files would show here.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.pdf"});
  EXPECT_EQ(toast(*app), "Saved a.pdf");
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());
  ASSERT_FALSE(app->docs.recent.empty());
  EXPECT_EQ(app->docs.recent.front().path, file.string());
  // The recent entry carries the size after the update was appended, not the size the file had
  // when opened.
  EXPECT_EQ(app->docs.recent.front().size, now.size());
  // The watcher knows the file as written, so the save is not a change.
  EXPECT_FALSE(app->docs.watch.disk_differs(id.value, file));
}

TEST_F(EditingSaveApp, AReadOnlyTargetShowsWhyAndTheFileStaysByteForByte) {
  ::chmod(file.c_str(), 0444);
  rotate_first_page(*app, id);
  // Copied before the attempt so that the comparison at the end shows a failed save leaves the
  // recent list alone.
  const auto recent = app->docs.recent;
  EXPECT_EQ(app->execute_reporting("file.save").outcome, quarn_desktop::commands::Outcome::Failed);
  // A failure names the full path, where the success toast has only the short name.
  EXPECT_EQ(toast(*app), "Couldn't save " + file.string() + ": the file is read-only; save a copy with Save As");
  EXPECT_EQ(slurp(file), old);
  EXPECT_TRUE(app->docs.session.get(id)->is_modified());
  EXPECT_EQ(app->docs.recent, recent);
}

TEST_F(EditingSaveApp, AFileChangedOnDiskIsOnlyReplacedWhenTheUserSaysSo) {
  rotate_first_page(*app, id);
  // Another program rewrites the file (a different size, so the stamp differs).
  std::vector<std::uint8_t> theirs = open_support::pdf_bytes(3);
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the save looks at the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(theirs.data()), theirs.size());
  // The command writes nothing here. It holds the save in pending_overwrite and opens the dialog,
  // which is what the next checks look for.
  app->execute("file.save");
  EXPECT_EQ(slurp(file), theirs);
  ASSERT_TRUE(app->parts().save_flow().pending_overwrite);
  EXPECT_EQ(app->dialog_state.dialog, quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::OverwriteChanged));

  // Cancel drops the held save; the document keeps its changes.
  frames.run(*app);
  click(frames, *app, "Cancel");
  EXPECT_FALSE(app->parts().save_flow().pending_overwrite);
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(slurp(file), theirs);
  EXPECT_TRUE(app->docs.session.get(id)->is_modified());

  // Asked again, "Save anyway" writes without a second check.
  app->execute("file.save");
  frames.run(*app);
  click(frames, *app, "Save anyway");
  EXPECT_FALSE(app->parts().save_flow().pending_overwrite);
  EXPECT_NE(slurp(file), theirs);
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());
  EXPECT_TRUE(qpdf_accepts(file));
}

TEST_F(EditingSaveApp, SaveAsToAnotherFileRewritesItAndTheTabMovesThere) {
  auto dialogs = std::make_shared<FixedDialogs>();
  const fs::path copy = dir.path() / "copy.pdf";
  dialogs->answer = copy;
  app->pickers.dialogs = dialogs;
  rotate_first_page(*app, id);
  app->execute("file.save_as");
  // The answer from the picker is taken up by later frames, so the test keeps drawing until the
  // copy exists instead of checking straight after the command.
  ASSERT_TRUE(frames_until(frames, *app, [&] { return fs::exists(copy); }));
  EXPECT_EQ(dialogs->last.kind, quarn_desktop::platform::pickers::Ask::Kind::Save);
  // The dialog starts from the document's present file: its name as the proposal and its folder as
  // the place to open.
  EXPECT_EQ(dialogs->last.dialog.file_name, "a.pdf");
  EXPECT_EQ(dialogs->last.dialog.start_folder, dir.path());
  // The check below rejects only a file that is both longer than the old one and begins with it.
  // The size test comes first so that a shorter rewrite is never read past its end.
  const auto written = slurp(copy);
  // A full rewrite: not the old file with an update appended.
  EXPECT_FALSE(written.size() > old.size() && std::equal(old.begin(), old.end(), written.begin()));
  EXPECT_TRUE(qpdf_accepts(copy));
  EXPECT_EQ(slurp(file), old);
  // Both the session's path and the view's name must move. Were the path left behind, the next
  // plain save would go to a.pdf.
  EXPECT_EQ(app->docs.session.get(id)->path(), copy.string());
  EXPECT_EQ(app->view_state.views[0].name, "copy.pdf");
  EXPECT_EQ(toast(*app), "Saved copy.pdf");
}

// ---- Closing ----

TEST(EditingClose, TheTabAPendingCloseIsAbout) {
  const std::vector<DocId> tabs{DocId{4}, DocId{5}, DocId{6}};
  // Asked by tab index, not by document id: the tabs holding 5 and 6 are the unsaved ones.
  const auto unsaved = [](std::size_t i) { return i == 1 || i == 2; };
  // A single-tab close finds its document among the open tabs: id 6 is at index 2, and id 9 is no
  // longer open, so there is nothing to ask about. Quit takes the first unsaved tab, index 1, and
  // with none unsaved the close concerns no tab.
  EXPECT_EQ(closing::tab_concerned(closing::OneTab{DocId{6}}, tabs, unsaved), 2u);
  EXPECT_EQ(closing::tab_concerned(closing::OneTab{DocId{9}}, tabs, unsaved), std::nullopt);
  EXPECT_EQ(closing::tab_concerned(closing::Quit{}, tabs, unsaved), 1u);
  EXPECT_EQ(closing::tab_concerned(closing::CloseAll{}, tabs, [](std::size_t) { return false; }), std::nullopt);
}

TEST(EditingClose, LongNamesAreShownCutInTheMiddle) {
  const std::string eighty(80, 'a');
  EXPECT_EQ(prompts::shown_name(eighty), eighty);
  // One character over the limit of 80. The first 59 and last 20 stay with the ellipsis between
  // them, 80 characters again, and the two m's are what drops out.
  const std::string eighty_one = std::string(59, 'h') + std::string(2, 'm') + std::string(20, 't');
  EXPECT_EQ(prompts::shown_name(eighty_one), std::string(59, 'h') + "\u2026" + std::string(20, 't'));
  // Characters, not bytes: 100 two-byte letters keep 59 + 20 of them whole.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\u00e9";
  std::string expected;
  for (int i = 0; i < 59; ++i) expected += "\u00e9";
  expected += "\u2026";
  for (int i = 0; i < 20; ++i) expected += "\u00e9";
  EXPECT_EQ(prompts::shown_name(wide), expected);
}

TEST(EditingClose, ThePromptsKeysMoveTheSelectionAndAnswer) {
  using A = closing::Answer;
  struct Press {
    tk::Key key;
    tk::Modifiers mods;
  };
  // The choice is 0 for Don't save, 1 for Cancel and 2 for Save. The second choice in each row is
  // where the selection must end up, and an empty answer means the prompt stays open.
  struct Case {
    std::uint8_t start;
    std::vector<Press> keys;
    std::uint8_t choice;
    std::optional<A> answer;
  };
  const tk::Modifiers none{};
  const tk::Modifiers shift = tk::Modifiers::SHIFT();
  // Tab wraps round, so from 2 one press gives 0 and three come back to 2, while the arrows stop
  // at either end. Up then Enter from 2 lands on 1 and answers Cancel. Escape, Ctrl+D and Alt+N
  // answer without moving the selection, and a plain S does nothing.
  for (const Case& c : {
           Case{2, {{tk::Key::Tab, none}, {tk::Key::Tab, none}, {tk::Key::Tab, none}}, 2, std::nullopt},
           Case{2, {{tk::Key::Tab, none}}, 0, std::nullopt},
           Case{0, {{tk::Key::Tab, shift}}, 2, std::nullopt},
           Case{0, {{tk::Key::ArrowLeft, none}}, 0, std::nullopt},
           Case{2, {{tk::Key::ArrowDown, none}}, 2, std::nullopt},
           Case{2, {{tk::Key::ArrowUp, none}, {tk::Key::Enter, none}}, 1, A::Cancel},
           Case{2, {{tk::Key::Space, none}}, 2, A::Save},
           Case{1, {{tk::Key::ArrowLeft, none}, {tk::Key::Enter, none}}, 0, A::DontSave},
           Case{2, {{tk::Key::Escape, none}}, 2, A::Cancel},
           Case{2, {{tk::Key::D, tk::Modifiers::CTRL()}}, 2, A::DontSave},
           Case{2, {{tk::Key::N, tk::Modifiers::ALT()}}, 2, A::DontSave},
           Case{2, {{tk::Key::S, none}}, 2, std::nullopt},
       }) {
    tk::Context ctx;
    tk::RawInput raw;
    // All presses of a row arrive in one frame, so the keys have to be handled in order, with
    // Enter seeing the selection as the arrow before it left it.
    for (const Press& p : c.keys) raw.events.push_back(tk::event::Key{p.key, true, false, p.mods});
    ctx.begin_frame(std::move(raw));
    std::uint8_t choice = c.start;
    EXPECT_EQ(prompts::save_prompt_keys(ctx.input(), choice), c.answer) << c.keys.size();
    EXPECT_EQ(choice, c.choice);
    ctx.end_frame();
  }
}

class EditingCloseApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app = QuarnApp::create();
    frames.run(*app);
  }
  fs::path write(const std::string& name) { return dir.write(name, open_support::pdf_bytes()); }
  TempDir dir;
  std::unique_ptr<QuarnApp> app;
  Frames frames;
};

TEST_F(EditingCloseApp, ClosingAnEditedTabAsksAndACleanOneClosesAtOnce) {
  const auto clean = open_file(*app, write("clean.pdf"));
  // Opened last and with focus, so this is the active tab at index 1 and clean.pdf is at index 0.
  const auto edited = open_file(*app, write("edited.pdf"));
  rotate_first_page(*app, edited);
  frames.run(*app);

  frames.key(tk::Key::W, tk::Modifiers::CTRL());  // the active tab: edited.pdf
  frames.run(*app);
  ASSERT_TRUE(app->parts().save_flow().close_flow.pending);
  EXPECT_EQ(*app->parts().save_flow().close_flow.pending, closing::PendingClose(closing::OneTab{edited}));
  // The close became pending during the frame before; this one draws the prompt with its final
  // contents for the checks below.
  frames.run(*app);
  EXPECT_TRUE(prompt_shown(frames, "edited.pdf"));
  ASSERT_NE(button(frames, "Don't save"), nullptr);
  EXPECT_EQ(app->docs.tabs.size(), 2u);

  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  EXPECT_EQ(app->docs.tabs.size(), 2u);

  // A tab without changes closes inside the call itself, with no frame and no pending close.
  app->parts().save_flow().request_close_tab(0);  // clean.pdf
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  ASSERT_EQ(app->docs.tabs.size(), 1u);
  EXPECT_NE(app->docs.tabs[0].doc, clean);
}

TEST_F(EditingCloseApp, CloseAllAsksOnceForTheOnlyEditedTabAndDontSaveWritesNothing) {
  const fs::path second = write("two.pdf");
  const auto before = slurp(second);
  open_file(*app, write("one.pdf"));
  const auto edited = open_file(*app, second);
  open_file(*app, write("three.pdf"));
  rotate_first_page(*app, edited);
  frames.run(*app);

  frames.key(tk::Key::W, {.ctrl = true, .shift = true, .command = true});
  frames.run(*app);
  // The two unedited tabs are gone before the prompt is answered; only the one with something to
  // lose waits.
  ASSERT_EQ(app->docs.tabs.size(), 1u);
  EXPECT_EQ(app->docs.tabs[0].doc, edited);
  ASSERT_TRUE(app->parts().save_flow().close_flow.pending);
  frames.run(*app);
  EXPECT_TRUE(prompt_shown(frames, "two.pdf"));

  click(frames, *app, "Don't save");
  EXPECT_TRUE(app->docs.tabs.empty());
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  frames.run(*app);
  EXPECT_FALSE(prompt_shown(frames, "two.pdf"));
  EXPECT_EQ(slurp(second), before);
  // No file was added or lost: discarding the changes leaves not even a staging file behind.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"one.pdf", "two.pdf", "three.pdf"}));
}

TEST_F(EditingCloseApp, QuitSavesTheFirstAsksForTheSecondAndCancelKeepsTheWindow) {
  const fs::path first = write("first.pdf");
  const auto old = slurp(first);
  const auto a = open_file(*app, first);
  const auto b = open_file(*app, write("second.pdf"));
  rotate_first_page(*app, a);
  rotate_first_page(*app, b);
  frames.run(*app);

  // False tells the window to stay open for now; the quit goes on through the prompts, one edited
  // tab at a time.
  EXPECT_FALSE(app->close_requested());
  frames.run(*app);
  EXPECT_TRUE(prompt_shown(frames, "first.pdf"));
  click(frames, *app, "Save");
  const auto saved = slurp(first);
  EXPECT_TRUE(saved.size() > old.size() && std::equal(old.begin(), old.end(), saved.begin()));
  // Saving from the prompt also closes that tab and moves the pending quit on to the next one.
  ASSERT_EQ(app->docs.tabs.size(), 1u);
  EXPECT_EQ(app->docs.tabs[0].doc, b);
  ASSERT_TRUE(app->parts().save_flow().close_flow.pending);
  // The session captured for the quit is kept while the flow goes on, although one tab has closed
  // already. Cancelling below must drop it, since the window stays open.
  EXPECT_TRUE(app->parts().session_tabs().captured);
  // The second prompt starts from the default choice again rather than from what was selected in
  // the first.
  EXPECT_EQ(app->dialog_state.save_prompt_choice, prompts::kSaveChoiceStart);

  frames.run(*app);
  EXPECT_TRUE(prompt_shown(frames, "second.pdf"));
  frames.key(tk::Key::Escape, {});
  auto out = frames.run(*app);
  EXPECT_FALSE(out.close);
  EXPECT_FALSE(app->quitting);
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  EXPECT_FALSE(app->parts().session_tabs().captured);
  EXPECT_EQ(app->docs.tabs.size(), 1u);
}

TEST_F(EditingCloseApp, QuitClosesTheWindowOnceTheOnlyEditedTabIsSaved) {
  const auto a = open_file(*app, write("only.pdf"));
  rotate_first_page(*app, a);
  frames.run(*app);
  WindowRequests requests;
  EXPECT_FALSE(app->request_quit(requests));
  frames.run(*app);
  frames.key(tk::Key::Enter, {});  // the selection starts on Save
  // This one frame handles Enter, saves, closes the last edited tab and reports that the window
  // may close.
  auto out = frames.run(*app);
  EXPECT_TRUE(out.close);
  EXPECT_TRUE(app->quitting);
  EXPECT_TRUE(app->docs.tabs.empty());
  ASSERT_TRUE(app->parts().session_tabs().captured);  // the session as it was before the tab closed
  // Once quitting is set, a further close request is granted at once instead of starting another
  // round of prompts.
  EXPECT_TRUE(app->close_requested());
}

TEST_F(EditingCloseApp, SavingANeverSavedDocumentFromThePromptAsksForAFileAndCancelKeepsTheTab) {
  auto dialogs = std::make_shared<FixedDialogs>();
  // No answer is set, so the dialog reports a cancel as soon as it is shown.
  app->pickers.dialogs = dialogs;
  const auto id = open_unsaved(*app, "Untitled");
  rotate_first_page(*app, id);
  frames.run(*app);
  app->parts().save_flow().close_all();
  frames.run(*app);
  click(frames, *app, "Save");
  // Waits for both: the dialog was asked for, and its cancel has been taken up so that the picker
  // is no longer open.
  ASSERT_TRUE(frames_until(frames, *app, [&] { return *dialogs->asked == 1 && !app->pickers.open(); }));
  EXPECT_EQ(dialogs->last.dialog.file_name, "Untitled.pdf");
  // A document that was never saved has no folder to start from, so none is proposed.
  EXPECT_FALSE(dialogs->last.dialog.start_folder);
  frames.run(*app);
  EXPECT_EQ(app->docs.tabs.size(), 1u);
  // Cancelling the file dialog ends the whole close flow, not just the save; the prompt does not
  // come back by itself.
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);
  EXPECT_FALSE(prompt_shown(frames, "Untitled"));
}

// ---- Reverting ----

TEST_F(EditingCloseApp, RevertRestoresTheSavedStateAndClosesTheEditors) {
  const auto id = open_file(*app, write("r.pdf"));
  // Taken before the edit, so it is the state that Revert has to bring back byte for byte.
  const auto saved = app->docs.session.get(id)->current_bytes();
  rotate_first_page(*app, id);
  frames.run(*app);

  app->execute("file.revert");
  frames.run(*app);
  click(frames, *app, "Revert");
  EXPECT_FALSE(app->dialog_state.dialog);
  const auto* doc = app->docs.session.get(id);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->is_modified());
  ASSERT_TRUE(doc->current_bytes() && saved);
  EXPECT_EQ(*doc->current_bytes(), *saved);
  // The history goes with the edits: undo has nothing left to step back to, and redo can't bring
  // the rotation back.
  EXPECT_FALSE(app->docs.session.undo(id));
  EXPECT_FALSE(app->docs.session.redo(id));
  EXPECT_EQ(toast(*app), "Reverted to the last saved version");

  // Whatever was being typed or dragged belonged to the state that is gone.
  rotate_first_page(*app, id);
  // Every piece of editing state is set by hand here so that each has something to lose. The
  // checks after the revert look the view up again instead of going through this reference.
  auto& view = app->view_state.views[0];
  view.field_editors.focus = quarn_desktop::canvas::field_editors::Focus{.field_name = "name", .draft = "typed"};
  view.field_editors.keep_focus = true;
  view.form_toggle_focus = quarn_desktop::canvas::FormToggleFocus{};
  // If this queued edit outlived the revert, it could still be applied to the restored document
  // and mark it modified again.
  view.requests.queue_edit(quarn_engine::edit::Edit(quarn_engine::edit::RotatePages{{0}, 90}));
  view.selection.all_pages_selected = true;
  view.gesture_owner.state = quarn_desktop::canvas::page_router::GestureOwner::State::Decided;
  // Called directly, so this part skips the confirming dialog that the command opened above.
  app->parts().save_flow().revert_active();
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());
  EXPECT_FALSE(app->view_state.views[0].field_editors.focus);
  EXPECT_FALSE(app->view_state.views[0].field_editors.keep_focus);
  EXPECT_FALSE(app->view_state.views[0].form_toggle_focus);
  EXPECT_FALSE(app->view_state.views[0].requests.pending_edit);
  EXPECT_FALSE(app->view_state.views[0].selection.all_pages_selected);
  EXPECT_EQ(app->view_state.views[0].gesture_owner.state,
            quarn_desktop::canvas::page_router::GestureOwner::State::None);
}

}  // namespace QUARN_TEST_FILE
