/*
 * Checks a string store by saving it to a temporary folder and opening the same path again, so
 * that values are compared after a trip through the file. One test covers changes, the dirty flag
 * and removal; the other covers content that yields few or no entries and a path that can't be
 * saved to.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "weft_ui/store.hpp"

namespace QUARN_TEST_FILE {

namespace store = weft_ui::store;
namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const char* name) {
  // The process id keeps test processes running at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("weft_ui_store_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The temporary stream closes when the statement ends, so the text is written out before a store
// opens the file.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(Store, RoundTripsStringsAndWritesOnlyWhenChanged) {
  fs::path dir = fresh_dir("roundtrip");
  fs::path file = dir / "store.json";
  auto s = store::Store::open(file);
  EXPECT_FALSE(s.get_string("window"));
  s.set_string("window", "0 0 800 600");
  s.set_string("quarn", R"({"theme":"Dark"})");
  // Split because \xFF followed by b would read as one longer hex escape. The 0xFF byte isn't
  // valid UTF-8 and comes back as U+FFFD.
  s.set_string("bad", std::string("a\xFF" "b"));
  ASSERT_TRUE(s.flush());
  EXPECT_FALSE(s.dirty());

  auto again = store::Store::open(file);
  EXPECT_EQ(again.get_string("window"), "0 0 800 600");
  EXPECT_EQ(again.get_string("quarn"), R"({"theme":"Dark"})");
  EXPECT_EQ(again.get_string("bad"), "a\xEF\xBF\xBD" "b");
  again.set_string("window", "0 0 800 600");
  EXPECT_FALSE(again.dirty()) << "setting the same value changes nothing";
  again.remove("quarn");
  ASSERT_TRUE(again.flush());
  EXPECT_FALSE(store::Store::open(file).get_string("quarn"));
  fs::remove_all(dir);
}

TEST(Store, UnreadableFilesStartEmpty) {
  fs::path dir = fresh_dir("unreadable");
  struct Case {
    std::string text;
    std::size_t expected;
  };
  // In the last case only "a" holds a string, so one entry remains of three.
  for (const Case& c : {Case{"not json", 0}, Case{"[1,2]", 0}, Case{R"({"a":"x","n":5,"o":{}})", 1}}) {
    write(dir / "s.json", c.text);
    EXPECT_EQ(store::Store::open(dir / "s.json").entries().size(), c.expected) << c.text;
  }
  // A folder standing where the file should be: read as empty, and saving fails with a sentence.
  fs::create_directories(dir / "folder.json");
  auto s = store::Store::open(dir / "folder.json");
  EXPECT_TRUE(s.entries().empty());
  s.set_string("k", "v");
  auto saved = s.flush();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("could not be saved"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
