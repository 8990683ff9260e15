/*
 * Runs command identifiers through run_command and reads from a recording host which way each one
 * went: straight to execute, to a file picker, into the picker queue, or to a toast. The host's
 * tab and enabled fields steer the choice, so they are set before the call. One test asks
 * needs_document about availability rules directly, without a host. The last one swaps the
 * recorder for a host that overrides only toast, so the behaviour inherited from Host shows
 * through.
 */
#include <gtest/gtest.h>

#include "commands_support.hpp"

namespace quarn_desktop::commands {
namespace {

using quarn_engine::doc_state::DocId;
using testing::RecordingHost;

TEST(CommandsRun, IdentifiersOutsideTheTableAnswerWithOneToast) {
  struct Case {
    const char* id;
    const char* toast;
  };
  const Case cases[] = {
      {"sign.timestamp", "`sign.timestamp` ships in milestone M9"},
      {"js.console", "`js.console` ships in milestone M6"},
      {"no.such.command", "`no.such.command` is not available yet"},
      {"", "`` is not available yet"},
  };
  for (const Case& c : cases) {
    // A new host for each row keeps the toasts of an earlier identifier out of the comparison, and
    // the open tab rules out a missing document as the reason for the toast.
    RecordingHost host;
    host.tab = DocId{1};
    run_command(host, c.id);
    EXPECT_EQ(host.toasts, std::vector<std::string>{c.toast}) << c.id;
    EXPECT_TRUE(host.executed.empty()) << c.id;
    EXPECT_TRUE(host.shown.empty()) << c.id;
  }
}

TEST(CommandsRun, ACatalogueCommandWithoutADocumentAsksForAFileFirst) {
  RecordingHost host;
  run_command(host, "export.docx");  // "Export to Word…"
  // Showing the first picker set dialog_showing in the host, so picker_open() now answers true and
  // this request goes to queue_picker instead.
  run_command(host, "page.rotate");
  ASSERT_EQ(host.shown.size(), 1u);
  const FileRequest& r = host.shown[0];
  EXPECT_EQ(r.command, "export.docx");
  EXPECT_EQ(r.title, "Export to Word");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0], (FileFilter{"PDF", {"pdf"}}));
  EXPECT_EQ(r.filters[1].name, "Images and text (converted to PDF)");
  EXPECT_EQ(r.filters[1].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx",
                                      "pcx", "txt", "text"}));
  // The second request waits for the first dialog and says so.
  ASSERT_EQ(host.queued.size(), 1u);
  EXPECT_EQ(host.queued[0].command, "page.rotate");
  EXPECT_EQ(host.queued[0].title, "Rotate pages clockwise");
  EXPECT_EQ(host.toasts, std::vector<std::string>{
                             "Another file dialog is still open. This one will open when it closes."});
  EXPECT_TRUE(host.executed.empty());
}

TEST(CommandsRun, CommandsRunAtOnceWhenNoFileIsNeeded) {
  // The rows below count on these two facts: if either changed, they would cover other cases than
  // their notes say.
  ASSERT_NE(catalogue_item("page.rotate"), nullptr);
  ASSERT_EQ(catalogue_item("file.save"), nullptr);
  struct Case {
    const char* id;
    bool tab;
    bool enabled;
  };
  const Case cases[] = {
      {"page.rotate", true, false},  // a document is open
      {"page.rotate", false, true},  // the dispatcher can run it without one
      {"file.open", false, false},   // always available
      {"file.save", false, false},   // not a catalogue item: the dispatcher decides
  };
  for (const Case& c : cases) {
    RecordingHost host;
    if (c.tab) host.tab = DocId{3};
    host.enabled = c.enabled;
    run_command(host, c.id);
    EXPECT_EQ(host.executed, std::vector<std::string>{c.id}) << c.id;
    EXPECT_TRUE(host.shown.empty() && host.queued.empty() && host.toasts.empty()) << c.id;
  }
}

TEST(CommandsRun, OnlyThreeRulesWorkWithoutADocument) {
  namespace cmd = quarn_engine::commands;
  // The identifiers only choose which table entries to look at; needs_document is given nothing
  // but the rule in spec.enabled.
  for (const cmd::CommandSpec& spec : cmd::COMMANDS) {
    const bool free = spec.id == "file.open" || spec.id == "view.palette" || spec.id == "edit.undo" ||
                      spec.id == "edit.redo" || spec.id == "file.revert" || spec.id == "page.combine";
    if (free) {
      EXPECT_FALSE(needs_document(spec.enabled)) << spec.id;
    }
  }
  EXPECT_TRUE(needs_document(cmd::rule::EditPages{}));
  EXPECT_TRUE(needs_document(cmd::rule::HasMark{}));
  EXPECT_TRUE(needs_document(cmd::rule::Document{}));
}

TEST(CommandsRun, ANotBuiltCommandSaysSoThroughTheDefaultHost) {
  struct ToastOnly : Host {
    std::vector<std::string> toasts;
    void toast(std::string t) override { toasts.push_back(std::move(t)); }
  } host;
  run_command(host, "file.open");
  // A known command is named by its label in curly quotes, while an unknown identifier is echoed
  // in backticks.
  EXPECT_EQ(host.toasts, std::vector<std::string>{"\u201cOpen\u201d is not available yet"});
}

}  // namespace
}  // namespace quarn_desktop::commands
