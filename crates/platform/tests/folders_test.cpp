// The user's base folders from the environment.

#include "quarn_platform/folders.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/env.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace QUARN_TEST_FILE {

namespace folders = quarn_platform::folders;
namespace fs = std::filesystem;

namespace {

using quarn_testkit::Env;

}  // namespace

TEST(Folders, RoamingAndLocalFromTheEnvironment) {
  // The first four fields are the environment, the last two the folders expected from it, with
  // nullopt for none. For local data LOCALAPPDATA wins over XDG_DATA_HOME, which wins over HOME:
  // the third row has all three and gives "/win/local". The last row shows that LOCALAPPDATA is
  // enough without HOME, but gives no roaming folder.
  struct Case {
    std::optional<std::string> home, config, data, local;
    std::optional<fs::path> roaming_out, local_out;
  } cases[] = {
      {"/h", std::nullopt, std::nullopt, std::nullopt, "/h/.config", "/h/.local/share"},
      {"/h", "/c", "/d", std::nullopt, "/c", "/d"},
      {"/h", "/c", "/d", "/win/local", "/c", "/win/local"},
      // Relative XDG values are ignored; an empty LOCALAPPDATA counts as unset.
      {"/h", "rel", "rel", "", "/h/.config", "/h/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, "/win/local", std::nullopt, "/win/local"},
  };
  for (const auto& c : cases) {
    // Each row sets all four variables, so no result rests on the environment the tests were
    // started in.
    Env env;
    env.set("HOME", c.home);
    env.set("XDG_CONFIG_HOME", c.config);
    env.set("XDG_DATA_HOME", c.data);
    env.set("LOCALAPPDATA", c.local);
    EXPECT_EQ(folders::roaming_data(), c.roaming_out) << c.home.value_or("-");
    EXPECT_EQ(folders::local_data(), c.local_out) << c.local.value_or("-");
  }
}

TEST(Folders, ProgramFolderHoldsTheTestBinary) {
  auto dir = folders::program_dir();
  ASSERT_TRUE(dir);
  // This ties the test to the binary's name: renaming the test executable means changing it here.
  EXPECT_TRUE(fs::exists(*dir / "quarn_platform_tests"));
}

TEST(Folders, RenameNeverReplacesAFolder) {
  auto base = fs::temp_directory_path() / ("quarn-folders-" + std::to_string(::getpid()));
  fs::create_directories(base / "old");
  fs::create_directories(base / "new");  // empty: a plain rename would replace it
  // The result is an errno value, with 0 for success. A refusal must also leave the source where
  // it was, hence the check that follows.
  EXPECT_EQ(folders::rename_folder_no_replace(base / "old", base / "new"), EEXIST);
  EXPECT_TRUE(fs::exists(base / "old"));
  EXPECT_EQ(folders::rename_folder_no_replace(base / "old", base / "moved"), 0);
  EXPECT_TRUE(fs::is_directory(base / "moved"));
  EXPECT_EQ(folders::rename_folder_no_replace(base / "gone", base / "x"), ENOENT);
  fs::remove_all(base);
}

}  // namespace QUARN_TEST_FILE
