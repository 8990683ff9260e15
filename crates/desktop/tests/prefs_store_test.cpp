/*
 * Runs the settings store against real files in a temporary folder, and the window-geometry logic
 * purely in memory. The store tests cover opening, flushing and reopening, including files that
 * cannot be parsed and a folder that cannot be created. The window tests pass one WindowState
 * through successive saves, because what it remembers from start or from the last shown save
 * decides what a minimised save writes. The repair tests give it viewport sizes and look at the
 * size it asks for.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/persist/window_state.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/prefs/store.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_desktop::prefs;
using quarn_desktop::persist::window_state::Size;
using quarn_desktop::persist::window_state::Viewport;
using quarn_desktop::persist::window_state::WindowState;

class PrefsStore : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep runs and tests from sharing a folder.
    dir_ = fs::temp_directory_path() / ("quarn-prefs-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers are cleared but the folder is not created, so each test decides whether it exists
    // before the store is opened.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes raw text past the store, so a test can plant content the store itself would not
  // produce. The temporary stream closes at the end of the statement, before anything reads the
  // file.
  void write_store(const std::string& text) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / kStoreFile) << text;
  }
  fs::path dir_;
};

TEST_F(PrefsStore, FlushesAtomicallyAndReadsBack) {
  KeyValueStore store = KeyValueStore::open(dir_ / "nested");  // the folder does not exist yet
  EXPECT_FALSE(store.get_string(kPrefsKey));
  store.set_string(kPrefsKey, R"({"theme":"Dark"})");
  store.set_string(kWindowKey, "geometry");
  ASSERT_TRUE(store.flush());
  // Any other name in the folder would be a working file left behind by the flush.
  for (const auto& e : fs::directory_iterator(dir_ / "nested")) EXPECT_EQ(e.path().filename(), kStoreFile);

  const KeyValueStore again = KeyValueStore::open(dir_ / "nested");
  EXPECT_EQ(again.get_string(kPrefsKey), R"({"theme":"Dark"})");
  EXPECT_EQ(again.get_string(kWindowKey), "geometry");
}

// Opening and setting values raise no error here; the failure shows up only in the result of
// flush.
TEST_F(PrefsStore, AFolderThatCannotBeMadeIsReportedOnFlush) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";  // a file where the folder should be
  KeyValueStore store = KeyValueStore::open(dir_ / "file");
  store.set_string(kPrefsKey, "{}");
  const auto r = store.flush();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("couldn't save settings to"), std::string::npos);
}

TEST_F(PrefsStore, UnreadableStoreStartsEmptyAndSkipsNonStrings) {
  write_store("{not json");
  EXPECT_FALSE(KeyValueStore::open(dir_).get_string(kPrefsKey));
  // An object under a key is skipped as a non-string, while the text next to it is still read.
  write_store(R"({"quarn":{"theme":"Dark"},"window":"w"})");
  const KeyValueStore store = KeyValueStore::open(dir_);
  EXPECT_FALSE(store.get_string(kPrefsKey));
  EXPECT_EQ(store.get_string(kWindowKey), "w");
}

TEST_F(PrefsStore, AFileThatIsNoStoreIsNeverFlushedOver) {
  auto on_disk = [&] {
    std::ifstream in(dir_ / kStoreFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The last two texts are valid JSON but not objects, and they are protected just like the broken
  // one. Both the error and the unchanged bytes on disk are checked.
  for (const std::string text : {"{not json", "[1, 2]", "\"quarn\""}) {
    write_store(text);
    KeyValueStore store = KeyValueStore::open(dir_);
    store.set_string(kPrefsKey, "{}");
    const auto r = store.flush();
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find("it was left as it is"), std::string::npos) << r.error().message();
    EXPECT_EQ(on_disk(), text);
  }
  // An empty file holds nothing to keep.
  write_store("");
  KeyValueStore store = KeyValueStore::open(dir_);
  store.set_string(kPrefsKey, "{}");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(KeyValueStore::open(dir_).get_string(kPrefsKey), "{}");
}

TEST_F(PrefsStore, OlderKeyIsReadAndTheFirstSaveWritesTheNewOne) {
  // The value is itself JSON text held in a string, hence the escaped quotes. An object here would
  // be skipped.
  write_store(R"({"printweft":"{\"theme\":\"Dark\"}"})");
  KeyValueStore store = KeyValueStore::open(dir_);
  const auto text = stored_preferences(store);
  ASSERT_TRUE(text);
  Preferences p = Preferences::defaults(Unit::Points);
  restore(p, *text);
  EXPECT_EQ(p.theme, ThemePreference::Dark);

  // The window state is taken before the save because save_step handles geometry and preferences
  // together.
  WindowState window = WindowState::started_with(&store);
  save_step(store, window, false, persist(p));
  ASSERT_TRUE(store.flush());
  const KeyValueStore again = KeyValueStore::open(dir_);
  EXPECT_NE(again.get_string(kPrefsKey)->find(R"("theme":"Dark")"), std::string::npos);

  // "quarn" wins over the older key when both exist.
  KeyValueStore both;
  both.set_string(kOlderPrefsKey, "old");
  both.set_string(kPrefsKey, "new");
  EXPECT_EQ(stored_preferences(both), "new");
  EXPECT_FALSE(stored_preferences(KeyValueStore{}));
}

TEST(PrefsWindow, SaveWhileMinimisedKeepsTheStoredGeometry) {
  // A start while minimised: the framework has just written the minimised
  // geometry, and the geometry found at start is written back over it.
  KeyValueStore store;
  store.set_string(kWindowKey, "good");
  // Remembers "good" now, before the next line overwrites the entry in the store.
  WindowState window = WindowState::started_with(&store);
  store.set_string(kWindowKey, "minimised");
  save_step(store, window, true, "{}");
  EXPECT_EQ(store.get_string(kWindowKey), "good");
  EXPECT_EQ(store.get_string(kPrefsKey), "{}");

  // Shown again: the current geometry becomes the good one.
  store.set_string(kWindowKey, "moved");
  // A save with the flag false adopts "moved" as the geometry to keep, so the later minimised save
  // writes "moved" back and not "good".
  save_step(store, window, false, "{}");
  store.set_string(kWindowKey, "minimised again");
  save_step(store, window, true, "{}");
  EXPECT_EQ(store.get_string(kWindowKey), "moved");

  // Nothing known at all: the entry is removed.
  KeyValueStore empty;
  WindowState none = WindowState::started_with(&empty);
  empty.set_string(kWindowKey, "minimised");
  save_step(empty, none, true, "{}");
  EXPECT_FALSE(empty.get_string(kWindowKey));
  // Saving does not create the older key either.
  EXPECT_FALSE(empty.get_string(kOlderPrefsKey));
}

// The new size is 1440 by 920, held to nine tenths of the monitor when that is smaller: 1280 by
// 720 gives 1152 by 648. With no monitor known the full size is used. A window of 64 by 800 is
// left alone, though 64.5 by 64.5 is repaired, so one narrow side is not enough.
TEST(PrefsWindow, RepairResizesATinyWindowOnce) {
  struct Case {
    Size inner;
    std::optional<Size> monitor;
    std::optional<Size> expected;
  } cases[] = {
      {{40, 30}, Size{1920, 1080}, Size{1440, 920}},
      {{40, 30}, Size{1280, 720}, Size{1152, 648}},
      {{40, 30}, std::nullopt, Size{1440, 920}},
      {{64.5f, 64.5f}, std::nullopt, Size{1440, 920}},
      {{64, 800}, Size{1920, 1080}, std::nullopt},
  };
  for (const auto& c : cases) {
    WindowState w{"bad", false};
    const auto r = w.repair(Viewport{false, c.inner, c.monitor});
    // The flag means the check has been made, not that a resize was needed, so it is set in the
    // last case too.
    EXPECT_TRUE(w.repaired);
    ASSERT_EQ(r.has_value(), c.expected.has_value());
    if (r) {
      EXPECT_FLOAT_EQ(r->width, c.expected->width);
      EXPECT_FLOAT_EQ(r->height, c.expected->height);
      EXPECT_FALSE(w.stored);  // the bad geometry is forgotten
    } else {
      EXPECT_EQ(w.stored, "bad");
    }
  }
}

// A minimised window or an unknown inner size does not use up the single check. The first usable
// viewport does, and the same tiny size then gets no second resize.
TEST(PrefsWindow, RepairWaitsForAShownWindowAndChecksOnlyOnce) {
  WindowState w{"g", false};
  EXPECT_FALSE(w.repair(Viewport{true, Size{10, 10}, std::nullopt}));
  EXPECT_FALSE(w.repair(Viewport{false, std::nullopt, std::nullopt}));
  EXPECT_FALSE(w.repaired);
  EXPECT_TRUE(w.repair(Viewport{false, Size{10, 10}, std::nullopt}));
  EXPECT_FALSE(w.repair(Viewport{false, Size{10, 10}, std::nullopt}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
