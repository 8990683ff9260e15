#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "quarn_desktop/platform/pickers/pickers.hpp"

namespace QUARN_TEST_FILE {

namespace pk = quarn_desktop::platform::pickers;
namespace fs = std::filesystem;

namespace {

// Dialogs answered by the test: each show() waits until the test hands it
// its answer, so the test decides when a picker closes.
struct ScriptedDialogs : pk::NativeDialogs {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<pk::Ask> shown;
  std::deque<std::expected<pk::Paths, std::string>> answers;

  std::expected<pk::Paths, std::string> show(const pk::Ask& ask) override {
    std::unique_lock lock(mutex);
    shown.push_back(ask);
    cv.notify_all();
    cv.wait(lock, [&] { return !answers.empty(); });
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  void answer(std::expected<pk::Paths, std::string> a) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(a));
    cv.notify_all();
  }
  std::size_t shown_count() {
    std::lock_guard lock(mutex);
    return shown.size();
  }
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

  std::optional<std::uint64_t> change_counter(pk::DocId doc) const override {
    auto it = counters.find(doc.value);
    return it == counters.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<pk::DocId> active_document() const override { return active; }
  void notify_tr(std::string_view english) override { toasts.emplace_back(english); }
  void notify_fmt(std::string_view english,
                  const std::vector<std::pair<std::string, std::string>>& p) override {
    std::string t(english);
    for (const auto& [k, v] : p) t.replace(t.find("{" + k + "}"), k.size() + 2, v);
    toasts.push_back(t);
  }
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint() const override { return signal; }
};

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
  pk::ask(f.pickers, f.host, file_ask("first"), std::nullopt, f.record("first"));
  pk::ask(f.pickers, f.host, file_ask("second"), std::nullopt, f.record("second"));
  EXPECT_EQ(f.host.toasts, std::vector<std::string>{
                               "Another file dialog is still open. This one will open when it closes."});
  f.dialogs->wait_shown(1);
  EXPECT_TRUE(f.pickers.open());
  f.dialogs->answer(pk::Paths{"/tmp/a.pdf"});
  f.poll_until_answered();
  ASSERT_EQ(f.delivered.size(), 1u);
  EXPECT_EQ(f.delivered[0], (std::pair<std::string, pk::Paths>{"first", {"/tmp/a.pdf"}}));
  EXPECT_EQ(f.pickers.dialog_dir, "/tmp");
  // The same delivery step started the waiting request.
  EXPECT_TRUE(f.pickers.open());
  EXPECT_TRUE(f.pickers.waiting.empty());
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.title, "second");
  f.dialogs->answer(pk::Paths{});  // cancelled
  f.poll_until_answered();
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
    f.dialogs->wait_shown(1);
    if (c.active) f.host.active = pk::DocId{*c.active};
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
  pk::ask(f.pickers, f.host, file_ask(), std::nullopt,
          [](pk::Host&, pk::Paths) { throw std::runtime_error("boom"); });
  f.dialogs->answer(pk::Paths{"/a"});
  f.poll_until_answered();
  EXPECT_EQ(f.host.toasts.back(), "That didn't work: an internal error stopped it (boom).");
  EXPECT_FALSE(f.pickers.open());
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
  f.dialogs->answer(std::unexpected(std::string("couldn't start zenity: No such file or directory")));
  f.poll_until_answered();
  EXPECT_TRUE(f.delivered.empty());
  EXPECT_EQ(f.host.toasts.back(),
            "Couldn't show the file picker: couldn't start zenity: No such file or directory");
  EXPECT_FALSE(f.pickers.open());
}

TEST(Pickers, AnActionAskingForAPickerGetsItAheadOfWaitingRequests) {
  Fixture f;
  pk::ask(f.pickers, f.host, file_ask("first"), std::nullopt, [&](pk::Host&, pk::Paths) {
    pk::ask(f.pickers, f.host, file_ask("from action"), std::nullopt, f.record("nested"));
  });
  pk::ask(f.pickers, f.host, file_ask("waiting"), std::nullopt, f.record("waiting"));
  f.dialogs->answer(pk::Paths{"/a"});
  f.poll_until_answered();
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.title, "from action");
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
  ask.dialog.start_folder = "/somewhere/else";
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("a"));
  f.dialogs->wait_shown(1);
  EXPECT_EQ(f.dialogs->shown[0].dialog.start_folder, dir);
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
  f.pickers.dialog_dir = "/no/such/quarn/folder";
  pk::ask(f.pickers, f.host, ask, std::nullopt, f.record("b"));
  f.dialogs->wait_shown(2);
  EXPECT_EQ(f.dialogs->shown[1].dialog.start_folder, fs::path("/somewhere/else"));
  f.dialogs->answer(pk::Paths{});
  f.poll_until_answered();
}

TEST(Pickers, RememberedFolderOfAnAnswer) {
  const fs::path tmp = fs::temp_directory_path();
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
  pk::add_filter_any_case(pk::add_filter_any_case(d, "PDF | files", {"pdf"}), "Images", {"png", "jpg"});
  EXPECT_EQ(d.filters[0].extensions, std::vector<std::string>{"pdf"});  // kept as given
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Save, d}),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Save as", "--save", "--confirm-overwrite",
                                      "--filename=/home/u/docs/a b.pdf",
                                      "--file-filter=PDF / files | *.[pP][dD][fF]",
                                      "--file-filter=Images | *.[pP][nN][gG] *.[jJ][pP][gG]"}));
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Files, {"", {}, fs::path("/d"), {}}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--multiple", "--separator=//",
                                      "--filename=/d/"}));
  EXPECT_EQ(pk::zenity_arguments({pk::Ask::Kind::Folder, {}}),
            (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
}

TEST(Pickers, ZenityAnswersAreReadPerExitStatus) {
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
  runner->answer = quarn_platform::process::ToolOutput{0, bytes("/a/x y.pdf///b/z.pdf\n"), false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::Files, {}}), (pk::Paths{"/a/x y.pdf", "/b/z.pdf"}));
  runner->answer = quarn_platform::process::ToolOutput{0, bytes("/a/b\n"), false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::Save, {}}), (pk::Paths{"/a/b"}));
  runner->answer = quarn_platform::process::ToolOutput{1, {}, false};
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::File, {}}), pk::Paths{});
  runner->answer = quarn_platform::process::ToolOutput{255, {}, false};
  EXPECT_FALSE(dialogs->show({pk::Ask::Kind::File, {}}));
  runner->answer = std::unexpected(std::string("couldn't start zenity: No such file or directory"));
  EXPECT_EQ(dialogs->show({pk::Ask::Kind::File, {}}).error(),
            "couldn't start zenity: No such file or directory");
}

TEST(Pickers, AWorkerThatEndsWithoutAnAnswerFreesThePickerForTheNextRequest) {
  // The dialog dies only once the second request is queued behind it: a
  // worker that died first would take "next" itself, and the test would
  // wait for a dialog that never comes.
  struct Throwing : pk::NativeDialogs {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::expected<pk::Paths, std::string> show(const pk::Ask&) override {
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
    std::lock_guard lock(throwing->mutex);
    throwing->release = true;
  }
  throwing->cv.notify_all();
  // Bounded by time, not by a count of spins: on a busy machine the worker
  // may need longer than ten million yields.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       f.pickers.open() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(f.pickers.open());
  EXPECT_TRUE(f.host.signal->pending());
  f.pickers.dialogs = f.dialogs;
  pk::poll_pickers(f.pickers, f.host);
  f.dialogs->wait_shown(1);
  EXPECT_EQ(f.dialogs->shown[0].dialog.title, "next");
  f.dialogs->answer(pk::Paths{"/n"});
  f.poll_until_answered();
  EXPECT_EQ(f.delivered, (std::vector<std::pair<std::string, pk::Paths>>{{"next", {"/n"}}}));
}

}  // namespace QUARN_TEST_FILE
