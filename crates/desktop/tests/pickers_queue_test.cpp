/*
 * Checks how a file request travels: pk::ask hands it to a worker thread, the worker blocks in a
 * dialog's show(), the answer lands in a list behind a mutex, and poll_pickers on the test's
 * thread gives it to the action, reports it or drops it. One picker is open at a time, and further
 * requests wait for it to end. Scripted dialogs let a test choose when that happens, so it has to
 * supply an answer before it waits for one. Other tests check the arguments and answers of the
 * outside programs, the order they are tried in, and the typed path that takes over when none
 * starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "quarn_desktop/platform/pickers/pickers.hpp"

namespace QUARN_TEST_FILE {

namespace pk = quarn_desktop::platform::pickers;
namespace fs = std::filesystem;

namespace {

// Dialogs answered by the test: each show() waits until the test hands it
// its answer, so the test decides when a picker closes.
struct ScriptedDialogs : pk::NativeDialogs {
  // Guards both `shown` and `answers`, which the worker and the test share.
  std::mutex mutex;
  // Serves two kinds of waiters, show() for an answer and wait_shown() for a request. Hence
  // notify_all: waking just one could wake the wrong one.
  std::condition_variable cv;
  // Keeps every request of the test in order and is not emptied, so wait_shown(2) means two since
  // the start, not two open now.
  std::vector<pk::Ask> shown;
  // A queue, so a test may give its answer before the worker has reached show().
  std::deque<pk::Shown> answers;

  pk::Shown show(const pk::Ask& ask) override {
    std::unique_lock lock(mutex);
    // Recorded before the wait, so that the test can see the dialog is up while it is still
    // unanswered.
    shown.push_back(ask);
    cv.notify_all();
    cv.wait(lock, [&] { return !answers.empty(); });
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  void answer(pk::Shown a) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(a));
    cv.notify_all();
  }
  std::size_t shown_count() {
    std::lock_guard lock(mutex);
    return shown.size();
  }
  // Waits without a time limit: a request that never reaches a dialog hangs the test instead of
  // failing it.
  void wait_shown(std::size_t n) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return shown.size() >= n; });
  }
};

struct FakeHost : pk::Host {
  std::vector<std::string> toasts;
  std::optional<pk::DocId> active;
  std::map<std::uint64_t, std::uint64_t> counters;
  std::shared_ptr<weft_ui::tk::RepaintSignal> signal = std::make_shared<weft_ui::tk::RepaintSignal>();

  // A document without an entry counts as closed, which the tests bring about by erasing its
  // counter.
  std::optional<std::uint64_t> change_counter(pk::DocId doc) const override {
    auto it = counters.find(doc.value);
    return it == counters.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<pk::DocId> active_document() const override { return active; }
  void notify_tr(std::string_view english) override { toasts.emplace_back(english); }
  void notify_fmt(std::string_view english,
                  const std::vector<std::pair<std::string, std::string>>& p) override {
    std::string t(english);
    // Replaces the first "{name}" of each pair, the 2 being the braces. A name missing from the
    // text makes replace() throw, so a wrong parameter cannot pass unnoticed.
    for (const auto& [k, v] : p) t.replace(t.find("{" + k + "}"), k.size() + 2, v);
    toasts.push_back(t);
  }
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint() const override { return signal; }
};

// Joins a host, the pickers and scripted dialogs that both the pickers and the test hold. The
// recording actions keep a pointer to the fixture, so it must stay in place until the last
// delivery.
struct Fixture {
  FakeHost host;
  pk::Pickers pickers;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::vector<std::pair<std::string, pk::Paths>> delivered;

  Fixture() { pickers.dialogs = dialogs; }

  pk::Action record(std::string tag) {
    return [this, tag](pk::Host&, pk::Paths p) { delivered.emplace_back(tag, std::move(p)); };
  }
  // Polls frames until the worker has put its answer in the list.
  void poll_until_answered() {
    // Needs an answer already given or on its way, otherwise the loop does not end. The list is
    // looked at under its lock, which is let go at the end of the inner block, before poll_pickers
    // turns to the list.
    for (;;) {
      {
        std::lock_guard lock(pickers.answers->mutex);
        if (!pickers.answers->list.empty()) break;
      }
      std::this_thread::yield();
    }
    pk::poll_pickers(pickers, host);
  }
};

pk::Ask file_ask(std::string title = "Open") {
  return {pk::Ask::Kind::File, {std::move(title), {}, {}, {}}};
}

}  // namespace

TEST(Pickers, ASecondRequestWaitsWithAToastAndOpensWhenTheFirstIsAnswered) {
  Fixture f;
  EXPECT_TRUE(pk::ask(f.pickers, f.host, file_ask("first"), std::nullopt, f.record("first")));
  // Accepted although it cannot open yet: true means the request was taken, shown or waiting.
  EXPECT_TRUE(pk::ask(f.pickers, f.host, file_ask("second"), std::nullopt, f.record("second")));
  EXPECT_EQ(f.host.toasts, std::vector<std::string>{
                               "Another file dialog is still open. This one will open when it closes."});
  f.dialogs->wait_shown(1);
  EXPECT_TRUE(f.pickers.open());
  f.dialogs->answer(pk::Paths{"/tmp/a.pdf"});
  f.poll_until_answered();
  ASSERT_EQ(f.delivered.size(), 1u);
  EXPECT_EQ(f.delivered[0], (std::pair<std::string, pk::Paths>{"first", {"/tmp/a.pdf"}}));
  // The folder of the chosen file is remembered for the next dialog.
  EXPECT_EQ(f.pickers.dialog_dir, "/tmp");
  // The same delivery step started the waiting request.
  EXPECT_TRUE(f.pickers.open());
  EXPECT_TRUE(f.pickers.waiting.empty());
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.title, "second");
  f.dialogs->answer(pk::Paths{});  // cancelled
  f.poll_until_answered();
  // A cancel arrives as an empty list of paths: the action is not run, no toast is added and the
  // remembered folder stays.
  EXPECT_EQ(f.delivered.size(), 1u);
  EXPECT_EQ(f.host.toasts.size(), 1u);
  EXPECT_EQ(f.pickers.dialog_dir, "/tmp");
  EXPECT_FALSE(f.pickers.open());
}

TEST(Pickers, AnswersForAChangedDocumentAreRefused) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> active;
    std::optional<std::uint64_t> counter_after;
    bool accepted;
  };
  // The request is made for document 7 at counter 3, and its answer counts only if 7 is still
  // active and still at 3. The edited case ends at 4, the switched one has 8 active, and the
  // closed one has no counter though 7 is still the active id.
  const std::vector<Case> cases = {
      {"unchanged", 7, 3, true},
      {"edited", 7, 4, false},
      {"switched away", 8, 3, false},
      {"closed", 7, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.host.active = pk::DocId{7};
    f.host.counters[7] = 3;
    pk::ask(f.pickers, f.host, file_ask(), pk::DocId{7}, f.record("doc"));
    // The changes below fall between the request and its answer, as they would with a real dialog
    // open.
    f.dialogs->wait_shown(1);
    if (c.active) f.host.active = pk::DocId{*c.active};
    // Erased first, so that the closed case is left with no entry at all.
    f.host.counters.erase(7);
    if (c.counter_after) f.host.counters[7] = *c.counter_after;
    f.dialogs->answer(pk::Paths{"/x.pdf"});
    f.poll_until_answered();
    EXPECT_EQ(f.delivered.size(), c.accepted ? 1u : 0u) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(f.host.toasts.back(),
                "The document changed while you were choosing a file, so nothing was changed.")
          << c.what;
    }
  }
}

TEST(Pickers, AnActionThatThrowsIsReportedAndTheNextPickerStillWorks) {
  Fixture f;
  // The action runs inside poll_pickers on the test's thread, so the exception has to be caught
  // there; it would otherwise end the test here.
  pk::ask(f.pickers, f.host, file_ask(), std::nullopt,
          [](pk::Host&, pk::Paths) { throw std::runtime_error("boom"); });
  f.dialogs->answer(pk::Paths{"/a"});
  f.poll_until_answered();
  EXPECT_EQ(f.host.toasts.back(), "That didn't work: an internal error stopped it (boom).");
  EXPECT_FALSE(f.pickers.open());
  // ask_one gives its action a single path, the first, even when the dialog answers with several.
  pk::ask_one(f.pickers, f.host, {pk::Ask::Kind::Files, {}}, std::nullopt,
              [&](pk::Host&, fs::path p) { f.delivered.emplace_back("one", pk::Paths{p}); });
  f.dialogs->answer(pk::Paths{"/d/1", "/d/2"});
  f.poll_until_answered();
  ASSERT_EQ(f.delivered.size(), 1u);
  EXPECT_EQ(f.delivered[0].second, pk::Paths{"/d/1"});
}

TEST(Pickers, ADialogThatCannotBeShownIsReportedNotTakenForACancel) {
  Fixture f;
  pk::ask(f.pickers, f.host, file_ask(), std::nullopt, f.record("x"));
  // An error made from text alone is not marked none_started, so it ends in a toast. One that is
  // marked leads to the path field instead.
  f.dialogs->answer(std::unexpected(std::string("couldn't start zenity: No such file or directory")));
  f.poll_until_answered();
  EXPECT_TRUE(f.delivered.empty());
  EXPECT_EQ(f.host.toasts.back(),
            "Couldn't show the file picker: couldn't start zenity: No such file or directory");
  EXPECT_FALSE(f.pickers.open());
}

TEST(Pickers, AnActionAskingForAPickerGetsItAheadOfWaitingRequests) {
  Fixture f;
  // This inner request is made while the first answer is being delivered. It gets the picker
  // because the action runs before the next waiting request is started.
  pk::ask(f.pickers, f.host, file_ask("first"), std::nullopt, [&](pk::Host&, pk::Paths) {
    pk::ask(f.pickers, f.host, file_ask("from action"), std::nullopt, f.record("nested"));
  });
  // Queued before the inner request exists, and still opened after it: the order is first, from
  // action, waiting.
  pk::ask(f.pickers, f.host, file_ask("waiting"), std::nullopt, f.record("waiting"));
  f.dialogs->answer(pk::Paths{"/a"});
  f.poll_until_answered();
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.title, "from action");
  // The older request is still in the queue and comes up only when the inner one has ended.
  EXPECT_EQ(f.pickers.waiting.size(), 1u);
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
  f.dialogs->wait_shown(3);
  EXPECT_EQ(f.dialogs->shown[2].dialog.title, "waiting");
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
}

TEST(Pickers, TheRememberedFolderReplacesTheRequestsStartFolderWhileItExists) {
  Fixture f;
  const fs::path dir = fs::temp_directory_path();
  f.pickers.dialog_dir = dir.string();
  pk::Ask ask = file_ask();
  // Each part below asks with this folder, so the one that reaches the dialog shows which of the
  // two won.
  ask.dialog.start_folder = "/somewhere/else";
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("a"));
  f.dialogs->wait_shown(1);
  EXPECT_EQ(f.dialogs->shown[0].dialog.start_folder, dir);
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
  // A remembered folder that is gone is passed over, and the request's own is used.
  f.pickers.dialog_dir = "/no/such/quarn/folder";
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("b"));
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.start_folder, fs::path("/somewhere/else"));
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
  // A request that keeps its folder (an export beside its document) opens
  // there though the remembered folder exists; without a folder of its own
  // it still opens at the remembered one.
  f.pickers.dialog_dir = dir.string();
  ask.dialog.keep_start_folder = true;
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("c"));
  f.dialogs->wait_shown(3);
  EXPECT_EQ(f.dialogs->shown[2].dialog.start_folder, fs::path("/somewhere/else"));
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
  ask.dialog.start_folder.reset();
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("d"));
  f.dialogs->wait_shown(4);
  EXPECT_EQ(f.dialogs->shown[3].dialog.start_folder, dir);
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
}

TEST(Pickers, RememberedFolderOfAnAnswer) {
  const fs::path tmp = fs::temp_directory_path();
  // Only a path that is a folder on the disk is kept whole, which is why the temporary folder
  // stands in the first case. Otherwise the parent is taken from the text, and it need not exist.
  const std::vector<std::pair<fs::path, std::optional<std::string>>> cases = {
      {tmp, tmp.string()},                         // a folder is itself
      {"/no/such/dir/file.pdf", "/no/such/dir"},   // a file gives its folder
      {"/file.pdf", "/"},                          // the root keeps its slash
      {"/no/such/dir\\/x.pdf", "/no/such/dir\\"},  // a backslash is part of a name
      {"file.pdf", std::nullopt},                  // nothing to remember
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(pk::remembered_folder(path), expected) << path;
}

TEST(Pickers, ZenityArgumentsPerKind) {
  pk::Dialog d{"Save as", {}, fs::path("/home/u/docs"), std::string("a b.pdf")};
  // add_filter_any_case changes the dialog it is given and returns it, so calls can be nested and
  // the filters keep their order, PDF before images.
  pk::add_filter_any_case(pk::add_filter_any_case(d, "PDF | files", {"pdf"}), "Images", {"png", "jpg"});
  EXPECT_EQ(d.filters[0].extensions, std::vector<std::string>{"pdf"});  // kept as given
  // Zenity parts a filter's name from its patterns with a bar, so the bar inside the name is
  // turned into a slash.
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Save, d}),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Save as", "--save", "--confirm-overwrite",
                                      "--filename=/home/u/docs/a b.pdf",
                                      "--file-filter=PDF / files | *.[pP][dD][fF]",
                                      "--file-filter=Images | *.[pP][nN][gG] *.[jJ][pP][gG]"}));
  // The closing slash marks "/d" as a folder to open in, not as a file name. "//" works as a
  // separator because it does not turn up inside an ordinary absolute path.
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Files, {"", {}, fs::path("/d"), {}}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--multiple", "--separator=//",
                                      "--filename=/d/"}));
  // An empty title and a missing folder add no argument at all.
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Folder, {}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
}

TEST(Pickers, ZenityAnswersAreReadPerExitStatus) {
  // Starts no program: each run gives back whatever the test stored last, and the arguments are
  // ignored.
  struct Runner : quarn_platform::process::Runner {
    std::expected<quarn_platform::process::ToolOutput, std::string> answer;
    std::expected<quarn_platform::process::ToolOutput, std::string> run(
        const quarn_platform::process::ToolRun&) override {
      return answer;
    }
  };
  auto runner = std::make_shared<Runner>();
  auto dialogs = pk::zenity_dialogs(runner);
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // Three slashes meet here, the separator and the root of the second path. Splitting at the first
  // two leaves "/a/x y.pdf" and "/b/z.pdf", and the final line break is dropped.
  runner->answer = quarn_platform::process::ToolOutput{0, bytes("/a/x y.pdf///b/z.pdf\n"), false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::Files, {}}), (pk::Paths{"/a/x y.pdf", "/b/z.pdf"}));
  runner->answer = quarn_platform::process::ToolOutput{0, bytes("/a/b\n"), false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::Save, {}}), (pk::Paths{"/a/b"}));
  // Status 1 is a cancel and gives no paths, not an error.
  runner->answer = quarn_platform::process::ToolOutput{1, {}, false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::File, {}}), pk::Paths{});
  // Another status is an error, but the program did start, so none_started stays false and no
  // other picker is to be tried.
  runner->answer = quarn_platform::process::ToolOutput{255, {}, false};
  EXPECT_FALSE(dialogs->show({pk::Ask::Kind::File, {}}));
  EXPECT_FALSE(dialogs->show({pk::Ask::Kind::File, {}}).error().none_started);
  // A program that could not be started leaves the next way of asking to try.
  runner->answer = std::unexpected(std::string("couldn't start zenity: No such file or directory"));
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::File, {}}).error(),
            pk::NotShown("couldn't start zenity: No such file or directory", true));
  // kdialog gives several files a line each.
  auto kde = pk::kdialog_dialogs(runner);
  // Splitting is at line breaks only, so the space in the first name stays.
  runner->answer = quarn_platform::process::ToolOutput{0, bytes("/a/x y.pdf\n/b/z.pdf\n"), false};
  EXPECT_EQ(kde->show({pk::Ask::Kind::Files, {}}), (pk::Paths{"/a/x y.pdf", "/b/z.pdf"}));
  runner->answer = quarn_platform::process::ToolOutput{1, {}, false};
  EXPECT_EQ(kde->show({pk::Ask::Kind::Save, {}}), pk::Paths{});
}

TEST(Pickers, KdialogArgumentsPerKind) {
  pk::Dialog d{"Save as", {}, fs::path("/home/u/docs"), std::string("a b.pdf")};
  pk::add_filter_any_case(pk::add_filter_any_case(d, "PDF | files", {"pdf"}), "Images", {"png", "jpg"});
  // Here the patterns come before the bar and the name after it, with a line break between
  // filters. The bar in "PDF | files" becomes a space, which with its two neighbours makes three.
  EXPECT_EQ(pk::kdialog_arguments({pk::Ask::Kind::Save, d}),
            (std::vector<std::string>{"kdialog", "--title", "Save as", "--getsavefilename", "/home/u/docs/a b.pdf",
                                      "*.[pP][dD][fF]|PDF   files\n*.[pP][nN][gG] *.[jJ][pP][gG]|Images"}));
  EXPECT_EQ(pk::kdialog_arguments({pk::Ask::Kind::Files, {"", {}, fs::path("/d"), {}}}),
            (std::vector<std::string>{"kdialog", "--getopenfilename", "/d/", "--multiple", "--separate-output"}));
  // The start folder is a plain argument to kdialog, so a request without one passes "." in its
  // place.
  EXPECT_EQ(pk::kdialog_arguments({pk::Ask::Kind::Folder, {}}),
            (std::vector<std::string>{"kdialog", "--getexistingdirectory", "."}));
}

TEST(Pickers, TheOrderOfPickersComesFromTheSetting) {
  const std::vector<std::string> all = {"portal", "zenity", "kdialog"};
  // Names are read in any case and with spaces around them, a repeated name counts once and
  // unknown ones are dropped. If nothing is left, as with "nonsense", all three are used; "field"
  // also leaves nothing but means just that, an empty list.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {nullptr, all},
      {"", all},
      {"nonsense", all},
      {"kdialog, Zenity", {"kdialog", "zenity"}},
      {"zenity,zenity,portal", {"zenity", "portal"}},
      {"zenity,field,kdialog", {"zenity"}},  // the path field ends the list
      {"field", {}},
  };
  for (const auto& [setting, order] : cases) EXPECT_EQ(pk::picker_order(setting), order) << (setting ? setting : "unset");
}

// The first way of asking that can be started answers, whatever it answers;
// only when none can is the answer "none started", naming each reason.
TEST(Pickers, TheFirstPickerThatStartsAnswers) {
  struct Fixed : pk::NativeDialogs {
    pk::Shown answer;
    // Counts the calls, so the test can tell a picker that was passed over from one that was
    // asked.
    int asked = 0;
    explicit Fixed(pk::Shown a) : answer(std::move(a)) {}
    pk::Shown show(const pk::Ask&) override {
      ++asked;
      return answer;
    }
  };
  auto absent = std::make_shared<Fixed>(std::unexpected(pk::NotShown("no portal", true)));
  auto broken = std::make_shared<Fixed>(std::unexpected(pk::NotShown("zenity failed (exit status 255)")));
  auto works = std::make_shared<Fixed>(pk::Paths{"/a.pdf"});
  auto cancels = std::make_shared<Fixed>(pk::Paths{});
  auto missing = std::make_shared<Fixed>(std::unexpected(pk::NotShown("couldn't start kdialog", true)));
  const pk::Ask ask = file_ask();
  // The first one reports that it never started, so the next is asked; that one answers, and the
  // broken one behind it is left alone.
  EXPECT_EQ(pk::first_that_starts({absent, works, broken})->show(ask), pk::Paths{"/a.pdf"});
  // A cancel is an answer too. Going on to the next picker would put a second dialog before a user
  // who had just closed one.
  EXPECT_EQ(pk::first_that_starts({absent, cancels, works})->show(ask), pk::Paths{});
  // A picker that started and then failed also ends the search, and its error is passed on
  // unchanged.
  EXPECT_EQ(pk::first_that_starts({broken, works})->show(ask).error(), broken->answer.error());
  EXPECT_EQ(pk::first_that_starts({absent, missing})->show(ask).error(),
            pk::NotShown("no portal; couldn't start kdialog", true));
  // An empty list counts as nothing having started, so a setting of just "field" leads to the path
  // field.
  EXPECT_TRUE(pk::first_that_starts({})->show(ask).error().none_started);
  EXPECT_EQ(broken->asked, 1);  // never asked after one that answered
}

// With no picker at all the request waits in the path field: what is typed
// is checked against what was asked and reaches the request's action.
TEST(Pickers, ThePathFieldTakesARequestNoPickerCouldShow) {
  // The process id keeps test runs side by side out of each other's folder, and remove_all clears
  // what an earlier run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("quarn_path_field_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "taken.pdf") << "x";
  // typed[i] is entered and OK pressed, then errors[i] is expected. The two lists are equally
  // long, and the last error is nullopt, meaning the path was accepted.
  struct Case {
    pk::Ask::Kind kind;
    std::vector<std::string> typed;  // OK after each
    std::vector<std::optional<std::string>> errors;
    std::optional<fs::path> delivered;
  };
  // Typed paths are taken from the request's start folder, so "taken.pdf" means the file made
  // above. The errors keep {path} as it is, since the field holds the unfilled text.
  const std::vector<Case> cases = {
      {pk::Ask::Kind::File, {"  ", "missing.pdf", "taken.pdf"},
       {"Type a path first.", "There is no file at {path}.", std::nullopt}, dir / "taken.pdf"},
      {pk::Ask::Kind::Folder, {"taken.pdf", "sub/"}, {"There is no folder at {path}.", std::nullopt}, dir / "sub/"},
      {pk::Ask::Kind::Save, {"sub", "nowhere/new.pdf", "sub/new.pdf"},
       {"{path} is a folder: add a file name.", "There is no folder to save {path} into.", std::nullopt},
       dir / "sub/new.pdf"},
      // A file that is there is replaced only after a second OK.
      {pk::Ask::Kind::Save, {"taken.pdf", "taken.pdf"},
       {"{path} already exists. Choose OK again to replace it.", std::nullopt}, dir / "taken.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Fixture f;
    pk::Ask ask{c.kind, {"Name it", {}, dir, {}}};
    pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("typed"));
    pk::ask(f.pickers, f.host, file_ask("next"), std::nullopt, f.record("next"));
    // The true marks that no picker started, and that is what opens the field instead of raising a
    // toast.
    f.dialogs->answer(std::unexpected(pk::NotShown("couldn't start zenity: No such file or directory", true)));
    f.poll_until_answered();
    ASSERT_TRUE(f.pickers.field);
    EXPECT_TRUE(f.pickers.open());
    EXPECT_EQ(f.pickers.field->why, "couldn't start zenity: No such file or directory");
    EXPECT_EQ(f.pickers.field->text, dir.string() + "/");  // the start folder to type on from
    EXPECT_EQ(f.dialogs->shown_count(), 1u);  // the waiting request stays waiting
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      f.pickers.field->text = c.typed[i];
      pk::path_field_ok(f.pickers, f.host);
      // A refused path leaves the field open with its reason, so the next entry is a correction of
      // the same request.
      if (c.errors[i]) {
        ASSERT_TRUE(f.pickers.field);
        EXPECT_EQ(f.pickers.field->error, c.errors[i]);
      }
    }
    // Accepting a path also starts the waiting request: wait_shown(2) below is reached without
    // another poll.
    EXPECT_FALSE(f.pickers.field);
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.delivered[0].second, pk::Paths{*c.delivered});
    // The waiting request goes on.
    f.dialogs->wait_shown(2);
    f.dialogs->answer(pk::Paths{});
    f.poll_until_answered();
  }
  // Cancel ends the request as a cancelled dialog does.
  Fixture f;
  pk::ask(f.pickers, f.host, file_ask(), std::nullopt, f.record("x"));
  f.dialogs->answer(std::unexpected(pk::NotShown("no portal", true)));
  f.poll_until_answered();
  ASSERT_TRUE(f.pickers.field);
  // Needs no host: the action is not run and nothing is reported.
  pk::path_field_cancel(f.pickers);
  EXPECT_FALSE(f.pickers.open());
  EXPECT_TRUE(f.delivered.empty());
  fs::remove_all(dir);
}

TEST(Pickers, AWorkerThatEndsWithoutAnAnswerFreesThePickerForTheNextRequest) {
  // The dialog dies only once the second request is queued behind it: a
  // worker that died first would take "next" itself, and the test would
  // wait for a dialog that never comes.
  struct Throwing : pk::NativeDialogs {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // The exception leaves show() on the worker's thread. It must be caught there, because one
    // that escapes a thread ends the whole process.
    pk::Shown show(const pk::Ask&) override {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return release; });
      throw std::runtime_error("dialog died");
    }
  };
  Fixture f;
  auto throwing = std::make_shared<Throwing>();
  f.pickers.dialogs = throwing;
  pk::ask(f.pickers, f.host, file_ask("lost"), std::nullopt, f.record("lost"));
  pk::ask(f.pickers, f.host, file_ask("next"), std::nullopt, f.record("next"));
  {
    // Set under the lock so that the change cannot fall between the worker's check of `release`
    // and its going to sleep, where the wake-up would be lost.
    std::lock_guard lock(throwing->mutex);
    throwing->release = true;
  }
  throwing->cv.notify_all();
  // Bounded by time, not by a count of spins: on a busy machine the worker
  // may need longer than ten million yields.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       f.pickers.open() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The dead worker put nothing in the list, so poll_until_answered would not return; the test
  // watches the busy flag instead.
  ASSERT_FALSE(f.pickers.open());
  // The worker asks for a repaint even without an answer. In the app it is the next frame's poll
  // that starts the waiting request.
  EXPECT_TRUE(f.host.signal->pending());
  // Changed before the poll, so that the waiting request opens in a dialog the test can answer.
  f.pickers.dialogs = f.dialogs;
  pk::poll_pickers(f.pickers, f.host);
  f.dialogs->wait_shown(1);
  EXPECT_EQ(f.dialogs->shown[0].dialog.title, "next");
  f.dialogs->answer(pk::Paths{"/n"});
  f.poll_until_answered();
  // Only "next" is there: the action of the lost request was not run with an empty or made-up
  // answer.
  EXPECT_EQ(f.delivered, (std::vector<std::pair<std::string, pk::Paths>>{{"next", {"/n"}}}));
}

// A picker whose worker thread cannot be started answers false at once, so
// the caller can keep its dialog open; the busy flag is cleared and the toast
// says so. Threads are made unstartable by a default stack no system can map.
TEST(Pickers, APickerThatCannotBeStartedAnswersFalse) {
  Fixture f;
  pthread_attr_t saved, huge;
  // All checks that can leave the test early come before the default is changed or with the call
  // that changes it, so an early exit does not leave the huge stack behind.
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  ASSERT_EQ(pthread_attr_init(&huge), 0);
  // 2 to the 50th bytes is a pebibyte, so mapping the stack fails and the std::thread constructor
  // throws.
  ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  const bool shown = pk::ask_one(f.pickers, f.host, {pk::Ask::Kind::Save, {"Save as PDF", {}, {}, {}}}, std::nullopt,
                                 [&](pk::Host&, fs::path p) { f.delivered.emplace_back("save", pk::Paths{p}); });
  // The default holds for the whole process, so it is put back before the first check; later tests
  // need to start threads again.
  pthread_setattr_default_np(&saved);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&saved);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(f.pickers.open());
  // The toast is the only one, and the action was not run: the failure is told once, through the
  // toast and the false result.
  EXPECT_EQ(f.host.toasts, std::vector<std::string>{"Couldn't show the file picker. Please try again."});
  // The next request is shown as usual.
  EXPECT_TRUE(pk::ask(f.pickers, f.host, file_ask("next"), std::nullopt, f.record("next")));
  f.dialogs->answer(pk::Paths{"/n"});
  f.poll_until_answered();
  EXPECT_EQ(f.delivered, (std::vector<std::pair<std::string, pk::Paths>>{{"next", {"/n"}}}));
}

}  // namespace QUARN_TEST_FILE
