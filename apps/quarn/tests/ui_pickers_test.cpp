// The file pickers as a machine without any offers them: Save As through
// the window's own path field writes a file that other tools read, and an
// open menu keeps its keys from the page behind it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "controlled.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using launch_support::Controlled;
using nlohmann::json;

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

class UiPickers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path field is the picker every machine has.
    c.home.set("QUARN_FILE_PICKER", "field");
    c.launch();
    ASSERT_TRUE(c.serving()) << c.quarn->err();
    quarn_testkit::PdfBuilder b;
    for (int i = 0; i < 3; ++i) b.add_page("0 0 1 rg 72 72 " + std::to_string(100 * (i + 1)) + " 50 re f");
    source = c.home.root() / "three.pdf";
    const auto bytes = b.build();
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void TearDown() override {
    if (c.quarn) c.quarn->kill();
  }

  Controlled c;
  fs::path source;
};

}  // namespace

TEST_F(UiPickers, SaveAsWritesTheFileTypedIntoThePathField) {
  const json state = c.open_on_screen(source);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty()) << state.dump();
  c.ask({"command", "id=file.save_as"});
  // The window says why it asks itself, and offers the field.
  ASSERT_TRUE(c.shown("File path")) << c.ask({"inspect"}).dump();
  EXPECT_TRUE(c.shown("No file picker could be started, so type the path here."));
  const fs::path target = c.home.root() / "saved copy.pdf";
  // The field starts with the folder and the name; it is typed over.
  c.ask({"key", "key=A", "modifiers=[\"ctrl\"]"});
  c.ask({"type", "text=" + target.string()});
  c.ask({"key", "key=Enter"});
  for (int i = 0; i < 100 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(target));
  // The dialog is gone once the answer is taken.
  EXPECT_FALSE(c.shown("File path", 10));
  EXPECT_EQ(std::system(("qpdf --check " + quote(target) + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(quarn_testkit::command_output("qpdf --show-npages " + quote(target) + " 2>/dev/null"), "3\n");
}

TEST_F(UiPickers, AMissingFolderIsSaidAndCancelLeavesNothingWritten) {
  c.open_on_screen(source);
  c.ask({"command", "id=file.save_as"});
  ASSERT_TRUE(c.shown("File path"));
  const fs::path nowhere = c.home.root() / "no such folder" / "x.pdf";
  c.ask({"key", "key=A", "modifiers=[\"ctrl\"]"});
  c.ask({"type", "text=" + nowhere.string()});
  c.ask({"key", "key=Enter"});
  EXPECT_TRUE(c.shown("There is no folder to save " + nowhere.string() + " into."));
  c.ask({"key", "key=Escape"});
  EXPECT_FALSE(c.shown("File path", 10));
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// The arrows that walk an open menu do not also scroll the page behind it.
TEST_F(UiPickers, ArrowsInAnOpenMenuDoNotScrollThePage) {
  json state = c.open_on_screen(source);
  ASSERT_FALSE(state["active"]["pages_on_screen"].empty());
  const json before = state["active"]["pages_on_screen"][0]["rect"];
  c.ask({"key", "key=F", "modifiers=[\"alt\"]"});  // the File menu
  for (int i = 0; i < 5; ++i) c.ask({"key", "key=ArrowDown"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state = c.ask({"state"});
  EXPECT_EQ(state["active"]["pages_on_screen"][0]["rect"], before);
  c.ask({"key", "key=Escape"});
  // With the menu closed the same key scrolls.
  c.ask({"key", "key=ArrowDown"});
  json after;
  for (int i = 0; i < 30; ++i) {
    after = c.ask({"state"})["active"]["pages_on_screen"][0]["rect"];
    if (after != before) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(after, before);
}

}  // namespace QUARN_TEST_FILE
