/*
 * Checks the per-frame step that handles shortcuts, sets each tab's input and runs commands put
 * off until pending edits have settled. A fake host answers the step's questions from plain fields
 * and logs its calls, so a test can compare both what ran and in which order. The expected order
 * is shortcuts, queued edits, the form field's typing, then the commands, and a refusal at one
 * stage ends the sequence there.
 */
#include <gtest/gtest.h>

#include "quarn_desktop/commands/deferred.hpp"

namespace quarn_desktop::commands {
namespace {

using quarn_engine::doc_state::DocId;

// The defaults stand for a focused window with no tab open where edits and typing are accepted, so
// a test sets just the fields it is about.
struct Frame : FrameHost {
  std::vector<std::optional<DocId>> docs;  // one per tab
  std::optional<std::size_t> active;
  bool focused = true;
  bool settles = true;
  bool commits = true;  // the field's typing is taken
  std::vector<std::string> log;  // calls in order
  std::vector<TabInput> inputs;
  std::vector<DeferredCommand>* deferred = nullptr;  // deferred again while the step runs

  void shortcuts() override { log.push_back("shortcuts"); }
  bool process_pending_edits() override {
    log.push_back("edits");
    // This pushes into the same vector the step received by reference. The step must have taken
    // its batch out before this call, or the new entry would be run or dropped with the old ones.
    if (deferred) deferred->push_back({"page.delete", std::nullopt});
    return settles;
  }
  bool commit_form_typing() override {
    log.push_back("typing");
    return commits;
  }
  void execute(const std::string& c) override { log.push_back(c); }
  std::size_t tab_count() const override { return docs.size(); }
  std::optional<std::size_t> active_tab() const override { return active; }
  // The index is not range-checked, so a caller must stay below tab_count().
  std::optional<DocId> tab_document(std::size_t tab) const override { return docs[tab]; }
  bool window_focused() const override { return focused; }
  void set_tab_input(std::size_t tab, const TabInput& in) override {
    // Grows on demand, so a last tab that gets no call leaves the vector short and the comparison
    // fails.
    if (inputs.size() <= tab) inputs.resize(tab + 1);
    inputs[tab] = in;
  }
};

TEST(CommandsDeferred, OnlyTheActiveTabTakesInputWhileTheWindowDoes) {
  struct Case {
    const char* what;
    bool focused;
    Blockers blockers;
    std::optional<std::size_t> active;
    std::vector<TabInput> expected;
  };
  const TabInput off{true, true, true};
  const TabInput on{false, false, false};
  const Case cases[] = {
      {"active tab of a focused window", true, {}, 1, {off, on, off}},
      {"window in the background", false, {}, 1, {off, off, off}},
      {"palette open", true, {.palette_open = true}, 1, {off, off, off}},
      {"dialog open", true, {.dialog_open = true}, 0, {off, off, off}},
      {"home screen", true, {}, std::nullopt, {off, off, off}},
  };
  for (const Case& c : cases) {
    Frame f;
    f.docs = {DocId{1}, DocId{2}, DocId{3}};
    f.active = c.active;
    f.focused = c.focused;
    std::vector<DeferredCommand> deferred;
    // Nothing is deferred here: tab input has to be set even in a frame without waiting commands.
    shortcuts_and_deferred(deferred, c.blockers, f);
    EXPECT_EQ(f.inputs, c.expected) << c.what;
  }
}

TEST(CommandsDeferred, DeferredCommandsRunOnlyWhereTheyWereGiven) {
  Frame f;
  f.docs = {DocId{1}, DocId{2}};
  f.active = 1;  // the user switched to document 2 before the edit settled
  // Tab 1 holds document 2, so the rotate for document 1 and the open given with no document are
  // dropped, while the two commands for document 2 run in the order given.
  std::vector<DeferredCommand> deferred = {{"page.rotate", DocId{1}},
                                           {"page.reverse", DocId{2}},
                                           {"file.open", std::nullopt},
                                           {"page.crop", DocId{2}}};
  f.deferred = &deferred;
  shortcuts_and_deferred(deferred, {}, f);
  EXPECT_EQ(f.log, (std::vector<std::string>{"shortcuts", "edits", "typing", "page.reverse", "page.crop"}));
  // What was deferred during the step waits for the next frame.
  EXPECT_EQ(deferred, (std::vector<DeferredCommand>{{"page.delete", std::nullopt}}));

  // With no active tab, a command given without a document matches and runs, and the crop for
  // document 2 is dropped.
  Frame home;
  std::vector<DeferredCommand> later = {{"file.open", std::nullopt}, {"page.crop", DocId{2}}};
  shortcuts_and_deferred(later, {}, home);
  EXPECT_EQ(home.log, (std::vector<std::string>{"shortcuts", "edits", "typing", "file.open"}));
}

// The typing the commands waited for goes in first; an edit or a value the
// document refuses, or a pending close, drops them all.
TEST(CommandsDeferred, UnsettledEditsOrAPendingCloseDropTheCommands) {
  struct Case {
    const char* what;
    bool settles, commits, close_pending;
    std::vector<std::string> log;
  };
  // A refused edit stops the step before the typing is touched, whereas a waiting close still lets
  // the typing go in and holds back just the command.
  const Case cases[] = {
      {"all goes in", true, true, false, {"shortcuts", "edits", "typing", "page.rotate"}},
      {"a queued edit refused", false, true, false, {"shortcuts", "edits"}},
      {"the typed value refused", true, false, false, {"shortcuts", "edits", "typing"}},
      {"a close waiting", true, true, true, {"shortcuts", "edits", "typing"}},
  };
  for (const Case& c : cases) {
    Frame f;
    f.docs = {DocId{1}};
    f.active = 0;
    f.settles = c.settles;
    f.commits = c.commits;
    std::vector<DeferredCommand> deferred = {{"page.rotate", DocId{1}}};
    shortcuts_and_deferred(deferred, {.close_pending = c.close_pending}, f);
    EXPECT_EQ(f.log, c.log) << c.what;
    EXPECT_TRUE(deferred.empty()) << "dropped, not retried: " << c.what;
  }
  // With nothing deferred the field keeps its typing.
  Frame idle;
  idle.docs = {DocId{1}};
  idle.active = 0;
  std::vector<DeferredCommand> none;
  shortcuts_and_deferred(none, {}, idle);
  EXPECT_EQ(idle.log, (std::vector<std::string>{"shortcuts", "edits"}));
}

}  // namespace
}  // namespace quarn_desktop::commands
