// The file pickers as a machine without any offers them: Save As through
// the window's own path field writes a file that other tools read; and the
// lists and menus those dialogs are chosen from: a pick closes a list
// however it was made, and an open menu keeps its keys from the page.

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

// Preferences' language list closes on a pick made by the accessibility
// click or by Down and Enter, shows the new value at once, and the Enter
// that picked does not also press the dialog's OK.
TEST_F(UiPickers, APickFromAListClosesItHoweverItWasMade) {
  c.ask({"command", "id=app.preferences"});
  ASSERT_TRUE(c.shown("Interface language"));
  auto language_box = [&]() -> std::string {
    // The topmost list showing "Auto" is the interface language's.
    std::string id;
    double top = 1e9;
    const json boxes = c.ask({"inspect", "role=ComboBox"});
    for (const json& w : boxes["widgets"])
      if (w.value("label", "") == "Auto" && w["rect"][1].get<double>() < top) {
        top = w["rect"][1].get<double>();
        id = w["id"].get<std::string>();
      }
    return id;
  };
  auto lists = [&] { return c.ask({"inspect", "role=ListBox"})["count"].get<int>(); };
  auto language = [&] { return c.ask({"state"})["language"]; };
  std::string box;
  for (int i = 0; i < 30 && (box = language_box()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(box.empty()) << c.ask({"inspect", "role=ComboBox"}).dump();
  c.ask({"click", "id=" + box});
  ASSERT_TRUE(c.shown("Español"));
  EXPECT_EQ(lists(), 1);
  c.ask({"click", "label=Español"});
  for (int i = 0; i < 20 && language() != "es"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(language(), "es");
  EXPECT_EQ(lists(), 0);
  // The row label in the new language is on screen without the pointer moving.
  EXPECT_TRUE(c.shown("Idioma de la interfaz", 20));

  c.ask({"click", "id=" + box});
  ASSERT_TRUE(c.shown("English"));
  c.ask({"key", "key=ArrowDown"});  // Auto
  c.ask({"key", "key=ArrowDown"});  // English
  c.ask({"key", "key=Enter"});
  for (int i = 0; i < 20 && language() != "en"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(language(), "en");
  EXPECT_EQ(lists(), 0);
  EXPECT_EQ(c.ask({"state"})["dialog"], "Preferences");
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
