// The settings folder and the moving of older product folders.

#include <gtest/gtest.h>

#include "entry_support.hpp"
#include "quarn_desktop/entry/settings.hpp"

namespace QUARN_TEST_FILE {

namespace entry = quarn_desktop::entry;
namespace fs = std::filesystem;
using entry_test::TempDir;

TEST(EntryFolders, SettingsFolderIsQuarnDataInTheRoamingFolder) {
  entry_test::Env env;
  // XDG_CONFIG_HOME supplies the roaming base and LOCALAPPDATA the local one. The two get
  // different values, so a lookup that mixed them up would show in the expected paths.
  env.set("XDG_CONFIG_HOME", "/cfg");
  env.set("LOCALAPPDATA", "/local");
  EXPECT_EQ(entry::settings_dir(), fs::path("/cfg/QUARN/data"));
  EXPECT_EQ(entry::storage_dir("Tessary"), fs::path("/cfg/Tessary/data"));
  EXPECT_EQ(entry::local_product_dir(), fs::path("/local/QUARN"));
  // With both XDG_CONFIG_HOME and HOME unset there is no base to build on, and the answer is
  // nullopt rather than a relative path.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(entry::settings_dir(), std::nullopt);
}

TEST(EntryFolders, MovesInOrderSkippingUnknownBases) {
  using M = entry::FolderMove;
  // Both sources under one base share a target, so the order of the list decides which older
  // folder wins: PrintWeft is tried before Tessary.
  EXPECT_EQ(entry::older_folder_moves(fs::path("/r"), fs::path("/l")),
            (std::vector<M>{{"/r/PrintWeft/data", "/r/QUARN/data"},
                            {"/r/Tessary/data", "/r/QUARN/data"},
                            {"/l/PrintWeft", "/l/QUARN"},
                            {"/l/Tessary", "/l/QUARN"}}));
  // An unknown base takes its own two moves out of the four and leaves the other base's two.
  EXPECT_EQ(entry::older_folder_moves(std::nullopt, fs::path("/l")).size(), 2u);
  EXPECT_TRUE(entry::older_folder_moves(std::nullopt, std::nullopt).empty());
}

TEST(EntryFolders, OlderFoldersMoveOnceOntoTheNewName) {
  TempDir dir;
  const fs::path r = dir.path() / "roaming", l = dir.path() / "local";
  // Both older roaming folders exist and hold different text, so the text found in the new folder
  // tells which one moved. The local side has Tessary alone, which must then move although it is
  // second in the order.
  entry_test::touch(r / "Tessary" / "data" / "prefs.json", "t");
  entry_test::touch(r / "PrintWeft" / "data" / "prefs.json", "p");
  entry_test::touch(l / "Tessary" / "Recovery" / "x");
  {
    // The sink is shared by the whole program and the destructor clears it, so this capture ends
    // with the block before `again` installs its own.
    entry_test::CapturedLog log;
    entry::move_folders(entry::older_folder_moves(r, l));
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{
            "INFO quarn: moved " + (r / "PrintWeft/data").string() + " to " + (r / "QUARN/data").string(),
            "INFO quarn: moved " + (l / "Tessary").string() + " to " + (l / "QUARN").string()}));
  }
  // The PrintWeft folder came first; Tessary's stays where it was.
  std::ifstream prefs(r / "QUARN" / "data" / "prefs.json");
  std::string text;
  prefs >> text;
  EXPECT_EQ(text, "p");
  EXPECT_TRUE(fs::exists(r / "Tessary" / "data" / "prefs.json"));
  EXPECT_TRUE(fs::exists(l / "QUARN" / "Recovery" / "x"));
  // Once the new folder exists nothing moves and nothing is logged.
  entry_test::CapturedLog again;
  // Tessary's roaming folder is still there as a possible source, so this run shows that an
  // existing target is enough to stop a move.
  entry::move_folders(entry::older_folder_moves(r, l));
  EXPECT_TRUE(again.lines.empty());
}

TEST(EntryFolders, OnlyRealFoldersMoveAndFailuresAreLogged) {
  TempDir dir;
  const fs::path d = dir.path();
  // The link leads to a real folder, so a check that followed links would take it for one and move
  // it.
  fs::create_directories(d / "target-of-link");
  fs::create_symlink(d / "target-of-link", d / "link");
  entry_test::touch(d / "plain-file");
  fs::create_directories(d / "old");
  entry_test::touch(d / "blocker");  // a file where the new folder's parent should be
  entry_test::CapturedLog log;
  entry::move_folders(
      {{d / "link", d / "new1"}, {d / "plain-file", d / "new2"}, {d / "old", d / "blocker" / "new"}});
  EXPECT_FALSE(fs::exists(d / "new1"));
  EXPECT_FALSE(fs::exists(d / "new2"));
  EXPECT_TRUE(fs::is_directory(d / "old"));
  // One line in all: the link and the plain file are passed over silently. Moving `old` is
  // attempted and fails because `blocker` is a file, and the source stays in place.
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"WARN quarn: moving " + (d / "old").string() + " to " +
                                     (d / "blocker/new").string() + ": Not a directory (os error 20)"});
}

}  // namespace QUARN_TEST_FILE
