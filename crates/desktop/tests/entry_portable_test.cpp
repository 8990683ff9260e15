// Portable mode: the marker, the data folder and its older name, and the
// refusal when the folder cannot be written.

#include <gtest/gtest.h>

#include "entry_support.hpp"
#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/platform/portable.hpp"

namespace QUARN_TEST_FILE {

namespace portable = quarn_desktop::platform::portable;
namespace fs = std::filesystem;
using entry_test::TempDir;

TEST(EntryPortable, NoFolderOrNoMarkerMeansOff) {
  // No program folder at all gives the same value as a default Portable, which is how "off" is
  // told apart from a refusal.
  EXPECT_EQ(portable::resolve(std::nullopt), portable::Portable{});
  TempDir dir;
  fs::create_directories(dir.path() / "portable.txt");  // a folder is no marker
  EXPECT_EQ(portable::resolve(dir.path()), portable::Portable{});
  // Resolving without a marker must leave no trace on disk, so the data folder is not made.
  EXPECT_FALSE(fs::exists(dir.path() / "QUARNData"));
}

TEST(EntryPortable, FirstMarkerInOrder) {
  TempDir dir;
  // The marker that comes later in the lookup is created first, so the order of creation can't
  // explain the result. The order checked is portable.txt, then QUARN.portable, then
  // Tessary.portable.
  entry_test::touch(dir.path() / "Tessary.portable");
  entry_test::touch(dir.path() / "QUARN.portable");
  EXPECT_EQ(portable::find_marker(dir.path()), dir.path() / "QUARN.portable");
  entry_test::touch(dir.path() / "portable.txt");
  EXPECT_EQ(portable::find_marker(dir.path()), dir.path() / "portable.txt");
}

TEST(EntryPortable, MarkerMakesAWritableDataFolder) {
  TempDir dir;
  entry_test::touch(dir.path() / "portable.txt");
  auto p = portable::resolve(dir.path());
  EXPECT_EQ(p.data_dir, dir.path() / "QUARNData");
  EXPECT_FALSE(p.refusal);
  EXPECT_TRUE(fs::is_directory(dir.path() / "QUARNData"));
  // No .write-test file may remain in the data folder once resolve has returned.
  EXPECT_FALSE(fs::exists(dir.path() / "QUARNData" / ".write-test"));
}

TEST(EntryPortable, OlderDataFolderIsTakenOverOnlyWhenAlone) {
  TempDir alone;
  entry_test::touch(alone.path() / "portable.txt");
  // The file inside lets the later checks tell a renamed folder from a new empty one: prefs.json
  // has to turn up under the new name.
  entry_test::touch(alone.path() / "TessaryData" / "prefs.json");
  {
    entry_test::CapturedLog log;
    EXPECT_EQ(portable::resolve(alone.path()).data_dir, alone.path() / "QUARNData");
    EXPECT_EQ(log.lines,
              std::vector<std::string>{
                  "INFO quarn_desktop::platform::portable: renamed portable data folder " +
                  (alone.path() / "TessaryData").string() + " to " + (alone.path() / "QUARNData").string()});
  }
  EXPECT_TRUE(fs::exists(alone.path() / "QUARNData" / "prefs.json"));
  EXPECT_FALSE(fs::exists(alone.path() / "TessaryData"));

  TempDir both;
  entry_test::touch(both.path() / "portable.txt");
  // With both folders present the current one is used as it is. The older one is neither renamed
  // nor merged, so old.json stays where it was.
  entry_test::touch(both.path() / "TessaryData" / "old.json");
  fs::create_directories(both.path() / "QUARNData");
  EXPECT_EQ(portable::resolve(both.path()).data_dir, both.path() / "QUARNData");
  EXPECT_TRUE(fs::exists(both.path() / "TessaryData" / "old.json"));
  EXPECT_FALSE(fs::exists(both.path() / "QUARNData" / "old.json"));
}

TEST(EntryPortable, UnwritableDataFolderRefusesWithTheReason) {
  TempDir dir;
  entry_test::touch(dir.path() / "QUARN.portable");
  // Something already has the folder's name but is not a folder, so resolve can neither create it
  // nor write into it.
  entry_test::touch(dir.path() / "QUARNData");  // a file where the folder should be
  auto p = portable::resolve(dir.path());
  EXPECT_FALSE(p.data_dir);
  // The checks below dereference the refusal, so the test has to stop here when there is none.
  ASSERT_TRUE(p.refusal);
  EXPECT_EQ(p.refusal->marker, dir.path() / "QUARN.portable");
  EXPECT_EQ(p.refusal->data_dir, dir.path() / "QUARNData");
  EXPECT_EQ(p.refusal->reason, "Not a directory (os error 20)");
  // The message names both paths and puts the system's reason in parentheses, so the user learns
  // which marker asked for portable mode and why it is off.
  EXPECT_EQ(p.refusal->message(),
            "portable mode is off: " + (dir.path() / "QUARN.portable").string() + " was found, but " +
                (dir.path() / "QUARNData").string() +
                " can't be written (Not a directory (os error 20)); settings are kept in the user "
                "folder instead");
}

TEST(EntryPortable, DictionaryFolderOutsidePortableMode) {
  // The test program has no marker beside it.
  ASSERT_FALSE(portable::current().data_dir);
  entry_test::Env env;
  env.set("LOCALAPPDATA", "/local");
  // Outside portable mode the dictionary folder sits below the local product folder, not in the
  // settings folder.
  EXPECT_EQ(quarn_desktop::entry::default_dictionary_dir(), fs::path("/local/QUARN/Dictionary"));
  // All three variables are cleared so that nothing from the machine's own environment can supply
  // a base; the result is then nullopt.
  env.set("LOCALAPPDATA", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(quarn_desktop::entry::default_dictionary_dir(), std::nullopt);
}

}  // namespace QUARN_TEST_FILE
