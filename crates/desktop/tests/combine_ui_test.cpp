// The Combine tab's workflow without the application: staging, page
// choices, the history, list operations, readiness, combining and the
// folder scan, over a host that records what it was asked; then the tab in
// the application, drawn in headless frames.

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "quarn_engine/commands.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "scripted_dialogs.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/combine_ui/view.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/icons.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace cu = quarn_desktop::workflows::combine_ui;
namespace parts = cu::parts;
namespace fs = std::filesystem;
using cu::files::SharedBytes;

namespace {

SharedBytes pdf_of(std::size_t pages, double width = 612, double height = 792) {
  quarn_testkit::PdfBuilder b;
  for (std::size_t i = 0; i < pages; ++i) b.add_page("", width, height);
  return std::make_shared<const quarn_cos::Contents>(b.build());
}

SharedBytes bytes_of(std::string_view text) {
  return std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
}

struct Host : cu::CombineHost {
  quarn_engine::session::Session engine;
  std::vector<std::string> notices;
  std::vector<std::pair<std::string, std::string>> opened;  // (name, notice)
  bool open_fails = false;
  SharedBytes created;  // the last result handed over
  bool shown = false;
  std::vector<std::vector<fs::path>> used;
  std::optional<cu::files::Verdict> verdict;  // instead of the engine's

  quarn_engine::session::Session& session() override { return engine; }
  void notify_tr(std::string_view english) override { notices.emplace_back(english); }
  void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs) override {
    std::string text(english);
    for (const auto& [k, v] : pairs)
      for (auto at = text.find("{" + k + "}"); at != std::string::npos; at = text.find("{" + k + "}"))
        text.replace(at, k.size() + 2, v);
    notices.push_back(text);
  }
  bool open_created(const std::string& name, SharedBytes bytes, std::string_view message) override {
    created = std::move(bytes);
    if (open_fails) {
      notices.push_back("Couldn't open the result: the document is damaged");
      return false;
    }
    opened.emplace_back(name, message);
    return true;
  }
  void use_paths(std::vector<fs::path> paths) override { used.push_back(std::move(paths)); }
  std::vector<cu::files::DocId> document_tabs() const override { return tabs; }
  void show_combine_tab() override { shown = true; }
  void hide_combine_tab() override { shown = false; }
  void pick_folder(std::string, std::function<void(fs::path)>) override {}
  void pick_files() override {}
  void run_command(std::string_view) override {}
  cu::files::Verdict source_verdict(const SharedBytes& bytes, const std::optional<std::string>& password) override {
    if (password) {
      if (opens_with && *password == *opens_with && !stays_locked.contains(bytes)) return {};
      return {cu::files::Verdict::Kind::WrongPassword, ""};
    }
    return verdict ? *verdict : cu::files::source_verdict(bytes);
  }
  std::optional<std::string> opens_with;  // the password the fake check accepts
  std::set<SharedBytes> stays_locked;     // sources no password opens
  std::vector<cu::files::DocId> tabs;
};

cu::Incoming incoming(std::string name, SharedBytes bytes) {
  cu::Incoming in;
  in.name = std::move(name);
  in.bytes = std::move(bytes);
  return in;
}

std::vector<std::string> names(const cu::Workflow& wf) {
  std::vector<std::string> out;
  for (const auto& f : wf.files) out.push_back(f.name);
  return out;
}

}  // namespace

TEST(CombinePages, RangeTextsAndPageListsConvertBothWays) {
  struct Case {
    std::vector<std::size_t> pages;
    std::uint64_t count;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{{0, 1, 2, 5, 4, 3, 7}, 10, "1-3, 6-4, 8"},
                                          {{0, 1, 2, 3, 4}, 5, ""},
                                          {{4, 3, 2, 1, 0}, 5, "5-1"},
                                          {{0, 2, 4}, 5, "1, 3, 5"},
                                          {{2, 2}, 5, "3, 3"},
                                          {{}, 0, ""},
                                          {{0, 2, 3, 1}, 4, "1, 3-4, 2"}}) {
    EXPECT_EQ(parts::range_of(c.pages, c.count), c.text);
    if (!c.text.empty()) {
      auto back = parts::pages_of(c.text, c.count);
      ASSERT_TRUE(std::holds_alternative<std::vector<std::size_t>>(back)) << c.text;
      EXPECT_EQ(std::get<std::vector<std::size_t>>(back), c.pages) << c.text;
    }
  }
  EXPECT_EQ(std::get<std::vector<std::size_t>>(parts::pages_of("  ", 3)), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(std::holds_alternative<std::string>(parts::pages_of("12", 10)));

  cu::CombineFile f;
  f.page_count = 5;
  f.range = "3-1";
  EXPECT_EQ(std::get<0>(f.checked_range()), (std::pair<std::uint64_t, std::size_t>{3, 2}));
  f.range = "";
  EXPECT_EQ(std::get<0>(f.checked_range()), (std::pair<std::uint64_t, std::size_t>{5, 0}));
  f.range = "9";
  EXPECT_TRUE(std::holds_alternative<std::string>(f.checked_range()));
  f.page_count = 10;  // the cache answers for the text alone; a new reading empties it
  f.range_check.reset();
  EXPECT_EQ(std::get<0>(f.checked_range()), (std::pair<std::uint64_t, std::size_t>{1, 8}));
  EXPECT_EQ(cu::view::pages_label(f), "1 of 10");
  f.range = "12";
  EXPECT_EQ(cu::view::pages_label(f), "? of 10");
}

TEST(CombinePages, NaturalOrder) {
  EXPECT_TRUE(parts::natural("file2", "file10") < 0);
  EXPECT_TRUE(parts::natural("File1", "file1") == 0);
  EXPECT_TRUE(parts::natural("a01", "a1") == 0);
  EXPECT_TRUE(parts::natural("", "a") < 0);
  EXPECT_TRUE(parts::natural("A1.PDF", "a2.pdf") < 0);
  EXPECT_TRUE(parts::natural("\u00C9t\u00E9", "\u00E9T\u00C9") == 0);
}

TEST(CombinePages, PartsSplitAndMergeByPageRuns) {
  std::uint64_t next = 100;
  auto fresh = [&] { return next++; };
  const std::vector<parts::Part> list = {{std::vector<std::size_t>{0, 1, 2, 3}, 1, 1},
                                         {std::vector<std::size_t>{0}, 2, 2},
                                         {std::nullopt, 3, 3}};
  EXPECT_EQ(parts::parts_of(parts::items_of(list), list, fresh), list);

  // A's second page moved behind B: A keeps its id, the moved page gets a new one.
  auto items = parts::items_of(list);
  auto moved = items[1];
  items.erase(items.begin() + 1);
  items.insert(items.begin() + 4, moved);
  const auto split = parts::parts_of(items, list, fresh);
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[0], (parts::Part{std::vector<std::size_t>{0, 2, 3}, 1, 1}));
  EXPECT_EQ(split[1].entry_id, 2u);
  EXPECT_EQ(split[2], (parts::Part{std::vector<std::size_t>{1}, 100, 1}));
  // B moved to the end brings A's pages together again under A's id.
  auto again = parts::items_of(split);
  std::rotate(again.begin() + 3, again.begin() + 4, again.begin() + 5);
  const auto merged = parts::parts_of(again, split, fresh);
  EXPECT_EQ(merged[0], (parts::Part{std::vector<std::size_t>{0, 2, 3, 1}, 1, 1}));
}

TEST(CombineStaging, FilesAreReadConvertedAndAppendedAsOneStep) {
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("b.pdf", pdf_of(3, 200, 300)), incoming("junk.png", bytes_of("not a picture")),
                  incoming("a.pdf", pdf_of(1))});
  EXPECT_TRUE(host.shown);
  ASSERT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(wf.tab.undo.size(), 1u);
  EXPECT_EQ(wf.files[0].page_count, 3u);
  ASSERT_EQ(wf.files[0].page_sizes->size(), 3u);
  EXPECT_EQ((*wf.files[0].page_sizes)[0], (std::pair<float, float>{200, 300}));
  EXPECT_FALSE(wf.files[0].problem);
  ASSERT_TRUE(wf.files[1].problem);
  // Only a sentence that opens with the name loses it; the engine's says
  // which file it couldn't use.
  EXPECT_TRUE(wf.files[1].problem->starts_with("Can't be read: couldn't use junk.png: ")) << *wf.files[1].problem;
  EXPECT_EQ(wf.files[1].page_count, 0u);
  EXPECT_EQ(wf.files[0].entry_id, wf.files[0].source_id);
  EXPECT_NE(wf.files[0].entry_id, wf.files[2].entry_id);
  EXPECT_NE(wf.files[0].revision, wf.files[2].revision);

  // A sorted list stays sorted, in the same step as the addition.
  wf.apply(cu::action::Sort{cu::SortKey::Name});
  wf.stage(host, {incoming("a10.pdf", pdf_of(1)), incoming("a2.pdf", pdf_of(1))});
  EXPECT_EQ(names(wf), (std::vector<std::string>{"a.pdf", "a2.pdf", "a10.pdf", "b.pdf", "junk.png"}));
  wf.history_step(true);
  EXPECT_EQ(names(wf), (std::vector<std::string>{"a.pdf", "b.pdf", "junk.png"}));

  // A wrong password keeps the file out, with a notice; nothing is recorded.
  host.verdict = cu::files::Verdict{cu::files::Verdict::Kind::WrongPassword, ""};
  const auto steps = wf.tab.undo.size();
  wf.stage(host, {incoming("locked.pdf", pdf_of(1))});
  EXPECT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(wf.tab.undo.size(), steps);
  EXPECT_EQ(host.notices.back(), "Couldn't add locked.pdf: the password is wrong");
}

TEST(CombineStaging, EngineVerdictsSetProblemLockAndWarnings) {
  using Kind = cu::files::Verdict::Kind;
  struct Case {
    Kind kind;
    std::optional<std::string> password;
    std::optional<std::string> problem;
    cu::files::FileLock lock;
    std::optional<std::string> first_warning;
  };
  const auto pdf = pdf_of(2);
  for (const Case& c : std::vector<Case>{
           {Kind::Opened, std::nullopt, std::nullopt, cu::files::FileLock::Unlocked, std::nullopt},
           {Kind::Opened, "pw", std::nullopt, cu::files::FileLock::Unlocked,
            "Unlocked: the combined file won't be password-protected"},
           {Kind::PasswordProtected, std::nullopt, "Password-protected", cu::files::FileLock::NeedsPassword, std::nullopt},
           {Kind::CopyingNotAllowed, std::nullopt, "Its security settings don't allow copying pages",
            cu::files::FileLock::NeedsPermissions, std::nullopt},
           {Kind::Unreadable, std::nullopt, "Can't be read: broken", cu::files::FileLock::Unlocked, std::nullopt}}) {
    auto got = cu::files::assess(pdf, c.password, {c.kind, "broken"});
    ASSERT_TRUE(std::holds_alternative<cu::files::Assessed>(got));
    const auto& a = std::get<cu::files::Assessed>(got);
    EXPECT_EQ(a.problem, c.problem);
    EXPECT_EQ(a.lock, c.lock);
    EXPECT_EQ(a.page_count, 2u);
    EXPECT_EQ(a.warnings.empty() ? std::nullopt : std::optional(a.warnings.front()), c.first_warning);
  }
  EXPECT_TRUE(std::holds_alternative<cu::files::Unreadable>(
      cu::files::assess(bytes_of("nothing"), std::nullopt, {Kind::Unreadable, "no"})));
}

TEST(CombineStaging, OpenDocumentsAreStagedOnceWithTheirState) {
  Host host;
  cu::Workflow wf;
  auto report = host.engine.open_new("Report", pdf_of(2));
  auto scan = host.engine.open_new("scan.PDF", pdf_of(1));
  ASSERT_TRUE(report && scan);
  host.tabs = {*report, *scan};
  wf.add_open_documents(host, {0, 1, 0, 7});
  wf.add_open_documents(host, {1});
  EXPECT_EQ(names(wf), (std::vector<std::string>{"Report.pdf", "scan.PDF"}));
  const bool unsaved = host.engine.get(*report)->is_modified();
  EXPECT_EQ(!wf.files[0].warnings.empty() && wf.files[0].warnings[0] == "Includes unsaved changes", unsaved);
  EXPECT_EQ(wf.tab.undo.size(), 1u);
}

TEST(CombineHistory, StepsAreCappedAndRoundTrip) {
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("a.pdf", pdf_of(1)), incoming("b.pdf", pdf_of(1))});
  for (int i = 0; i < 100; ++i) wf.apply(cu::action::Sort{cu::SortKey::Name});
  ASSERT_EQ(wf.tab.undo.size(), 100u);
  int undone = 0;
  while (wf.history_step(true)) ++undone;
  EXPECT_EQ(undone, 100);
  // The oldest kept step is the state after the first recorded change.
  EXPECT_EQ(wf.files.size(), 2u);
  EXPECT_FALSE(wf.tab.sort);

  wf.tab.selection = {wf.files[1].entry_id};
  wf.apply(cu::action::MoveUp{});
  const auto after = names(wf);
  wf.tab.marked = {{wf.files[0].entry_id, 0}};
  wf.tab.page_anchor = std::pair{wf.files[0].entry_id, std::size_t{0}};
  wf.history_step(true);
  EXPECT_EQ(names(wf), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_TRUE(wf.tab.marked.empty()) << "marks name pages of the list that was";
  EXPECT_FALSE(wf.tab.page_anchor);
  wf.history_step(false);
  EXPECT_EQ(names(wf), after);
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{wf.files[0].entry_id}));
  wf.history_step(true);
  wf.apply(cu::action::SelectAll{});
  wf.apply(cu::action::Sort{cu::SortKey::Size});
  EXPECT_FALSE(wf.history_step(false));  // a new step drops the redo list

  // A range edit of several keystrokes is one step back to the text before it.
  const auto before = wf.tab.undo.size();
  wf.tab.pending = wf.snapshot();
  for (const char* text : {"1", "1-", "1-1"}) {
    wf.files[0].range = text;
    if (auto pending = std::exchange(wf.tab.pending, std::nullopt)) wf.push_undo(std::move(*pending));
  }
  EXPECT_EQ(wf.tab.undo.size(), before + 1);
  wf.history_step(true);
  EXPECT_EQ(wf.files[0].range, "");
}

TEST(CombineList, MovesSortsAndRemovals) {
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("file10.pdf", pdf_of(3)), incoming("file2.pdf", pdf_of(1)),
                  incoming("bad.png", bytes_of("x")), incoming("c.pdf", pdf_of(2))});
  auto id = [&](std::size_t i) { return wf.files[i].entry_id; };

  // A block at the top does not move up; a selected entry below one does.
  wf.tab.selection = {id(0), id(2)};
  EXPECT_TRUE(wf.apply(cu::action::MoveUp{}));
  EXPECT_EQ(names(wf), (std::vector<std::string>{"file10.pdf", "bad.png", "file2.pdf", "c.pdf"}));
  const auto steps = wf.tab.undo.size();
  EXPECT_FALSE(wf.apply(cu::action::MoveUp{}));
  EXPECT_EQ(wf.tab.undo.size(), steps);

  // A drag from an older list changes nothing; one from this list moves the selection.
  EXPECT_FALSE(wf.apply(cu::action::DragRows{0, 3, wf.tab.revision - 1}));
  EXPECT_TRUE(wf.apply(cu::action::DragRows{0, 3, wf.tab.revision}));
  EXPECT_EQ(names(wf), (std::vector<std::string>{"file2.pdf", "c.pdf", "file10.pdf", "bad.png"}));

  wf.apply(cu::action::Sort{cu::SortKey::Name});
  EXPECT_EQ(names(wf), (std::vector<std::string>{"bad.png", "c.pdf", "file2.pdf", "file10.pdf"}));
  wf.apply(cu::action::Sort{cu::SortKey::Name});
  EXPECT_EQ(names(wf), (std::vector<std::string>{"file10.pdf", "file2.pdf", "c.pdf", "bad.png"}));
  wf.apply(cu::action::Sort{cu::SortKey::Pages});
  EXPECT_EQ(names(wf), (std::vector<std::string>{"bad.png", "file2.pdf", "c.pdf", "file10.pdf"}));
  wf.apply(cu::action::Sort{cu::SortKey::Warnings});
  EXPECT_EQ(wf.files.front().name, "bad.png");
  EXPECT_EQ(wf.tab.sort, (std::pair{cu::SortKey::Warnings, true}));

  // Removing the selection selects the entry that moved into its place.
  wf.tab.selection = {id(1)};
  const auto third = id(2);
  wf.apply(cu::action::RemoveSelected{});
  EXPECT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{third}));
  EXPECT_TRUE(wf.tab.sort);  // removing keeps the sort
  wf.apply(cu::action::Remove{third});
  EXPECT_TRUE(wf.tab.selection.empty());
  EXPECT_FALSE(wf.tab.cursor);
}

TEST(CombineReadiness, MessagesInTheirOrder) {
  Host host;
  cu::Workflow wf;
  EXPECT_EQ(wf.readiness(), "Add at least two files");
  wf.stage(host, {incoming("a.pdf", pdf_of(2))});
  EXPECT_EQ(wf.readiness(), "Add at least two files");
  wf.stage(host, {incoming("bad.png", bytes_of("x"))});
  ASSERT_TRUE(wf.readiness());
  EXPECT_TRUE(wf.readiness()->starts_with("bad.png can't be combined: Can't be read: ")) << *wf.readiness();
  wf.stage(host, {incoming("b.pdf", pdf_of(2))});
  EXPECT_FALSE(wf.readiness());
  wf.files[2].range = "9";
  ASSERT_TRUE(wf.readiness());
  EXPECT_TRUE(wf.readiness()->starts_with("Check the pages of b.pdf: ")) << *wf.readiness();
  wf.files[2].range = "";
  // Two parts of one file are one source.
  auto copy = wf.files[0];
  copy.entry_id = 99;
  wf.files = {wf.files[0], copy};
  EXPECT_EQ(wf.readiness(), "Add at least two files");
  EXPECT_EQ(cu::view::summary(wf), "1 file \u00B7 4 pages \u00B7 " + cu::view::size_text(wf.files[0].size()));
}

TEST(CombineReadiness, DuplicatesAreFilesStagedTwiceNotPartsOfOne) {
  Host host;
  cu::Workflow wf;
  const auto same = pdf_of(2);
  wf.stage(host, {incoming("a.pdf", same), incoming("a.pdf", same), incoming("b.pdf", same)});
  EXPECT_EQ(wf.duplicate_flags(), (std::vector<bool>{true, true, false}));
  auto part = wf.files[2];
  part.entry_id = 50;
  wf.files.push_back(part);
  ++wf.tab.revision;
  EXPECT_EQ(wf.duplicate_flags(), (std::vector<bool>{true, true, false, false}));
}

TEST(CombineCombining, ResultOpensBeforeTheListGoes) {
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("Scan.pdf", pdf_of(4)), incoming("notes.pdf", pdf_of(1)), incoming("x.png", bytes_of("x"))});
  wf.files[0].range = "3-1";
  const auto revision = wf.tab.revision;

  host.open_fails = true;
  EXPECT_FALSE(wf.combine(host));
  EXPECT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(host.notices.back(), "Couldn't open the result: the document is damaged");

  host.open_fails = false;
  host.shown = true;
  wf.field_renames(host);
  ASSERT_FALSE(wf.conflicts.ids.empty());
  EXPECT_TRUE(wf.combine(host));
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], (std::pair<std::string, std::string>{"Combined.pdf", "Combined 2 files"}));
  EXPECT_TRUE(wf.files.empty());
  EXPECT_TRUE(wf.tab.undo.empty());
  EXPECT_GT(wf.tab.revision, revision);
  EXPECT_FALSE(host.shown);
  EXPECT_TRUE(wf.conflicts.ids.empty());

  // The engine's refusal is a notice and keeps the list.
  wf.stage(host, {incoming("a.pdf", pdf_of(1)), incoming("b.pdf", pdf_of(1))});
  wf.files[1].range = "5";
  EXPECT_FALSE(wf.combine(host));
  EXPECT_EQ(wf.files.size(), 2u);
  EXPECT_TRUE(host.notices.back().starts_with("Couldn't combine files: ")) << host.notices.back();
  EXPECT_EQ(cu::files::part_name("Scan.JPEG"), "Scan");
  EXPECT_EQ(cu::files::part_name("report.final"), "report.final");
  EXPECT_EQ(cu::files::part_name(".pdf"), ".pdf");
}

TEST(CombineCombining, EqualFieldNamesAreRenamedAsTheResultSaysAndForgottenWithTheTab) {
  if (quarn_testkit::command_run("qpdf --version >/dev/null 2>&1").status != 0) GTEST_SKIP() << "qpdf is not installed";
  auto form = [](std::initializer_list<const char*> names) {
    quarn_testkit::FormBuilder b;
    for (const char* name : names) b.text(name, "x");
    return std::make_shared<const quarn_cos::Contents>(b.bytes());
  };
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("first.pdf", form({"Name", "Email"})), incoming("second.pdf", form({"Name", "City"}))});
  const auto renames = wf.field_renames(host);
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_TRUE(renames[0].empty());
  ASSERT_EQ(renames[1].size(), 1u);
  EXPECT_EQ(renames[1][0].first, "Name");
  const std::string renamed = renames[1][0].second;
  EXPECT_NE(renamed, "Name");
  ASSERT_TRUE(wf.combine(host));
  ASSERT_TRUE(host.created);
  // The result's form holds exactly the names the list announced.
  const fs::path out = fs::temp_directory_path() / ("quarn-combine-fields-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(host.created->data()),
                                             static_cast<std::streamsize>(host.created->size()));
  const auto json = nlohmann::json::parse(
      quarn_testkit::command_output("qpdf --json --json-key=acroform '" + out.string() + "' 2>/dev/null"), nullptr,
      false);
  fs::remove(out);
  ASSERT_TRUE(json.is_object() && json.contains("acroform")) << json.dump();
  std::multiset<std::string> names;
  for (const auto& field : json["acroform"]["fields"]) names.insert(field.value("fullname", ""));
  EXPECT_EQ(names, (std::multiset<std::string>{"Name", "Email", renamed, "City"}));
  // Files staged after the list was combined carry no old warning, even
  // with a name the earlier files had.
  wf.stage(host, {incoming("third.pdf", form({"Name"})), incoming("fourth.pdf", pdf_of(1))});
  for (const auto& r : wf.field_renames(host)) EXPECT_TRUE(r.empty());
}

// Shift extends from the anchor, or from the click when there is none, and
// never moves the anchor; with command the range joins the selection.
TEST(CombineStaging, ShiftClickSelectsFromTheAnchorOrTheClickedRow) {
  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("a.pdf", pdf_of(1)), incoming("b.pdf", pdf_of(1)), incoming("c.pdf", pdf_of(1)),
                  incoming("d.pdf", pdf_of(1))});
  auto ids = [&](std::initializer_list<std::size_t> at) {
    std::set<std::uint64_t> out;
    for (std::size_t i : at) out.insert(wf.files[i].entry_id);
    return out;
  };
  wf.tab.selection = ids({0});
  wf.tab.anchor.reset();
  wf.apply(cu::action::Select{.shift = true, .position = 2});
  EXPECT_EQ(wf.tab.selection, ids({2})) << "no anchor: only the clicked row";
  EXPECT_FALSE(wf.tab.anchor);
  wf.apply(cu::action::Select{.position = 0});
  wf.apply(cu::action::Select{.shift = true, .position = 1});
  EXPECT_EQ(wf.tab.selection, ids({0, 1}));
  wf.apply(cu::action::Select{.ctrl = true, .command = true, .position = 3});
  wf.apply(cu::action::Select{.ctrl = true, .shift = true, .command = true, .position = 2});
  EXPECT_EQ(wf.tab.selection, ids({0, 1, 2, 3})) << "command+shift adds the range";
  EXPECT_EQ(wf.tab.anchor, wf.files[3].entry_id);
  // Only shift and command (the platform's primary modifier) count; the
  // other keys held are carried along and change nothing.
  wf.apply(cu::action::Select{.alt = true, .ctrl = true, .mac_command = true, .position = 1});
  EXPECT_EQ(wf.tab.selection, ids({1}));
  EXPECT_EQ(wf.tab.anchor, wf.files[1].entry_id);
}

// A row's unlock link selects that row alone and unlocks it; from a
// selected row it takes every selected locked file.
TEST(CombineStaging, UnlockFromARowThatIsNotSelectedSelectsIt) {
  Host host;
  cu::Workflow wf;
  host.verdict = cu::files::Verdict{cu::files::Verdict::Kind::PasswordProtected, ""};
  wf.stage(host, {incoming("a.pdf", pdf_of(1)), incoming("b.pdf", pdf_of(2)), incoming("c.pdf", pdf_of(3))});
  const auto a = wf.files[0].entry_id, b = wf.files[1].entry_id, c = wf.files[2].entry_id;
  wf.tab.selection = {a, b};
  wf.apply(cu::action::Unlock{{0, 0}, std::size_t{2}});
  ASSERT_TRUE(wf.tab.unlock);
  EXPECT_EQ(wf.tab.unlock->targets, (std::vector<std::uint64_t>{c}));
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{c}));
  EXPECT_EQ(wf.tab.anchor, c);
  wf.tab.selection = {a, b};
  wf.apply(cu::action::Unlock{{0, 0}, std::size_t{1}});
  ASSERT_TRUE(wf.tab.unlock);
  EXPECT_EQ(wf.tab.unlock->targets, (std::vector<std::uint64_t>{a, b}));
}

TEST(CombineStaging, APasswordUnlocksEachLockedSourceOnceInOneStep) {
  Host host;
  cu::Workflow wf;
  host.verdict = cu::files::Verdict{cu::files::Verdict::Kind::PasswordProtected, ""};
  const auto never = pdf_of(1);
  wf.stage(host, {incoming("a.pdf", pdf_of(2)), incoming("b.pdf", pdf_of(1)), incoming("c.pdf", never)});
  host.stays_locked.insert(never);
  // a.pdf cut into two parts of one source.
  auto part = wf.files[0];
  part.entry_id = 77;
  wf.files.insert(wf.files.begin() + 1, part);
  ASSERT_TRUE(wf.readiness());
  EXPECT_EQ(*wf.readiness(), "a.pdf can't be combined: Password-protected");

  host.opens_with = "secret";
  std::vector<std::uint64_t> all;
  for (const auto& f : wf.files) all.push_back(f.entry_id);
  const auto steps = wf.tab.undo.size();
  EXPECT_FALSE(wf.unlock(host, all, "wrong"));
  EXPECT_EQ(wf.tab.undo.size(), steps);
  EXPECT_TRUE(wf.unlock(host, all, "secret"));
  EXPECT_EQ(wf.tab.undo.size(), steps + 1);
  EXPECT_EQ(host.notices.back(), "Unlocked 2 of 3 files");
  EXPECT_FALSE(wf.files[0].locked());
  EXPECT_EQ(wf.files[0].revision, wf.files[1].revision);
  EXPECT_EQ(wf.files[0].password, "secret");
  EXPECT_EQ(wf.files[0].warnings.front(), "Unlocked: the combined file won't be password-protected");
  EXPECT_TRUE(wf.files[3].locked());
  // Undo brings the locks back.
  wf.history_step(true);
  EXPECT_TRUE(wf.files[0].locked());
  EXPECT_FALSE(wf.files[0].password);
}

TEST(CombineFolders, ScanOrdersNaturallyAndKeepsItsBounds) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-combine-scan-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / ".git");
  for (const char* name : {"a10.pdf", "a2.pdf", "A1.PDF", "notes.TXT", ".pdf", "x.docx", ".git/inside.pdf"})
    std::ofstream(dir / name) << "%PDF-1.4\n";
  ASSERT_EQ(::mkfifo((dir / "x.pdf").c_str(), 0600), 0);
  fs::path deep = dir;
  for (int level = 1; level <= 17; ++level) {
    deep /= "d" + std::to_string(level);
    fs::create_directories(deep);
    std::ofstream(deep / ("level" + std::to_string(level) + ".pdf")) << "%PDF-1.4\n";
  }
  const auto flat = cu::scan_folder(dir, false);
  std::vector<std::string> got;
  for (const auto& p : flat.paths) got.push_back(p.filename().string());
  // The FIFO is listed here; reading it is refused without blocking.
  EXPECT_EQ(got, (std::vector<std::string>{"A1.PDF", "a2.pdf", "a10.pdf", "notes.TXT", "x.pdf"}));
  const auto nested = cu::scan_folder(dir, true);
  std::set<std::string> levels;
  for (const auto& p : nested.paths)
    if (p.filename().string().starts_with("level")) levels.insert(p.filename().string());
  EXPECT_EQ(levels.size(), 16u);  // 16 levels below the folder
  EXPECT_FALSE(levels.contains("level17.pdf"));
  for (const auto& p : nested.paths) EXPECT_EQ(p.string().find(".git"), std::string::npos);

  const fs::path many = dir / "many";
  fs::create_directories(many);
  for (int i = 0; i < 1001; ++i) std::ofstream(many / ("f" + std::to_string(i) + ".pdf")) << "x";
  Host host;
  cu::Workflow wf;
  wf.add_folder(host, many, false);
  ASSERT_EQ(host.used.size(), 1u);
  EXPECT_EQ(host.used[0].size(), 1000u);
  EXPECT_EQ(host.notices.back(), "Added the first 1000 files in many");
  fs::remove(many / "f0.pdf");
  wf.add_folder(host, many, false);
  EXPECT_EQ(host.used.back().size(), 1000u);
  EXPECT_EQ(host.notices.size(), 1u);
  wf.add_folder(host, dir / ".git" / "none", false);
  EXPECT_EQ(host.notices.back(), "No PDFs, images or text files found in none");
  fs::remove_all(dir);
}

// A tab built fresh, and one closed after use, is out of the strip, empty,
// unsorted, without history and with its file table not yet started; only
// the staging revision goes on, one higher.
TEST(CombineStaging, AFreshOrClosedTabIsOutOfTheStripWithItsDefaults) {
  auto expect_defaults = [](const cu::CombineTab& tab, std::uint64_t revision) {
    EXPECT_FALSE(tab.open);
    EXPECT_FALSE(tab.front);
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_FALSE(tab.anchor || tab.cursor || tab.scroll_to || tab.page_anchor || tab.preview || tab.pending);
    EXPECT_TRUE(tab.undo.empty() && tab.redo.empty());
    EXPECT_FALSE(tab.unlock);
    EXPECT_FALSE(tab.skip_prompt);
    EXPECT_FALSE(tab.sort);
    EXPECT_TRUE(tab.marked.empty() && tab.expanded.empty() && tab.page_lists.empty());
    EXPECT_EQ(tab.next_id, 0u);
    EXPECT_EQ(tab.revision, revision);
    EXPECT_EQ(tab.table_generation, 0u);
    EXPECT_EQ(tab.table_width, 0.0f);
  };
  expect_defaults(cu::CombineTab{}, 0);

  Host host;
  cu::Workflow wf;
  wf.stage(host, {incoming("a.pdf", pdf_of(2)), incoming("b.pdf", pdf_of(1))});
  wf.tab.open = wf.tab.front = true;
  wf.tab.selection = {wf.files[0].entry_id};
  wf.apply(cu::action::Sort{cu::SortKey::Name});
  wf.tab.table_generation = 4;
  wf.tab.table_width = 1000;
  const auto revision = wf.tab.revision;
  ASSERT_GT(revision, 0u);
  wf.close();
  expect_defaults(wf.tab, revision + 1);
  EXPECT_TRUE(wf.files.empty());
}

TEST(CombineTable, ColumnWidthsAndSizes) {
  EXPECT_EQ(cu::view::automatic_widths(1364), (std::array<float, 5>{550, 170, 84, 110, 450}));
  const auto narrow = cu::view::automatic_widths(400);
  EXPECT_EQ(narrow[0], 143);
  EXPECT_EQ(narrow[4], 120);
  EXPECT_EQ(cu::view::size_text(512), "512 bytes");
  EXPECT_EQ(cu::view::size_text(1024), "1.0 KB");
  EXPECT_EQ(cu::view::size_text(1'572'864), "1.5 MB");
  const std::array<std::string, 5> order = {"name", "pages", "size", "modified", "warnings"};
  using Order = std::optional<std::array<std::string, 5>>;
  EXPECT_EQ(cu::view::moved_order(order, "size", "name", true), (Order{{"name", "size", "pages", "modified", "warnings"}}));
  EXPECT_EQ(cu::view::moved_order(order, "size", "name", false), (Order{{"size", "name", "pages", "modified", "warnings"}}));
  EXPECT_FALSE(cu::view::moved_order(order, "date", "name", false));
  EXPECT_EQ(cu::files::sort_key_named("modified"), cu::SortKey::Modified);
  EXPECT_FALSE(cu::files::sort_key_named("date"));
}

namespace {

void write_file(const fs::path& path, const SharedBytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
}

bool labelled(const app_test::Frames& frames, std::string_view label) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == label && n.bounds.is_positive()) return true;
  return false;
}

}  // namespace

TEST(CombineApp, PickedAndDroppedFilesStageAndUndoWhileTheTabIsInFront) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  frames.run(*app);
  EXPECT_TRUE(app->parts().combining().in_front());
  EXPECT_TRUE(labelled(frames, "Add open documents"));

  write_file(dir.path() / "a.pdf", pdf_of(2));
  write_file(dir.path() / "b.pdf", pdf_of(1));
  ASSERT_EQ(::mkfifo((dir.path() / "x.pdf").c_str(), 0600), 0);
  // A FIFO is refused unread, without waiting for a writer, and a choice
  // with a file that cannot be read stages none of it.
  const auto combine =
      quarn_desktop::files::FilePurpose::of(quarn_desktop::files::FilePurpose::Kind::Combine);
  const auto started_at = std::chrono::steady_clock::now();
  app->parts().file_work().use_paths(combine, {dir.path() / "a.pdf", dir.path() / "x.pdf", dir.path() / "b.pdf"});
  EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(1));
  EXPECT_TRUE(app->parts().combining().workflow.files.empty());
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_TRUE(app->docs.notices.toast->text.starts_with("Couldn't read x.pdf: ")) << app->docs.notices.toast->text;
  app->parts().file_work().use_paths(combine, {dir.path() / "a.pdf", dir.path() / "b.pdf"});
  EXPECT_EQ(names(app->parts().combining().workflow), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_TRUE(app->parts().combining().workflow.files[0].modified.has_value());
  frames.run(*app);
  EXPECT_TRUE(labelled(frames, "a.pdf"));
  const auto& staged = app->parts().combining().workflow.files;
  EXPECT_TRUE(labelled(frames, "2 files \u00B7 3 pages \u00B7 " +
                                   cu::view::size_text(staged[0].size() + staged[1].size())));

  // A drop while the tab is in front stages the file as a step of its own;
  // a dropped folder is scanned.
  fs::create_directories(dir.path() / "in" / "deeper");
  write_file(dir.path() / "in" / "deeper" / "c.pdf", pdf_of(1));
  app->files_dropped({(dir.path() / "b.pdf").string()});
  app->files_dropped({(dir.path() / "in").string()});
  EXPECT_EQ(names(app->parts().combining().workflow), (std::vector<std::string>{"a.pdf", "b.pdf", "b.pdf", "c.pdf"}));
  EXPECT_EQ(app->parts().combining().workflow.duplicate_flags(), (std::vector<bool>{false, true, true, false}));

  // Undo and redo are the tab's own while it is in front, and so is every
  // command that needs a step to undo or redo: Revert is enabled by the
  // tab's history, not refused for want of a document.
  const auto* revert = quarn_engine::commands::command("file.revert");
  ASSERT_NE(revert, nullptr);
  EXPECT_TRUE(app->command_enabled(*revert));
  EXPECT_FALSE(app->command_enabled(*quarn_engine::commands::command("edit.redo")));
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_EQ(app->parts().combining().workflow.files.size(), 2u);
  EXPECT_TRUE(app->execute("edit.redo"));
  EXPECT_EQ(app->parts().combining().workflow.files.size(), 3u);
  app->shutdown();
}

TEST(CombineApp, ClosingTheTabResetsItAndSelectsTheLastDocument) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) ASSERT_TRUE(app->open_created(name, pdf_of(1), ""));
  // An open document with unsaved changes is staged once, with its note.
  app_test::touch_document(*app, app->docs.tabs[0].doc);
  app->parts().combining().workflow.add_open_documents(app->parts().combining().services(), {0, 0});
  app->parts().combining().workflow.add_open_documents(app->parts().combining().services(), {0, 1});
  ASSERT_EQ(names(app->parts().combining().workflow), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  EXPECT_EQ(app->parts().combining().workflow.files[0].warnings.front(), "Includes unsaved changes");
  EXPECT_FALSE(app->parts().combining().workflow.files[0].modified);
  EXPECT_TRUE(app->parts().combining().in_front());
  app->parts().combining().workflow.field_renames(app->parts().combining().services());
  const auto revision = app->parts().combining().workflow.tab.revision;

  // The strip's own flags are the tab's: Home puts the home screen in
  // front and leaves the tab in the strip; choosing the tab brings it back.
  namespace chrome = quarn_desktop::chrome;
  const cu::CombineTab& tab = app->parts().combining().workflow.tab;
  EXPECT_TRUE(tab.open && tab.front);
  chrome::carry_out(*app, chrome::intent::Home{});
  EXPECT_TRUE(tab.open);
  EXPECT_FALSE(tab.front);
  EXPECT_FALSE(app->parts().combining().in_front());
  frames.run(*app);
  const auto strip_tab = [&]() -> const weft_ui::tk::AccessNode* {
    for (const auto* n : frames.nodes(weft_ui::tk::Role::Tab))
      if (n->label == "Combine files") return n;
    return nullptr;
  };
  ASSERT_TRUE(strip_tab()) << "the strip reads the tab's own flag";
  EXPECT_EQ(strip_tab()->selected, std::optional<bool>(false));
  chrome::carry_out(*app, chrome::intent::SelectCombine{});
  EXPECT_TRUE(tab.front);
  EXPECT_TRUE(app->parts().combining().in_front());
  frames.run(*app);
  ASSERT_TRUE(strip_tab());
  EXPECT_EQ(strip_tab()->selected, std::optional<bool>(true));

  chrome::carry_out(*app, chrome::intent::CloseCombine{});
  EXPECT_FALSE(tab.open);
  EXPECT_FALSE(tab.front);
  EXPECT_FALSE(app->parts().combining().in_front());
  frames.run(*app);
  EXPECT_FALSE(strip_tab());
  EXPECT_EQ(app->docs.active, std::optional<std::size_t>(2));
  EXPECT_TRUE(app->parts().combining().workflow.files.empty());
  EXPECT_TRUE(app->parts().combining().workflow.tab.undo.empty());
  EXPECT_TRUE(app->parts().combining().workflow.conflicts.ids.empty());
  EXPECT_EQ(app->parts().combining().workflow.tab.revision, revision + 1);
  app->shutdown();
}

namespace {

// The application's own host, with a source check that knows passwords.
struct LockingHost : cu::CombineHost {
  cu::CombineHost& real;
  explicit LockingHost(cu::CombineHost& r) : real(r) {}
  quarn_engine::session::Session& session() override { return real.session(); }
  void notify_tr(std::string_view e) override { real.notify_tr(e); }
  void notify_fmt(std::string_view e, const std::vector<std::pair<std::string, std::string>>& p) override {
    real.notify_fmt(e, p);
  }
  bool open_created(const std::string& n, SharedBytes b, std::string_view m) override {
    return real.open_created(n, std::move(b), m);
  }
  void use_paths(std::vector<fs::path> paths) override { real.use_paths(std::move(paths)); }
  std::vector<cu::files::DocId> document_tabs() const override { return real.document_tabs(); }
  void show_combine_tab() override { real.show_combine_tab(); }
  void hide_combine_tab() override { real.hide_combine_tab(); }
  void pick_folder(std::string t, std::function<void(fs::path)> c) override { real.pick_folder(std::move(t), std::move(c)); }
  void pick_files() override {}
  void run_command(std::string_view id) override { real.run_command(id); }
  cu::files::Verdict source_verdict(const SharedBytes&, const std::optional<std::string>& password) override {
    if (!password) return {cu::files::Verdict::Kind::PasswordProtected, ""};
    if (*password == "secret") return {};
    return {cu::files::Verdict::Kind::WrongPassword, ""};
  }
};

void click(app_test::Frames& frames, quarn_desktop::QuarnApp& app, weft_ui::tk::Vec2 at) {
  namespace tk = weft_ui::tk;
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  frames.run(app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  frames.run(app);
}

}  // namespace

namespace {

// The first node shown with `label`, and `role` when one is given.
const weft_ui::tk::AccessNode* node_of(const app_test::Frames& frames, std::string_view label,
                                       std::optional<weft_ui::tk::Role> role = std::nullopt) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == label && (!role || n.role == *role) && n.bounds.is_positive()) return &n;
  return nullptr;
}

}  // namespace

// A card's context menu lists its controls last first, each as a menu item
// with its icon.
TEST(CombineApp, ACardsContextMenuListsItsControlsLastFirst) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = true;
  app->parts().combining().stage({incoming("five.pdf", pdf_of(5))});
  frames.run(*app);
  frames.run(*app);
  const auto* card = node_of(frames, "five.pdf");
  ASSERT_TRUE(card);
  const tk::Vec2 at = card->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}});
  frames.run(*app);
  frames.run(*app);
  float above = -1e9f;
  for (const char* entry : {"Preview", "Remove five.pdf", "Expand"}) {
    const auto* item = node_of(frames, entry, tk::Role::MenuItem);
    ASSERT_TRUE(item) << entry;
    EXPECT_GT(item->bounds.min.y, above) << entry;
    above = item->bounds.min.y;
  }
  app->shutdown();
}

TEST(CombineApp, TheViewAndPageSizeAreKeptInThePreferencesAndSetByKeysAndGestures) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("one.pdf", pdf_of(1))});
  frames.run(*app);
  frames.run(*app);
  // The grid is the view a new installation starts with.
  EXPECT_TRUE(app->prefs.combine_grid);
  ASSERT_TRUE(node_of(frames, "Page size"));
  EXPECT_EQ(node_of(frames, "Page size")->numeric_value, std::optional<double>(100));
  ASSERT_TRUE(node_of(frames, "Reset page size"));
  EXPECT_EQ(node_of(frames, "Reset page size")->value, "100%");

  const tk::Modifiers ctrl{.ctrl = true, .command = true};
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  struct Step {
    std::vector<std::pair<tk::Key, tk::Modifiers>> keys;  // pressed in one frame
    float zoom;
  };
  for (const Step& step : std::vector<Step>{{{{tk::Key::Plus, ctrl}}, 1.25f},
                                            {{{tk::Key::Plus, ctrl_shift}}, 1.5f},  // Shift held as well
                                            {{{tk::Key::Minus, ctrl}}, 1.25f},
                                            {{{tk::Key::Equals, ctrl}}, 1.5f},
                                            {{{tk::Key::Plus, ctrl}, {tk::Key::Minus, ctrl}}, 1.5f},
                                            {{{tk::Key::Plus, ctrl}, {tk::Key::Num0, ctrl}}, 1.0f},
                                            {{{tk::Key::Plus, {}}}, 1.0f}}) {  // Ctrl must be held
    for (const auto& [key, mods] : step.keys) frames.key(key, mods);
    frames.run(*app);
    EXPECT_FLOAT_EQ(app->prefs.combine_zoom, step.zoom) << step.keys.size();
  }
  // A pinch over the grid scales the size; the shell leaves it in the
  // toolkit's memory for the pass it belongs to.
  const tk::Vec2 over = node_of(frames, "three.pdf")->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{over});
  frames.run(*app);
  frames.ctx.memory().insert(quarn_desktop::input::wheel_zoom_id(),
                             std::pair<std::uint64_t, float>{frames.ctx.pass() + 1, 1.5f});
  frames.run(*app);
  EXPECT_FLOAT_EQ(app->prefs.combine_zoom, 1.5f);
  // Ctrl+wheel over the grid zooms instead of scrolling.
  frames.pending.push_back(tk::event::Wheel{{0, -1}, ctrl, tk::WheelUnit::Line});
  frames.run(*app);
  EXPECT_NEAR(app->prefs.combine_zoom, 1.5f / 1.1f, 1e-4);
  frames.key(tk::Key::Num0, ctrl);
  frames.run(*app);

  // Expand all and Collapse all.
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "Expand all"));
  click(frames, *app, node_of(frames, "Expand all")->bounds.center());
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().workflow.tab.expanded,
            (std::set<std::uint64_t>{app->parts().combining().workflow.files[0].entry_id}));
  EXPECT_TRUE(node_of(frames, "Page 3 \u00B7 three.pdf"));
  click(frames, *app, node_of(frames, "Collapse all")->bounds.center());
  frames.run(*app);
  EXPECT_TRUE(app->parts().combining().workflow.tab.expanded.empty());

  // List view: the keys leave the size alone, and the view is kept when the
  // tab closes, with the preferences and after a restart.
  click(frames, *app, node_of(frames, "List view")->bounds.center());
  frames.run(*app);
  EXPECT_FALSE(app->prefs.combine_grid);
  EXPECT_FALSE(node_of(frames, "Page size"));
  frames.key(tk::Key::Plus, ctrl);
  frames.run(*app);
  EXPECT_FLOAT_EQ(app->prefs.combine_zoom, 1.0f);
  // In the list Down goes one row, and Left and Right are left alone.
  app->parts().combining().workflow.apply(cu::action::Select{.position = 0});
  frames.key(tk::Key::ArrowRight, {});
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().selection(), (std::vector<std::size_t>{0}));
  frames.key(tk::Key::ArrowDown, {});
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().selection(), (std::vector<std::size_t>{1}));
  frames.key(tk::Key::ArrowLeft, {});
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().selection(), (std::vector<std::size_t>{1}));
  // Alt+Up with nothing chosen moves the cursor as Up does.
  app->parts().combining().workflow.tab.selection.clear();
  frames.key(tk::Key::ArrowUp, tk::Modifiers{.alt = true});
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().selection(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(app->parts().combining().workflow.files.size(), 2u);
  app->prefs.combine_zoom = 2.5f;
  app->parts().combining().close_tab();
  ASSERT_TRUE(app->execute("page.combine"));
  frames.run(*app);
  EXPECT_FALSE(app->prefs.combine_grid);
  EXPECT_NE(app->persist().find(R"("combine_view":"list")"), std::string::npos);
  app->shutdown();
  app.reset();
  auto again = app_test::started(dir);
  EXPECT_FALSE(again->prefs.combine_grid);
  EXPECT_FLOAT_EQ(again->prefs.combine_zoom, 2.5f);
  again->shutdown();
}

TEST(CombineApp, TheUnlockPromptTriesThePasswordAndSaysWhenItIsWrong) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  auto& real = app->parts().combining().services();
  auto kept = std::move(app->parts().combining().host);
  app->parts().combining().host = std::make_unique<LockingHost>(real);
  app->prefs.combine_grid = false;  // the table's rows carry the link
  app->parts().combining().stage({incoming("locked.pdf", pdf_of(2)), incoming("open.pdf", pdf_of(1))});
  ASSERT_TRUE(app->parts().combining().workflow.files[0].locked());
  frames.run(*app);
  frames.run(*app);
  // The row's link, below the toolbar's button of the same name.
  const weft_ui::tk::AccessNode* link = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == "Unlock\u2026" && n.bounds.is_positive() && (!link || n.bounds.min.y > link->bounds.min.y)) link = &n;
  ASSERT_NE(link, nullptr);
  click(frames, *app, link->bounds.center());
  frames.run(*app);
  ASSERT_TRUE(app->parts().combining().workflow.tab.unlock.has_value());
  // The row's link is for that row's entry alone.
  ASSERT_EQ(app->parts().combining().workflow.tab.unlock->targets,
            (std::vector<std::uint64_t>{app->parts().combining().workflow.files[1].entry_id}));

  // While it is open the history stays as it is.
  const auto steps = app->parts().combining().workflow.tab.undo.size();
  EXPECT_FALSE(app->parts().combining().history_step(true));
  EXPECT_EQ(app->parts().combining().workflow.tab.undo.size(), steps);

  frames.pending.push_back(tk::event::Text{"nope"});
  frames.run(*app);
  ASSERT_TRUE(app->parts().combining().workflow.tab.unlock.has_value());
  EXPECT_EQ(app->parts().combining().workflow.tab.unlock->password, "nope");
  EXPECT_EQ(frames.ctx.focused(), std::optional(tk::Id::from("combine-unlock-password")));
  frames.key(tk::Key::Enter, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->parts().combining().workflow.tab.unlock.has_value());
  EXPECT_EQ(app->parts().combining().workflow.tab.unlock->error, "Wrong password");
  EXPECT_TRUE(app->parts().combining().workflow.files[1].locked());
  // Typing again takes the message away; the right password unlocks.
  frames.pending.push_back(tk::event::Text{"x"});
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->parts().combining().workflow.tab.unlock.has_value());
  EXPECT_FALSE(app->parts().combining().workflow.tab.unlock->error.has_value());
  app->parts().combining().workflow.tab.unlock->password = "secre";
  frames.pending.push_back(tk::event::Text{"t"});
  frames.run(*app);
  frames.key(tk::Key::Enter, {});
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(app->parts().combining().workflow.tab.unlock.has_value());
  EXPECT_FALSE(app->parts().combining().workflow.files[1].locked());
  EXPECT_TRUE(app->parts().combining().workflow.files[0].locked());
  EXPECT_EQ(app->parts().combining().workflow.files[1].password, "secret");
  EXPECT_EQ(app->parts().combining().workflow.tab.undo.size(), steps + 1);
  app->parts().combining().host = std::move(kept);
  app->shutdown();
}

namespace {

void secondary_click(app_test::Frames& frames, quarn_desktop::QuarnApp& app, weft_ui::tk::Vec2 at) {
  namespace tk = weft_ui::tk;
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}});
  frames.run(app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}});
  frames.run(app);
}

}  // namespace

// The rows of the table: a locked entry's row menu offers "Unlock\u2026" for
// that row alone, an unlocked row has no menu; focusing a page field
// selects its row alone; the modified time and a name cut short show
// whole on hover.
TEST(CombineApp, TableRowsOfferUnlockSelectOnFocusAndExplainOnHover) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = false;
  auto& real = app->parts().combining().services();
  auto kept = std::move(app->parts().combining().host);
  app->parts().combining().host = std::make_unique<LockingHost>(real);
  app->parts().combining().stage({incoming("locked.pdf", pdf_of(2))});
  app->parts().combining().host = std::move(kept);
  const std::string long_name = "a file name much too long for the column it stands in, cut at its end.pdf";
  cu::Incoming dated = incoming("dated.pdf", pdf_of(3));
  dated.modified = cu::files::Time(std::chrono::seconds(1700000000));
  app->parts().combining().stage({std::move(dated), incoming(long_name, pdf_of(1))});
  auto& wf = app->parts().combining().workflow;
  ASSERT_EQ(wf.files.size(), 3u);
  ASSERT_TRUE(wf.files[0].locked());
  ASSERT_FALSE(wf.files[1].locked());
  frames.run(*app);
  frames.run(*app);
  auto menu_item = [&] { return node_of(frames, "Unlock\u2026", tk::Role::MenuItem); };
  auto in_name_cell = [&](std::string_view name) {
    const tk::Rect row = node_of(frames, name, tk::Role::ListBoxOption)->bounds;
    return tk::Vec2{node_of(frames, "File name")->bounds.min.x + 40, row.center().y};
  };
  ASSERT_TRUE(node_of(frames, "dated.pdf", tk::Role::ListBoxOption));
  secondary_click(frames, *app, in_name_cell("dated.pdf"));
  frames.run(*app);
  EXPECT_FALSE(menu_item()) << "an unlocked row has a menu";

  ASSERT_TRUE(node_of(frames, "locked.pdf", tk::Role::ListBoxOption));
  secondary_click(frames, *app, in_name_cell("locked.pdf"));
  frames.run(*app);
  ASSERT_TRUE(menu_item()) << "a locked row offers no unlocking";
  click(frames, *app, menu_item()->bounds.center());
  frames.run(*app);
  EXPECT_FALSE(menu_item());
  ASSERT_TRUE(wf.tab.unlock.has_value());
  EXPECT_EQ(wf.tab.unlock->targets, (std::vector<std::uint64_t>{wf.files[0].entry_id}));
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{wf.files[0].entry_id}));
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  ASSERT_FALSE(wf.tab.unlock.has_value());

  // With every row selected, focusing one row's page field leaves it alone
  // selected.
  wf.apply(cu::action::SelectAll{});
  frames.run(*app);
  ASSERT_EQ(wf.tab.selection.size(), 3u);
  ASSERT_TRUE(node_of(frames, "Pages of dated.pdf"));
  click(frames, *app, node_of(frames, "Pages of dated.pdf")->bounds.center());
  frames.run(*app);
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{wf.files[1].entry_id}));
  frames.ctx.clear_focus();
  frames.run(*app);

  // A page text that doesn't check out draws a red outline over its field;
  // one that does, none.
  auto red_in = [&](std::string_view field) {
    const tk::Rect at = node_of(frames, field)->bounds;
    const auto layer = frames.ctx.layer_at(at.center());
    const std::uint32_t red = tk::Color32::rgb(215, 55, 63).to_imgui();
    if (!layer) return false;
    for (const ImDrawVert& v : frames.ctx.draw_list(*layer)->VtxBuffer)
      if (v.col == red && at.expand(0.5f).contains({v.pos.x, v.pos.y})) return true;
    return false;
  };
  // The grip's dots darken while the pointer rests on them.
  auto grip_colours = [&] {
    std::set<std::uint32_t> out;
    const tk::Rect at = node_of(frames, "Drag dated.pdf")->bounds;
    const auto layer = frames.ctx.layer_at(at.center());
    if (layer)
      for (const ImDrawVert& v : frames.ctx.draw_list(*layer)->VtxBuffer)
        if ((v.col >> 24) == 0xFF && at.contains({v.pos.x, v.pos.y})) out.insert(v.col);
    return out;
  };
  const auto tokens = quarn_desktop::theme::Tokens::get(frames.ctx);
  ASSERT_TRUE(node_of(frames, "Drag dated.pdf"));
  EXPECT_TRUE(grip_colours().contains(tokens.text_faint.to_imgui()));
  EXPECT_FALSE(grip_colours().contains(tokens.text_muted.to_imgui()));
  frames.pending.push_back(tk::event::PointerMoved{node_of(frames, "Drag dated.pdf")->bounds.center()});
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(grip_colours().contains(tokens.text_muted.to_imgui())) << "the hovered grip stays light";
  frames.pending.push_back(tk::event::PointerMoved{in_name_cell("dated.pdf")});
  frames.run(*app);

  // The page field is 30 high and its frame darkens under the pointer.
  auto colours_in = [&](std::string_view field) {
    std::set<std::uint32_t> out;
    const tk::Rect at = node_of(frames, field)->bounds;
    if (const auto layer = frames.ctx.layer_at(at.center()))
      for (const ImDrawVert& v : frames.ctx.draw_list(*layer)->VtxBuffer)
        if ((v.col >> 24) == 0xFF && at.expand(0.5f).contains({v.pos.x, v.pos.y})) out.insert(v.col);
    return out;
  };
  EXPECT_GE(node_of(frames, "Pages of dated.pdf")->bounds.height(), 30.0f);
  EXPECT_FALSE(colours_in("Pages of dated.pdf").contains(tokens.text_muted.to_imgui()));
  frames.pending.push_back(tk::event::PointerMoved{node_of(frames, "Pages of dated.pdf")->bounds.center()});
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(colours_in("Pages of dated.pdf").contains(tokens.text_muted.to_imgui())) << "the hovered field keeps its frame";
  frames.pending.push_back(tk::event::PointerMoved{in_name_cell("dated.pdf")});
  frames.run(*app);

  EXPECT_FALSE(red_in("Pages of dated.pdf"));
  wf.files[1].range = "12";
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(red_in("Pages of dated.pdf")) << "no red outline on a page text past the last page";
  wf.files[1].range.clear();
  frames.run(*app);

  auto tooltip = [&](std::string_view text) -> const tk::AccessNode* {
    for (const auto* n : frames.nodes(tk::Role::Tooltip))
      if (n->label == text) return n;
    return nullptr;
  };
  const std::string stamp = parts::utc_stamp(*wf.files[1].modified);
  const tk::Vec2 modified{node_of(frames, "Modified")->bounds.center().x, in_name_cell("dated.pdf").y};
  frames.pending.push_back(tk::event::PointerMoved{modified});
  for (int i = 0; i < 60 && !tooltip(stamp); ++i) frames.run(*app);
  EXPECT_TRUE(tooltip(stamp)) << "no time stamp on the modified cell";
  frames.pending.push_back(tk::event::PointerMoved{in_name_cell(long_name)});
  for (int i = 0; i < 60 && !tooltip(long_name); ++i) frames.run(*app);
  EXPECT_TRUE(tooltip(long_name)) << "a name cut short does not show whole";
  frames.pending.push_back(tk::event::PointerMoved{in_name_cell("dated.pdf")});
  for (int i = 0; i < 30; ++i) frames.run(*app);
  EXPECT_FALSE(tooltip("dated.pdf")) << "a name shown whole has a tooltip";

  // An entry that can't be read shows its dash in red only while its page
  // text doesn't check out; then it lists both errors.
  app->parts().combining().stage({incoming("damaged.pdf", bytes_of("%PDF-1.7\nno body\n"))});
  ASSERT_TRUE(wf.files[3].problem);
  frames.run(*app);
  auto red_label = [&] {
    const tk::Rect field = node_of(frames, "Pages of damaged.pdf")->bounds;
    const tk::Rect label =
        tk::Rect::from_min_max({field.max.x + 1, field.min.y}, {node_of(frames, "Pages")->bounds.max.x, field.max.y});
    const auto layer = frames.ctx.layer_at(field.center());
    const std::uint32_t red = tk::Color32::rgb(215, 55, 63).to_imgui();
    if (layer)
      for (const ImDrawVert& v : frames.ctx.draw_list(*layer)->VtxBuffer)
        if (v.col == red && label.contains({v.pos.x, v.pos.y})) return true;
    return false;
  };
  ASSERT_TRUE(node_of(frames, "Pages of damaged.pdf"));
  EXPECT_FALSE(red_label()) << "the dash of a page text that checks out is red";
  wf.files[3].range = "5";
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(red_label());
  const auto range_error = std::get<std::string>(wf.files[3].checked_range());
  frames.run(*app);
  const std::string both = *wf.files[3].problem + "\n" + range_error;
  frames.pending.push_back(
      tk::event::PointerMoved{{node_of(frames, "Warnings")->bounds.center().x, in_name_cell("damaged.pdf").y}});
  for (int i = 0; i < 60 && !tooltip(both); ++i) frames.run(*app);
  EXPECT_TRUE(tooltip(both)) << "the warnings cell does not list the problem and the range error";
  app->shutdown();
}

TEST(CombineApp, ResetColumnsFromAHeadingMenuPutsBackTheOrderAndTheAutomaticWidths) {
  app_test::TempDir dir;
  {
    // A moved and resized layout, kept over a restart.
    auto first = app_test::started(dir);
    first->prefs.combine_grid = false;
    first->prefs.combine_columns.order = {"size", "name", "pages", "modified", "warnings"};
    first->prefs.combine_columns.widths = std::array<float, 5>{300, 200, 100, 100, 200};
    first->shutdown();
  }
  auto app = app_test::started(dir);
  ASSERT_TRUE(app->prefs.combine_columns.widths);
  EXPECT_EQ(*app->prefs.combine_columns.widths, (std::array<float, 5>{300, 200, 100, 100, 200}));
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("one.pdf", pdf_of(1))});
  app->parts().combining().workflow.apply(cu::action::Sort{cu::SortKey::Pages});
  const auto sort = app->parts().combining().workflow.tab.sort;
  const auto steps = app->parts().combining().workflow.tab.undo.size();
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "Size") && node_of(frames, "File name"));
  EXPECT_FLOAT_EQ(node_of(frames, "Size")->bounds.width(), 100);
  EXPECT_LT(node_of(frames, "Size")->bounds.min.x, node_of(frames, "File name")->bounds.min.x);

  // A secondary click on a row, or the primary one on a heading, opens no menu.
  secondary_click(frames, *app, node_of(frames, "three.pdf")->bounds.center());
  frames.run(*app);
  EXPECT_FALSE(node_of(frames, "Reset columns"));
  // On a heading it offers "Reset columns".
  secondary_click(frames, *app, node_of(frames, "Size")->bounds.center());
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "Reset columns"));
  EXPECT_EQ(app->prefs.combine_columns.order[0], "size") << "the menu alone changed the columns";
  click(frames, *app, node_of(frames, "Reset columns")->bounds.center());
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(node_of(frames, "Reset columns"));
  EXPECT_EQ(app->prefs.combine_columns, quarn_desktop::prefs::CombineColumns{});
  // The next frame draws the default order at the automatic widths; the
  // sort and the history are the staged list's, untouched.
  const auto* name = node_of(frames, "File name");
  const auto* size = node_of(frames, "Size");
  ASSERT_TRUE(name && size);
  EXPECT_LT(name->bounds.min.x, size->bounds.min.x);
  EXPECT_FLOAT_EQ(size->bounds.width(), 84);
  EXPECT_GT(name->bounds.width(), 140);
  EXPECT_EQ(app->parts().combining().workflow.tab.sort, sort);
  EXPECT_EQ(app->parts().combining().workflow.tab.undo.size(), steps);
  EXPECT_NE(app->persist().find(
                R"("combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null})"),
            std::string::npos);
  app->shutdown();
}

// The sorted column's heading keeps its title and ends in a 12-point
// chevron pointing the way it is sorted, right of the title; the heading
// says the direction to assistive tools.
TEST(CombineApp, TheSortedHeadingEndsInAChevronOfItsDirection) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app->prefs.combine_grid = false;
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("b.pdf", pdf_of(1)), incoming("a.pdf", pdf_of(2))});
  const auto& set = weft_ui::icons::program_set();
  const tk::TextureId up = frames.ctx.svg_texture(set.source("chevron-up"), 12);
  const tk::TextureId down = frames.ctx.svg_texture(set.source("chevron-down"), 12);
  // The textures drawn inside `area`, judged by the vertices they use.
  auto drawn_in = [&](tk::Rect area) {
    std::set<tk::TextureId> out;
    const ImDrawData* data = frames.last.draw_data;
    if (!data) return out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        for (unsigned e = 0; e < cmd.ElemCount; ++e) {
          const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + e] + cmd.VtxOffset];
          if (area.contains({v.pos.x, v.pos.y})) {
            out.insert(reinterpret_cast<tk::TextureId>(cmd.TextureId));
            break;
          }
        }
    }
    return out;
  };
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    app->parts().combining().workflow.apply(cu::action::Sort{cu::SortKey::Name});
    ASSERT_EQ(app->parts().combining().workflow.tab.sort, std::make_pair(cu::SortKey::Name, ascending));
    frames.run(*app);
    frames.run(*app);
    const auto* heading = node_of(frames, ascending ? "File name, sorted ascending" : "File name, sorted descending");
    ASSERT_TRUE(heading);
    const auto* pages = node_of(frames, "Pages");
    ASSERT_TRUE(pages) << "an unsorted heading is its title alone";
    const auto in_heading = drawn_in(heading->bounds);
    EXPECT_EQ(in_heading.count(ascending ? up : down), 1u);
    EXPECT_EQ(in_heading.count(ascending ? down : up), 0u);
    const auto in_pages = drawn_in(pages->bounds);
    EXPECT_EQ(in_pages.count(up) + in_pages.count(down), 0u);
  }
  app->shutdown();
}

TEST(CombineApp, SpacePreviewsAtTheFocusedCardTheCursorOrTheFirstMark) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("damaged.pdf", bytes_of("%PDF-1.7\nno body\n")),
                           incoming("three.pdf", pdf_of(3)), incoming("one.pdf", pdf_of(1))});
  ASSERT_TRUE(app->parts().combining().workflow.files[0].problem);
  auto& tab = app->parts().combining().workflow.tab;
  const std::uint64_t three = app->parts().combining().workflow.files[1].entry_id;
  const std::uint64_t one = app->parts().combining().workflow.files[2].entry_id;
  app->parts().combining().workflow.apply(cu::action::Expand{three, true});
  tab.selection.clear();
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "Page 3 \u00B7 three.pdf"));
  auto space = [&] {
    frames.key(tk::Key::Space, {});
    frames.run(*app);
    frames.run(*app);
    auto shown = app->parts().combining().preview();
    std::optional<std::pair<std::string, std::size_t>> out;
    if (shown) out = std::pair{shown->name, shown->page};
    tab.preview.reset();
    frames.run(*app);
    return out;
  };
  using Shown = std::optional<std::pair<std::string, std::size_t>>;
  // Nothing chosen: nothing to preview.
  EXPECT_EQ(space(), Shown{});
  EXPECT_FALSE(quarn_desktop::workflows::combine_grid::focus_report(app->parts().combining().workflow));
  // Marks with no card focused: the earliest mark.
  app->parts().combining().workflow.apply(cu::action::SelectPage{.entry_id = three, .slot = 2});
  app->parts().combining().workflow.apply(cu::action::SelectPage{.ctrl = true, .command = true, .entry_id = three, .slot = 1});
  EXPECT_EQ(space(), (Shown{{"three.pdf", 1}}));
  // A marked card with the keyboard: that card.
  frames.pending.push_back(tk::event::Access{node_of(frames, "Page 3 \u00B7 three.pdf")->id, tk::AccessAction::Focus});
  frames.run(*app);
  frames.run(*app);
  ASSERT_NE(tab.focused_card_id, 0u);
  EXPECT_EQ(tab.focused_card, (std::optional<std::pair<std::uint64_t, std::size_t>>{{three, 2}}));
  const auto report = quarn_desktop::workflows::combine_grid::focus_report(app->parts().combining().workflow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->name, "three.pdf");
  EXPECT_EQ(report->position, 1u);
  EXPECT_EQ(report->page_position, 2u);
  EXPECT_EQ(space(), (Shown{{"three.pdf", 2}}));
  // A selected file wins over the marks, at its first page when the
  // focused card shows another file.
  tab.marked.clear();
  app->parts().combining().workflow.apply(cu::action::Select{.position = 2});
  EXPECT_EQ(space(), (Shown{{"one.pdf", 0}}));
  EXPECT_EQ(tab.cursor, one);
  // A file that can't be read opens no preview.
  app->parts().combining().workflow.apply(cu::action::Select{.position = 0});
  EXPECT_EQ(space(), Shown{});
  // With the keyboard on another widget Space is that widget's.
  app->parts().combining().workflow.apply(cu::action::Select{.position = 2});
  frames.pending.push_back(tk::event::Access{node_of(frames, "List view")->id, tk::AccessAction::Focus});
  frames.run(*app);
  EXPECT_EQ(space(), Shown{});
  EXPECT_FALSE(app->prefs.combine_grid) << "Space did not reach the focused button";
  app->shutdown();
}

TEST(CombineApp, APageCardPreviewCountsThePagesTheFileTakes) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("six.pdf", pdf_of(6))});
  auto& file = app->parts().combining().workflow.files[0];
  file.range = "2, 5-6";
  app->parts().combining().workflow.apply(cu::action::Expand{file.entry_id, true});
  frames.run(*app);
  // The card of page index 4 is the second of the three pages taken.
  ASSERT_TRUE(node_of(frames, "Page 5 \u00B7 six.pdf"));
  app->parts().combining().workflow.apply(cu::action::PreviewPage{file.entry_id, 1});
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(node_of(frames, "Page 2 of 3"));
  ASSERT_TRUE(app->parts().combining().preview());
  EXPECT_EQ(app->parts().combining().preview()->page, 4u);
  app->shutdown();
}

namespace {

// The render threads alive in this process, by their kernel names.
std::size_t render_threads() {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    n += name.starts_with("quarn-render");
  }
  return n;
}

// A binary PPM's RGB bytes and size; none when it is not one.
struct Ppm {
  std::size_t width = 0, height = 0;
  std::string rgb;
};
std::optional<Ppm> read_ppm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  Ppm out;
  int depth = 0;
  if (!(in >> magic >> out.width >> out.height >> depth) || magic != "P6" || depth != 255) return std::nullopt;
  in.get();
  out.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (out.rgb.size() != out.width * out.height * 3) return std::nullopt;
  return out;
}

}  // namespace

TEST(CombineApp, GeoTopoCardsMatchMutoolAndRenderOnThreeThreadsAtMost) {
  namespace cg = quarn_desktop::workflows::combine_grid;
  std::optional<fs::path> geo;
  for (const char* name : {"009-pdflatex-geotopo/GeoTopo.pdf", "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"})
    for (const auto& f : quarn_testkit::corpus_files())
      if (!geo && f.name == name) geo = f.path;
  if (!geo) GTEST_SKIP() << "corpus file 009 is not present";
  if (quarn_testkit::command_run("mutool -v >/dev/null 2>&1").status < 0) GTEST_SKIP() << "mutool is not installed";
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = true;
  using quarn_desktop::files::FilePurpose;
  app->parts().file_work().use_paths(FilePurpose::of(FilePurpose::Kind::Combine), {*geo});
  ASSERT_EQ(app->parts().combining().workflow.files.size(), 1u);
  ASSERT_EQ(app->parts().combining().workflow.files[0].page_count, 117u);
  app->parts().combining().workflow.apply(cu::action::Expand{app->parts().combining().workflow.files[0].entry_id, true});
  const std::uint64_t source = app->parts().combining().workflow.files[0].source_id;
  constexpr std::size_t kPages = 6;
  auto ready = [&] {
    for (std::size_t p = 0; p < kPages; ++p)
      if (app->parts().combining().thumbs.state(cg::Key{source, p}).kind != cg::ThumbState::Kind::Ready) return false;
    return true;
  };
  std::size_t most = 0;
  for (int i = 0; i < 3000 && !ready(); ++i) {
    frames.run(*app);
    most = std::max(most, render_threads());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ready()) << app->parts().combining().thumbs.state(cg::Key{source, 0}).debug_text();
  EXPECT_GE(most, 1u);
  EXPECT_LE(most, cg::kThreadBudget);

  // Each card's picture against mutool's of the same size: mean difference
  // of the colour channels within 1 %.
  std::map<std::size_t, const weft_ui::tk::ColorImage*> pictures;
  for (weft_ui::tk::TextureId id = 1; id < 4096; ++id)
    if (auto label = frames.ctx.texture_label(id))
      for (std::size_t p = 0; p < kPages; ++p)
        if (*label == "combine-thumb-" + std::to_string(source) + "-" + std::to_string(p))
          pictures[p] = frames.ctx.texture_pixels(id);
  for (std::size_t p = 0; p < kPages; ++p) {
    const auto state = app->parts().combining().thumbs.state(cg::Key{source, p});
    ASSERT_TRUE(pictures[p]) << p;
    const auto& ours = *pictures[p];
    ASSERT_EQ(ours.width, state.width);
    ASSERT_EQ(ours.height, state.height);
    const auto theirs = read_ppm(quarn_testkit::command_output(
        "mutool draw -q -F ppm -o - -f -w " + std::to_string(state.width) + " -h " + std::to_string(state.height) +
        " '" + geo->string() + "' " + std::to_string(p + 1) + " 2>/dev/null"));
    ASSERT_TRUE(theirs) << p;
    ASSERT_EQ(theirs->width, ours.width);
    ASSERT_EQ(theirs->height, ours.height);
    double sum = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
      const auto c = ours.pixels[i];
      sum += std::abs(int(c.r) - int(static_cast<unsigned char>(theirs->rgb[3 * i]))) +
             std::abs(int(c.g) - int(static_cast<unsigned char>(theirs->rgb[3 * i + 1]))) +
             std::abs(int(c.b) - int(static_cast<unsigned char>(theirs->rgb[3 * i + 2])));
    }
    const double mean = sum / (3.0 * 255.0 * static_cast<double>(ours.pixels.size()));
    EXPECT_LT(mean, 0.01) << "page " << p + 1 << " " << ours.width << "x" << ours.height;
  }
  // Closing the tab lets the pictures and the pools go.
  app->parts().combining().close_tab();
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().thumbs.jobs(), 0u);
  EXPECT_EQ(app->parts().combining().thumbs.texture_bytes(), 0u);
  for (int i = 0; i < 500 && app->parts().combining().thumbs.threads_in_use() > 0; ++i) {
    frames.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(app->parts().combining().thumbs.threads_in_use(), 0u);
  app->shutdown();
}

namespace {

// A renderer that takes no texture wider or taller than 100 pixels.
class SmallTextures final : public weft_ui::tk::TextureManager {
 public:
  weft_ui::tk::TextureId upload(const weft_ui::tk::ColorImage&) override { return next_++; }
  void update(weft_ui::tk::TextureId, const weft_ui::tk::ColorImage&) override {}
  void free(weft_ui::tk::TextureId) override {}
  std::uint32_t max_side() override { return 100; }

 private:
  weft_ui::tk::TextureId next_ = 1;
};

}  // namespace

TEST(CombineApp, APictureLargerThanTheRendererTakesSaysSoOnItsCard) {
  namespace cg = quarn_desktop::workflows::combine_grid;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.ctx.set_texture_manager(std::make_shared<SmallTextures>());
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = true;
  app->parts().combining().stage({incoming("letter.pdf", pdf_of(1))});
  for (int i = 0; i < 1000 && app->parts().combining().thumbnails()[0].kind != cg::ThumbState::Kind::Failed; ++i) {
    frames.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A Letter page at the card's 132 by 172 points comes back 132 by 171.
  ASSERT_EQ(app->parts().combining().thumbnails()[0].kind, cg::ThumbState::Kind::Failed)
      << app->parts().combining().thumbnails()[0].debug_text();
  frames.run(*app);
  const auto* card = node_of(frames, "letter.pdf");
  ASSERT_TRUE(card);
  EXPECT_NE(card->description.value_or("").find("Preview unavailable: the thumbnail came back 132\u00D7171 pixels"),
            std::string::npos)
      << card->description.value_or("");
  app->shutdown();
}

namespace {

// A primary click with the modifiers held, as the keyboard reports them.
void click_holding(app_test::Frames& frames, quarn_desktop::QuarnApp& app, weft_ui::tk::Vec2 at,
                   weft_ui::tk::Modifiers mods) {
  namespace tk = weft_ui::tk;
  if (mods.shift) frames.pending.push_back(tk::event::Key{tk::Key::ShiftLeft, true, false, mods});
  if (mods.ctrl) frames.pending.push_back(tk::event::Key{tk::Key::ControlLeft, true, false, mods});
  click(frames, app, at);
  if (mods.shift) frames.pending.push_back(tk::event::Key{tk::Key::ShiftLeft, false, false, {}});
  if (mods.ctrl) frames.pending.push_back(tk::event::Key{tk::Key::ControlLeft, false, false, {}});
  frames.run(app);
}

}  // namespace

// Pieces of one file that a removal brings together become one entry again,
// in the removal's own undo step.
TEST(CombineApp, PiecesOfAFileBroughtTogetherByARemovalJoinAgain) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("four.pdf", pdf_of(4))});
  auto& wf = app->parts().combining().workflow;
  const std::uint64_t three = wf.files[0].entry_id;
  const std::uint64_t four = wf.files[1].entry_id;
  wf.apply(cu::action::ExpandAll{true});
  // Page 1 of three.pdf goes behind four.pdf: three.pdf stands in two pieces.
  wf.apply(cu::action::MovePages{wf.tab.revision, 7, three, 0});
  ASSERT_EQ(wf.files.size(), 3u);
  ASSERT_EQ(wf.files[1].entry_id, four);
  const std::size_t steps = wf.tab.undo.size();
  wf.tab.selection = {four};
  frames.run(*app);
  frames.key(tk::Key::Delete, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(wf.files.size(), 1u);
  EXPECT_EQ(wf.files[0].entry_id, three);
  EXPECT_EQ(std::get<std::vector<std::size_t>>(wf.files[0].pages_taken()), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_EQ(wf.tab.undo.size(), steps + 1);
  ASSERT_TRUE(app->execute("edit.undo"));
  frames.run(*app);
  EXPECT_EQ(wf.files.size(), 3u);
  app->shutdown();
}

TEST(CombineApp, ClickedPageCardsTakeTheKeyboardShiftClickMarksARunAndDeleteRemovesIt) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("four.pdf", pdf_of(4))});
  auto& tab = app->parts().combining().workflow.tab;
  const std::uint64_t three = app->parts().combining().workflow.files[0].entry_id;
  const std::uint64_t four = app->parts().combining().workflow.files[1].entry_id;
  app->parts().combining().workflow.apply(cu::action::ExpandAll{true});
  tab.selection.clear();
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "Page 4 \u00B7 four.pdf"));
  auto card = [&](std::string_view label) {
    const auto* n = node_of(frames, label);
    return n ? tk::Vec2{n->bounds.center().x, n->bounds.max.y - 12} : tk::Vec2{-1, -1};
  };
  using Key = std::pair<std::uint64_t, std::size_t>;
  // A click marks the card and gives it the keyboard; the report follows.
  click(frames, *app, card("Page 2 \u00B7 three.pdf"));
  frames.run(*app);
  EXPECT_EQ(tab.marked, (std::set<Key>{{three, 1}}));
  EXPECT_EQ(tab.focused_card, (std::optional<Key>{{three, 1}}));
  EXPECT_TRUE(node_of(frames, "Page 2 \u00B7 three.pdf")->focused);
  auto report = quarn_desktop::workflows::combine_grid::focus_report(app->parts().combining().workflow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->name, "three.pdf");
  EXPECT_EQ(report->page_position, 1u);
  // Shift+click on another file's card marks every card between, and the
  // keyboard goes with the click; the remove button says how many.
  click_holding(frames, *app, card("Page 2 \u00B7 four.pdf"), {.shift = true});
  EXPECT_EQ(tab.marked, (std::set<Key>{{three, 1}, {three, 2}, {four, 0}, {four, 1}}));
  EXPECT_EQ(tab.page_anchor, (std::optional<Key>{{three, 1}}));
  EXPECT_EQ(tab.focused_card, (std::optional<Key>{{four, 1}}));
  ASSERT_TRUE(node_of(frames, "Remove 4 pages")) << "the remove button does not count the marks";
  // Delete takes those pages out of both files as one step.
  const std::size_t steps = tab.undo.size();
  frames.key(tk::Key::Delete, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(app->parts().combining().workflow.files.size(), 2u);
  EXPECT_EQ(app->parts().combining().workflow.files[0].range, "1");
  EXPECT_EQ(app->parts().combining().workflow.files[1].range, "3-4");
  EXPECT_EQ(tab.undo.size(), steps + 1);
  EXPECT_TRUE(tab.marked.empty());
  EXPECT_FALSE(tab.page_anchor);
  EXPECT_TRUE(node_of(frames, "Remove"));
  // Undo (the shared command, the tab in front) brings them back.
  ASSERT_TRUE(app->execute("edit.undo"));
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().workflow.files[0].range, "");
  EXPECT_EQ(app->parts().combining().workflow.files[1].range, "");
  // Alt+Up with only a page marked moves that page one place, and the mark
  // goes with it; no file is selected and the cursor stays put.
  click(frames, *app, card("Page 2 \u00B7 three.pdf"));
  frames.run(*app);
  ASSERT_EQ(tab.marked, (std::set<Key>{{three, 1}}));
  const std::size_t before_nudge = tab.undo.size();
  frames.key(tk::Key::ArrowUp, tk::Modifiers{.alt = true});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(app->parts().combining().workflow.files.size(), 2u);
  EXPECT_EQ(app->parts().combining().workflow.files[0].range, "2-1, 3");
  EXPECT_EQ(tab.undo.size(), before_nudge + 1);
  EXPECT_EQ(tab.marked, (std::set<Key>{{three, 0}}));
  EXPECT_TRUE(tab.selection.empty());
  ASSERT_TRUE(app->execute("edit.undo"));
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->parts().combining().workflow.files[0].range, "");
  // A mark past the pages a changed range text takes goes with its card.
  click(frames, *app, card("Page 3 \u00B7 three.pdf"));
  frames.run(*app);
  ASSERT_EQ(tab.marked, (std::set<Key>{{three, 2}}));
  app->parts().combining().workflow.files[0].range = "1-2";
  frames.run(*app);
  EXPECT_TRUE(tab.marked.empty());
  EXPECT_TRUE(node_of(frames, "Remove"));
  // Collapsing a file leaves its marks to the screen, which lets go of
  // them with its page cards before the next frame is drawn; the marks of
  // the file still expanded stay, and the remove button counts them alone.
  app->parts().combining().workflow.files[0].range = "";
  frames.run(*app);
  click(frames, *app, card("Page 2 \u00B7 three.pdf"));
  click_holding(frames, *app, card("Page 1 \u00B7 four.pdf"), {.shift = true});
  ASSERT_EQ(tab.marked, (std::set<Key>{{three, 1}, {three, 2}, {four, 0}}));
  ASSERT_TRUE(node_of(frames, "Remove 3 pages"));
  app->parts().combining().workflow.apply(cu::action::Expand{three, false});
  EXPECT_EQ(tab.marked, (std::set<Key>{{three, 1}, {three, 2}, {four, 0}}));
  frames.run(*app);
  EXPECT_EQ(tab.marked, (std::set<Key>{{four, 0}}));
  EXPECT_TRUE(node_of(frames, "Remove page"));
  app->parts().combining().workflow.apply(cu::action::Expand{three, true});
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(tab.marked, (std::set<Key>{{four, 0}}));
  // A range that takes no page leaves nothing to expand.
  app->parts().combining().workflow.files[0].range = "9";
  frames.run(*app);
  EXPECT_FALSE(tab.expanded.contains(three));
  app->parts().combining().workflow.files[0].range = "";
  app->parts().combining().workflow.apply(cu::action::Expand{three, true});
  frames.run(*app);
  ASSERT_TRUE(tab.expanded.contains(three));
  // Backspace does the same; every page of a file marked takes the file.
  click(frames, *app, card("Page 1 \u00B7 four.pdf"));
  click_holding(frames, *app, card("Page 4 \u00B7 four.pdf"), {.shift = true});
  ASSERT_EQ(tab.marked.size(), 4u);
  frames.key(tk::Key::Backspace, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(app->parts().combining().workflow.files.size(), 1u);
  EXPECT_EQ(app->parts().combining().workflow.files[0].name, "three.pdf");
  // A file card takes the keyboard on a click too.
  app->parts().combining().workflow.apply(cu::action::ExpandAll{false});
  frames.run(*app);
  frames.run(*app);
  click(frames, *app, card("three.pdf"));
  frames.run(*app);
  EXPECT_EQ(tab.focused_card, (std::optional<Key>{{three, 0}}));
  EXPECT_EQ(app->parts().combining().selection(), (std::vector<std::size_t>{0}));
  ASSERT_TRUE(node_of(frames, "Remove three.pdf"));
  app->shutdown();
}

TEST(CombineApp, HeadingsSayHowToWorkThemPointAndGrabAndADraggedHeadingShowsItsTitleAtThePointer) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = false;
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("one.pdf", pdf_of(1))});
  frames.run(*app);
  frames.run(*app);
  const std::string how = "Click to sort, drag to move the column. Drag its edge to resize it.";
  auto tooltip = [&]() -> const tk::AccessNode* {
    for (const auto* n : frames.nodes(tk::Role::Tooltip))
      if (n->label == how) return n;
    return nullptr;
  };
  auto label = [&](std::string_view title) -> const tk::AccessNode* {
    for (const auto* n : frames.nodes(tk::Role::Label))
      if (n->label == title) return n;
    return nullptr;
  };
  ASSERT_TRUE(node_of(frames, "Pages") && node_of(frames, "Size"));
  const tk::Rect pages = node_of(frames, "Pages")->bounds;
  // Resting on a heading shows how to work it, under the heading.
  frames.pending.push_back(tk::event::PointerMoved{pages.center()});
  for (int i = 0; i < 60 && !tooltip(); ++i) frames.run(*app);
  ASSERT_TRUE(tooltip()) << "no tooltip on the heading";
  EXPECT_GE(tooltip()->bounds.min.y, pages.max.y);
  EXPECT_EQ(frames.last.cursor, tk::CursorIcon::PointingHand);
  // On the edge between two headings the resize arrows win.
  frames.pending.push_back(tk::event::PointerMoved{{pages.max.x, pages.center().y}});
  frames.run(*app);
  EXPECT_EQ(frames.last.cursor, tk::CursorIcon::ResizeHorizontal);
  // Off the headings it goes, and so does the hand.
  frames.pending.push_back(tk::event::PointerMoved{{pages.center().x, pages.max.y + 200}});
  frames.run(*app);
  EXPECT_FALSE(tooltip());
  EXPECT_NE(frames.last.cursor, tk::CursorIcon::PointingHand);

  // While dragged, the heading's title rides 10 right of and 8 below the
  // pointer, over everything, and no tooltip shows.
  frames.pending.push_back(tk::event::PointerMoved{pages.center()});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{pages.center(), tk::PointerButton::Primary, true, {}});
  frames.run(*app);
  tk::Vec2 at = pages.center();
  for (int i = 0; i < 4; ++i) {
    at = at + tk::Vec2{-12, 3};
    frames.pending.push_back(tk::event::PointerMoved{at});
    frames.run(*app);
  }
  const tk::AccessNode* chip = label("Pages");
  ASSERT_TRUE(chip) << "no label follows the dragged heading";
  EXPECT_FLOAT_EQ(chip->bounds.min.x, at.x + 10);
  EXPECT_FLOAT_EQ(chip->bounds.min.y, at.y + 8);
  EXPECT_GT(chip->bounds.width(), 16);
  EXPECT_EQ(frames.last.cursor, tk::CursorIcon::Grabbing);
  // Over another heading the hand still grabs: it is the dragged one's.
  const tk::Rect size = node_of(frames, "Size")->bounds;
  frames.pending.push_back(tk::event::PointerMoved{size.center()});
  frames.run(*app);
  EXPECT_EQ(frames.last.cursor, tk::CursorIcon::Grabbing);
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.run(*app);
  for (int i = 0; i < 30; ++i) frames.run(*app);
  EXPECT_FALSE(tooltip());
  // Let go on its own heading: the drag ends, nothing moves.
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(label("Pages"));
  EXPECT_NE(frames.last.cursor, tk::CursorIcon::Grabbing);
  EXPECT_EQ(app->prefs.combine_columns, quarn_desktop::prefs::CombineColumns{});
  app->shutdown();
}


// The add button's main part opens the picker at once; its arrow offers the
// folder scans; the open-documents pill lists the labelled tabs. Each menu
// closes once an entry is chosen.
TEST(CombineApp, TheAddButtonPicksAtOnceAndItsMenusOfferFoldersAndOpenDocuments) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
  app->pickers.dialogs = dialogs;
  app_test::Frames frames;
  frames.run(*app);
  for (const char* name : {"one.pdf", "two.pdf"}) ASSERT_TRUE(app->open_created(name, pdf_of(1), ""));
  ASSERT_TRUE(app->execute("page.combine"));
  frames.run(*app);
  frames.run(*app);
  auto press = [&](std::string_view label, tk::Role role) {
    const tk::AccessNode* n = node_of(frames, label, role);
    if (!n) return false;
    click(frames, *app, n->bounds.center());
    return true;
  };
  auto staged_until = [&](std::vector<std::string> wanted) {
    return app_test::frames_until(frames, *app, [&] { return names(app->parts().combining().workflow) == wanted; });
  };

  fs::create_directories(dir.path() / "in");
  fs::create_directories(dir.path() / "more" / "deeper");
  write_file(dir.path() / "in" / "a.pdf", pdf_of(1));
  write_file(dir.path() / "more" / "deeper" / "b.pdf", pdf_of(1));
  write_file(dir.path() / "c.pdf", pdf_of(2));
  // Nothing staged: the work area says how files come in, and its folder
  // button scans a folder.
  EXPECT_TRUE(node_of(frames, "Add the files to combine", tk::Role::Label));
  dialogs->answers.push_back({dir.path() / "in"});
  ASSERT_TRUE(press("Add folder\u2026", tk::Role::Button));
  ASSERT_TRUE(staged_until({"a.pdf"}));
  EXPECT_EQ(dialogs->asked.at(0).kind, quarn_desktop::platform::pickers::Ask::Kind::Folder);
  EXPECT_FALSE(node_of(frames, "Add the files to combine", tk::Role::Label));

  ASSERT_TRUE(press("More ways to add files", tk::Role::Button));
  for (const char* entry : {"Add files\u2026", "Add folder\u2026", "Add folder and subfolders\u2026"})
    EXPECT_TRUE(node_of(frames, entry, tk::Role::MenuItem)) << entry;
  dialogs->answers.push_back({dir.path() / "more"});
  ASSERT_TRUE(press("Add folder and subfolders\u2026", tk::Role::MenuItem));
  ASSERT_TRUE(staged_until({"a.pdf", "b.pdf"}));
  EXPECT_FALSE(node_of(frames, "Add folder\u2026", tk::Role::MenuItem));

  dialogs->answers.push_back({dir.path() / "c.pdf"});
  ASSERT_TRUE(press("Add files\u2026", tk::Role::Button));
  ASSERT_TRUE(staged_until({"a.pdf", "b.pdf", "c.pdf"}));

  // With two tabs open the menu starts with both; one entry stages its own
  // tab only, and a tab already staged is not staged again.
  ASSERT_TRUE(press("Add open documents", tk::Role::Button));
  for (const char* entry : {"All open documents", "one.pdf", "two.pdf"})
    EXPECT_TRUE(node_of(frames, entry, tk::Role::MenuItem)) << entry;
  ASSERT_TRUE(press("two.pdf", tk::Role::MenuItem));
  ASSERT_TRUE(staged_until({"a.pdf", "b.pdf", "c.pdf", "two.pdf"}));
  EXPECT_FALSE(node_of(frames, "All open documents", tk::Role::MenuItem));
  ASSERT_TRUE(press("Add open documents", tk::Role::Button));
  ASSERT_TRUE(press("All open documents", tk::Role::MenuItem));
  ASSERT_TRUE(staged_until({"a.pdf", "b.pdf", "c.pdf", "two.pdf", "one.pdf"}));

  // Moving follows where the selection stands, and the count shows once
  // more than one file is chosen.
  struct Case {
    std::vector<std::size_t> chosen;
    bool up, down;
    std::string count;
  };
  for (const Case& c : std::vector<Case>{{{0}, false, true, ""},
                                         {{0, 1}, false, true, "2 selected"},
                                         {{1, 3}, true, true, "2 selected"},
                                         {{3, 4}, true, false, "2 selected"},
                                         {{0, 1, 2, 3, 4}, false, false, "5 selected"}}) {
    app->parts().combining().workflow.tab.selection.clear();
    for (std::size_t i : c.chosen)
      app->parts().combining().workflow.tab.selection.insert(app->parts().combining().workflow.files[i].entry_id);
    frames.run(*app);
    const tk::AccessNode* up = node_of(frames, "Move up", tk::Role::Button);
    const tk::AccessNode* down = node_of(frames, "Move down", tk::Role::Button);
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->enabled, c.up) << c.chosen.size() << " from " << c.chosen.front();
    EXPECT_EQ(down->enabled, c.down) << c.chosen.size() << " from " << c.chosen.front();
    const bool counted = std::ranges::any_of(frames.ctx.access().nodes(), [](const tk::AccessNode& n) {
      return n.role == tk::Role::Label && n.label.ends_with(" selected") && n.bounds.is_positive();
    });
    EXPECT_EQ(counted, !c.count.empty()) << c.chosen.size();
    if (!c.count.empty()) { EXPECT_TRUE(node_of(frames, c.count, tk::Role::Label)) << c.count; }
  }
  app->shutdown();
}

// The toolbar wraps at its group breaks: a group with too little room left
// on the row starts the next row at the left edge with no divider, one that
// fits keeps the row and is set off by the divider (4 points, a 1-point line,
// 6 points after the gap of 6); the page-size controls need 232 points.
TEST(CombineApp, TheToolbarWrapsItsGroupsOntoNewRowsInANarrowWindow) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->parts().combining().stage({incoming("three.pdf", pdf_of(3)), incoming("one.pdf", pdf_of(1))});
  frames.run(*app);
  frames.run(*app);
  const std::vector<std::string> order{"Add files\u2026", "Add open documents", "Move up", "Unlock\u2026", "Undo",
                                       "Redo", "Grid view", "List view", "Expand all", "Collapse all",
                                       "Smaller pages", "Larger pages"};
  auto bounds = [&] {
    std::map<std::string, tk::Rect> out;
    for (const auto& label : order) {
      const tk::AccessNode* n = node_of(frames, label);
      EXPECT_TRUE(n) << label;
      out[label] = n ? n->bounds : tk::Rect{};
    }
    return out;
  };
  auto wide = bounds();
  const float left = wide["Add files\u2026"].min.x;
  const float top = wide["Add files\u2026"].min.y;
  // The add group: the add button and the open-documents pill.
  const float add_group = wide["Add open documents"].max.x - left;
  // Everything on one row, the size controls at its right end.
  for (const auto& label : order) EXPECT_FLOAT_EQ(wide[label].min.y, top) << label;
  for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
           {"Add open documents", "Move up"}, {"Unlock\u2026", "Undo"}, {"Redo", "Grid view"},
           {"List view", "Expand all"}})
    EXPECT_FLOAT_EQ(wide[after].min.x - wide[before].max.x, 17) << after;
  EXPECT_GT(wide["Smaller pages"].min.x - wide["Collapse all"].max.x, 100);
  const float right_margin = frames.screen.x - wide["Larger pages"].max.x;

  struct Case {
    float toolbar;  // width from the first control to the right edge
    std::map<std::string, int> rows;
    std::vector<std::string> starting_rows;  // controls at the left edge
  };
  for (const Case& c : std::vector<Case>{
           // 146 points left after the add group: the move group wraps;
           // the rest of the buttons fit on the next row, the size
           // controls do not.
           {add_group + 6 + 146,
            {{"Add open documents", 0}, {"Move up", 1}, {"Undo", 1}, {"Grid view", 1}, {"Expand all", 1},
             {"Smaller pages", 2}, {"Larger pages", 2}},
            {"Move up"}},
           // 156 left: the move group stays, leaving 1 point; the undo
           // group wraps, and the size controls find 209 points beside
           // Collapse all and wrap too.
           {add_group + 6 + 156,
            {{"Add open documents", 0}, {"Move up", 0}, {"Undo", 1}, {"Grid view", 1}, {"Expand all", 1},
             {"Smaller pages", 2}, {"Larger pages", 2}},
            {"Undo"}},
           // 80 points left after the move group: the undo group stays on
           // the first row, the view group wraps and the size controls
           // fit beside Collapse all.
           {add_group + 6 + 11 + 138 + 6 + 80,
            {{"Add open documents", 0}, {"Move up", 0}, {"Undo", 0}, {"Grid view", 1}, {"Expand all", 1},
             {"Larger pages", 1}},
            {"Grid view"}},
       }) {
    frames.screen.x = left + c.toolbar + right_margin;
    frames.run(*app);
    frames.run(*app);
    auto narrow = bounds();
    EXPECT_FLOAT_EQ(narrow["Add files\u2026"].min.x, left) << c.toolbar;
    const float pitch = narrow[c.starting_rows.front()].min.y - top;
    EXPECT_GE(pitch, 30) << c.toolbar;
    for (const auto& [label, row] : c.rows)
      EXPECT_FLOAT_EQ(narrow[label].min.y, top + static_cast<float>(row) * pitch) << c.toolbar << " " << label;
    for (const auto& label : c.starting_rows) EXPECT_FLOAT_EQ(narrow[label].min.x, left) << c.toolbar << label;
    // Groups that stayed on their row keep the divider's room.
    for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
             {"Add open documents", "Move up"}, {"Unlock\u2026", "Undo"}, {"Redo", "Grid view"},
             {"List view", "Expand all"}})
      if (std::fabs(narrow[after].min.y - narrow[before].min.y) < 0.5f) {
        EXPECT_FLOAT_EQ(narrow[after].min.x - narrow[before].max.x, 17) << c.toolbar << after;
      }
    // The size controls end at the row's right edge.
    EXPECT_FLOAT_EQ(narrow["Larger pages"].max.x, left + c.toolbar) << c.toolbar;
  }
  app->shutdown();
}


// The file table starts over (a new widget generation, at the automatic
// widths of the new content width) when the work area's width moves by
// more than a point, after a column is moved, after "Reset columns" and
// when the tab is opened again; a point's change, or a window resize once
// the user has sized the columns, keeps the widget as it is.
TEST(CombineApp, TheFileTableStartsOverWhenItsAutomaticWidthsOrColumnsChange) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = false;
  auto stage = [&] { app->parts().combining().stage({incoming("one.pdf", pdf_of(1)), incoming("two.pdf", pdf_of(2))}); };
  stage();
  const cu::CombineTab& tab = app->parts().combining().workflow.tab;
  ASSERT_EQ(tab.table_generation, 0u);
  frames.run(*app);
  frames.run(*app);
  auto name_width = [&] { return node_of(frames, "File name")->bounds.width(); };
  ASSERT_TRUE(node_of(frames, "File name"));
  EXPECT_EQ(tab.table_generation, 1u) << "the first frame works the widths out";
  EXPECT_GT(tab.table_width, 364);
  EXPECT_FLOAT_EQ(name_width(), cu::view::automatic_widths(tab.table_width)[0]);

  // Closed in a wide window and opened again in a narrower one, the table
  // counts its generations from the start again and takes the widths of
  // the narrower window, not what the last opening left under the same
  // generation.
  {
    const float wide = tab.table_width;
    app->close_combine_tab();
    EXPECT_EQ(tab.table_generation, 0u);
    EXPECT_EQ(tab.table_width, 0.0f);
    frames.screen.x = 1200;
    frames.run(*app);
    stage();
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(tab.table_generation, 1u);
    EXPECT_LT(tab.table_width, wide);
    EXPECT_FLOAT_EQ(name_width(), cu::view::automatic_widths(tab.table_width)[0]);
  }

  struct Case {
    float screen_width;
    bool restarts;
  };
  // Each width is compared with the one the widths were last worked out
  // for: 1201 is a point from 1200, 1202 two, 1440 far off.
  for (const Case c : {Case{1201, false}, Case{1202, true}, Case{1202.5f, false}, Case{1440, true}}) {
    SCOPED_TRACE(c.screen_width);
    const auto generation = tab.table_generation;
    const float width = tab.table_width;
    frames.screen.x = c.screen_width;
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(tab.table_generation, generation + (c.restarts ? 1 : 0));
    if (c.restarts) EXPECT_NE(tab.table_width, width);
    else EXPECT_EQ(tab.table_width, width);
    EXPECT_FLOAT_EQ(name_width(), cu::view::automatic_widths(tab.table_width)[0]);
  }

  // Sized by the user, the widths no longer follow the window.
  app->prefs.combine_columns.widths = std::array<float, 5>{300, 200, 100, 100, 200};
  {
    const auto generation = tab.table_generation;
    frames.screen.x = 1300;
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(tab.table_generation, generation);
  }

  // A moved column starts the widget over; the column keeps its width.
  {
    const auto generation = tab.table_generation;
    const tk::Rect size = node_of(frames, "Size")->bounds;
    const tk::Rect name = node_of(frames, "File name")->bounds;
    frames.pending.push_back(tk::event::PointerMoved{size.center()});
    frames.run(*app);
    frames.pending.push_back(tk::event::PointerButton{size.center(), tk::PointerButton::Primary, true, {}});
    frames.run(*app);
    const tk::Vec2 onto{name.max.x - 10, name.center().y};
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
      frames.pending.push_back(tk::event::PointerMoved{size.center() + (onto - size.center()) * f});
      frames.run(*app);
    }
    frames.pending.push_back(tk::event::PointerButton{onto, tk::PointerButton::Primary, false, {}});
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(app->prefs.combine_columns.order,
              (std::array<std::string, 5>{"name", "size", "pages", "modified", "warnings"}));
    EXPECT_EQ(tab.table_generation, generation + 1);
    EXPECT_FLOAT_EQ(node_of(frames, "Size")->bounds.width(), 100);
  }

  // "Reset columns" forgets the width worked out, so the next frame starts
  // over at the automatic widths.
  {
    const auto generation = tab.table_generation;
    secondary_click(frames, *app, node_of(frames, "Size")->bounds.center());
    frames.run(*app);
    ASSERT_TRUE(node_of(frames, "Reset columns"));
    click(frames, *app, node_of(frames, "Reset columns")->bounds.center());
    frames.run(*app);
    EXPECT_EQ(tab.table_generation, generation + 1);
    EXPECT_GT(tab.table_width, 364);
    EXPECT_FLOAT_EQ(name_width(), cu::view::automatic_widths(tab.table_width)[0]);
  }

  app->shutdown();
}

// A dragged table row stays the dragged entry's while the list is
// reordered under it (here sorted anew): the drop moves that entry. When
// the entry itself goes during the drag, the drop moves nothing: its last
// position now holds another entry, which must not move in its place.
TEST(CombineApp, ADraggedRowFollowsItsEntryAndMovesNothingOnceItIsGone) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("page.combine"));
  app->prefs.combine_grid = false;
  app->parts().combining().stage({incoming("a.pdf", pdf_of(1)), incoming("b.pdf", pdf_of(1)),
                                  incoming("c.pdf", pdf_of(1)), incoming("d.pdf", pdf_of(1))});
  auto& wf = app->parts().combining().workflow;
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(node_of(frames, "File name"));
  const float name_x = node_of(frames, "File name")->bounds.min.x + 40;
  auto in_row = [&](std::string_view name) {
    const auto* node = node_of(frames, name, tk::Role::ListBoxOption);
    EXPECT_TRUE(node) << name;
    return node ? tk::Vec2{name_x, node->bounds.center().y} : tk::Vec2{};
  };
  auto start_drag = [&](const std::string& name, std::string_view over) {
    const auto* node = node_of(frames, "Drag " + name);
    EXPECT_TRUE(node) << name;
    if (!node) return;
    const tk::Vec2 grip = node->bounds.center();
    frames.pending.push_back(tk::event::PointerMoved{grip});
    frames.run(*app);
    frames.pending.push_back(tk::event::PointerButton{grip, tk::PointerButton::Primary, true, {}});
    frames.run(*app);
    const tk::Vec2 to = in_row(over);
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
      frames.pending.push_back(tk::event::PointerMoved{grip + (to - grip) * f});
      frames.run(*app);
    }
  };
  auto release_over = [&](std::string_view name) {
    const tk::Vec2 at = in_row(name);
    frames.pending.push_back(tk::event::PointerMoved{at});
    frames.run(*app);
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frames.run(*app);
    frames.run(*app);
  };

  // Sorted by name, descending, while b.pdf is dragged: it is then third,
  // and dropped on d.pdf, now the first row, it goes in front of it.
  start_drag("b.pdf", "c.pdf");
  wf.apply(cu::action::Sort{cu::SortKey::Name});
  wf.apply(cu::action::Sort{cu::SortKey::Name});
  ASSERT_EQ(names(wf), (std::vector<std::string>{"d.pdf", "c.pdf", "b.pdf", "a.pdf"}));
  frames.run(*app);
  release_over("d.pdf");
  EXPECT_EQ(names(wf), (std::vector<std::string>{"b.pdf", "d.pdf", "c.pdf", "a.pdf"}));

  // c.pdf, selected, is dragged and Delete takes it out while the button
  // is held; a.pdf comes into its place and the selection. The drop on
  // b.pdf moves nothing, a.pdf least of all.
  wf.tab.selection = {wf.files[2].entry_id};
  start_drag("c.pdf", "a.pdf");
  frames.key(tk::Key::Delete, {});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(names(wf), (std::vector<std::string>{"b.pdf", "d.pdf", "a.pdf"}));
  const auto steps = wf.tab.undo.size();
  release_over("b.pdf");
  EXPECT_EQ(names(wf), (std::vector<std::string>{"b.pdf", "d.pdf", "a.pdf"}));
  EXPECT_EQ(wf.tab.undo.size(), steps);
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
