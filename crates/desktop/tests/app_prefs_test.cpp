/*
 * Follows preferences and window geometry through save, restart and shutdown, and checks the
 * one-time correction of a badly sized window. The tests feed the application through
 * set_window_info, as a window would, then either save and read the settings folder again or run
 * frames and look at the geometry those frames request. Restoring is also checked for what it
 * passes on to the document session and to the engine's diagnostics switch.
 */
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_engine/diagnostics.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
using quarn_desktop::app::WindowInfo;

namespace {
// Opens the folder afresh on each call, so the answer is what was written there and not what the
// application holds in memory. An absent key gives an empty optional.
std::optional<std::string> stored(const TempDir& dir, const char* key) {
  return quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings").get_string(key);
}
}  // namespace

TEST(AppPrefs, SaveWritesThePreferencesAndTheShownGeometry) {
  TempDir dir;
  auto app = started(dir);
  app->prefs.theme = quarn_desktop::prefs::ThemePreference::Dark;
  app->set_window_info(
      WindowInfo{false, quarn_desktop::persist::window_state::Size{1200, 800}, std::nullopt, {}});
  app->save();
  auto prefs = stored(dir, "quarn");
  ASSERT_TRUE(prefs);
  // A plain text search, which relies on the record being written compactly, with no space after
  // the colon.
  EXPECT_NE(prefs->find(R"("theme":"Dark")"), std::string::npos);
  auto window = stored(dir, "window");
  ASSERT_TRUE(window);
  EXPECT_EQ(quarn_desktop::app::read_geometry(*window),
            (quarn_desktop::persist::window_state::Size{1200, 800}));
  // A restart comes back with both.
  auto again = started(dir);
  EXPECT_EQ(again->prefs.theme, quarn_desktop::prefs::ThemePreference::Dark);
  EXPECT_EQ(quarn_desktop::app::window_options(*again).width, 1200);
}

TEST(AppPrefs, AMinimisedWindowKeepsTheGeometryItHadBefore) {
  TempDir dir;
  {
    auto store = quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings");
    store.set_string("window", quarn_desktop::app::geometry_text({900, 600}));
    ASSERT_TRUE(store.flush());
  }
  // A start while minimised: the geometry found at start is the one kept.
  auto app = started(dir);
  // The minimised report carries a 0 by 0 size and a 10 by 10 geometry text. Neither may replace
  // the stored 900 by 600, or the next start would open a uselessly small window.
  app->set_window_info(WindowInfo{true, quarn_desktop::persist::window_state::Size{0, 0}, std::nullopt,
                                  quarn_desktop::app::geometry_text({10, 10})});
  app->save();
  EXPECT_EQ(stored(dir, "window"), quarn_desktop::app::geometry_text({900, 600}));

  // Shown, then minimised: the shown geometry is kept.
  app->set_window_info(
      WindowInfo{false, quarn_desktop::persist::window_state::Size{1000, 700}, std::nullopt, {}});
  app->save();
  // This time the report has no inner size at all, and the geometry to keep is the one shown
  // during this run, 1000 by 700, not the 900 by 600 found at start.
  app->set_window_info(
      WindowInfo{true, std::nullopt, std::nullopt, quarn_desktop::app::geometry_text({10, 10})});
  app->save();
  EXPECT_EQ(stored(dir, "window"), quarn_desktop::app::geometry_text({1000, 700}));
}

TEST(AppPrefs, ShutdownSavesOnceMore) {
  TempDir dir;
  auto app = started(dir);
  app->prefs.language = "ru";
  // There is no save call before this, so the new language can reach the folder only through
  // shutdown.
  app->shutdown();
  auto prefs = stored(dir, "quarn");
  ASSERT_TRUE(prefs);
  EXPECT_NE(prefs->find(R"("language":"ru")"), std::string::npos);
}

TEST(AppPrefs, ATinyRestoredWindowIsResizedOnce) {
  auto app = QuarnApp::create();
  app->set_window_info(WindowInfo{false,
                                  quarn_desktop::persist::window_state::Size{40, 30},
                                  quarn_desktop::persist::window_state::Size{1280, 720},
                                  {}});
  Frames frames;
  auto out = frames.run(*app);
  // The request is nine tenths of the second reported size: 1280 × 0.9 = 1152 and 720 × 0.9 = 648.
  EXPECT_EQ(out.geometry, (quarn_desktop::persist::window_state::Size{1152, 648}));
  out = frames.run(*app);
  // The window information still says 40 by 30, yet the request is not repeated; otherwise each
  // frame would fight the user over the size.
  EXPECT_FALSE(out.geometry);
}

TEST(AppPrefs, TheSizeCheckWaitsUntilTheWindowReportsItsSize) {
  auto app = QuarnApp::create();
  // Set by hand because create alone reads no settings folder.
  app->window_state.stored = quarn_desktop::app::geometry_text({900, 600});
  Frames frames;
  // No inner size yet: nothing is resized or forgotten, and the check is
  // still to come.
  auto out = frames.run(*app);
  EXPECT_FALSE(out.geometry);
  EXPECT_FALSE(app->window_state.repaired);
  EXPECT_TRUE(app->window_state.stored);
  app->set_window_info(
      WindowInfo{false, quarn_desktop::persist::window_state::Size{900, 600}, std::nullopt, {}});
  out = frames.run(*app);
  EXPECT_FALSE(out.geometry);
  // The flag records that the check has been made, not that something was changed: 900 by 600 is
  // acceptable, so it is set without a resize and the stored text stays.
  EXPECT_TRUE(app->window_state.repaired);
  EXPECT_TRUE(app->window_state.stored);
}

// The stored date settings and the diagnostics switch reach the engine, and
// what the engine refuses leaves its values as they were.
TEST(AppPrefs, RestoringHandsTheDateSettingsAndDiagnosticsToTheEngine) {
  struct Case {
    const char* stored;
    std::optional<std::string> format;
    std::optional<std::string> language;
    bool diagnostics;
  };
  // The order matters for diagnostics: the first case turns the switch on, so the second shows
  // that a stored false really turns it off.
  const Case cases[] = {
      {R"({"date_format":"d mmmm yyyy","date_language":"ru","diagnostic_log":true})", "d mmmm yyyy", "ru", true},
      {R"({"date_format":"hh:mm","date_language":"xx","diagnostic_log":false})", std::nullopt, std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A new object for each case keeps the first case's accepted format and language out of the
    // second, where both must stay unset.
    auto app = QuarnApp::create();
    app->restore(c.stored);
    EXPECT_EQ(app->docs.session.date_format, c.format);
    EXPECT_EQ(app->docs.session.date_language, c.language);
    EXPECT_EQ(quarn_engine::diagnostics::enabled(), c.diagnostics);
    // The refused "hh:mm" does not stay in the preferences either; they hold the default format
    // while the session has none.
    if (!c.format) EXPECT_EQ(app->prefs.date_format, "m/d/yyyy");
  }
  // The switch belongs to the engine, not to an application object, so it outlives the loop and is
  // put back off for later tests.
  quarn_engine::diagnostics::set_enabled(false);
}

}  // namespace QUARN_TEST_FILE
