/*
 * Checks the application object in two conditions: bare, as QuarnApp::create returns it, and
 * started on a temporary folder whose settings store it reads and writes. Preferences travel as
 * one JSON text under the key "quarn" and the window geometry as separate text under "window", so
 * the tests seed or inspect those two entries through a KeyValueStore of their own. A seeded store
 * has to be flushed before the application starts, and the application has to save before its
 * entries are read back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_harness.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;

TEST(AppObject, StartsOnTheHomeScreenWithFixedDefaults) {
  auto app = QuarnApp::create();
  EXPECT_FALSE(app->docs.active);
  EXPECT_TRUE(app->docs.tabs.empty());
  EXPECT_TRUE(app->docs.pending.empty());
  EXPECT_FALSE(app->docs.worker);
  EXPECT_FALSE(app->docs.notices.toast);
  EXPECT_TRUE(app->docs.recent.empty());
  EXPECT_EQ(app->docs.recent_limit, 12u);
  EXPECT_EQ(app->prefs.units, quarn_desktop::prefs::Unit::Inches);
  EXPECT_EQ(app->prefs.language, "auto");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_FALSE(app->recovery.store());
  EXPECT_FALSE(app->ready);
  EXPECT_EQ(app->window_title, "");
  EXPECT_FALSE(app->window_state.stored);
  EXPECT_EQ(app->title(), "QUARN");
}

// What a new object stores before the user changes anything: the fixed
// defaults, in their stored forms.
TEST(AppObject, TheStoredPreferencesStartAtTheirDefaults) {
  TempDir dir;
  auto app = started(dir);
  app->save();
  const auto text = quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings").get_string("quarn");
  // The text is parsed just below, so a missing entry has to end the test here instead of
  // dereferencing an empty optional.
  ASSERT_TRUE(text);
  const auto stored = nlohmann::json::parse(*text);
  // Values are compared as JSON, so both type and spelling count: true is not "true", and the
  // theme is stored capitalised. Keys outside this table are not checked, so a new preference
  // needs its own row to be covered.
  const std::pair<const char*, nlohmann::json> defaults[] = {
      {"language", "auto"},
      {"ocr_language", "auto"},
      {"theme", "System"},
      {"scroll_speed", "normal"},
      {"animation_effects", "system"},
      {"default_mode", "all"},
      {"default_zoom", "fit-width"},
      {"default_layout", "continuous"},
      {"default_page_gaps", true},
      {"highlight_fields", true},
      {"always_default_view", false},
      {"print_paper", "A4"},
      {"reopen_last_session", false},
      {"restore_last_view", true},
      {"reload_changed_files", true},
      {"system_title_bar", false},
      {"update_check_at_start", true},
      {"show_secured_notice", true},
      {"show_page_edge_shadows", true},
      {"invert_middle_drag", false},
      {"flatten_fill_sign", false},
      {"ocr_before_edit", "never"},
      {"diagnostic_log", false},
      {"javascript", true},
      {"fill_text_size", 10.0},
      {"pinned_tools", nlohmann::json::array()},
      {"recent_limit", 12},
      {"organize_zoom", 1.0},
  };
  for (const auto& [key, value] : defaults) {
    // Indexing a const JSON object with an absent key is undefined in nlohmann::json, so presence
    // is asserted before the lookup.
    ASSERT_TRUE(stored.contains(key)) << key;
    EXPECT_EQ(stored[key], value) << key;
  }
}

TEST(AppObject, TheFirstDocumentCommittedIsNumberOne) {
  auto app = QuarnApp::create();
  auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                       open_support::pdf_bytes(), true);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(id->value, 1u);
  ASSERT_EQ(app->view_state.views.size(), 1u);  // the view came with the tab
  // The view is tied to its tab by document id, not just by position.
  EXPECT_EQ(app->view_state.views[0].doc, *id);
  EXPECT_EQ(app->view_state.views[0].name, "a.pdf");
}

TEST(AppObject, TwoObjectsShareNothing) {
  auto a = QuarnApp::create();
  auto b = QuarnApp::create();
  // Only the first object is changed, by a notice and by a document; state shared between the two
  // would show up in the second.
  a->notify("only a");
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(a->docs, "a.pdf", std::nullopt,
                                                         open_support::pdf_bytes(), true));
  EXPECT_FALSE(b->docs.notices.toast);
  EXPECT_TRUE(b->docs.tabs.empty());
  EXPECT_TRUE(b->docs.session.documents.empty());
}

TEST(AppStart, StoredPreferencesAndGeometryAreRestored) {
  TempDir dir;
  {
    auto store = quarn_desktop::prefs::KeyValueStore::open(dir.path() / "settings");
    // A partial record is enough. The limit of 80 is over the cap and comes back as 50, while
    // points differ from the default inches, so a value that was never read would be noticed.
    store.set_string("quarn", R"({"theme":"Dark","recent_limit":80,"units":"points"})");
    store.set_string("window", quarn_desktop::app::geometry_text({1000, 700}));
    // Flushed inside the block, so the entries are written and this store is gone before the
    // application opens the same folder.
    ASSERT_TRUE(store.flush());
  }
  auto app = started(dir);
  EXPECT_EQ(app->prefs.theme, quarn_desktop::prefs::ThemePreference::Dark);
  EXPECT_EQ(app->docs.recent_limit, 50u);
  EXPECT_EQ(app->prefs.units, quarn_desktop::prefs::Unit::Points);
  auto options = quarn_desktop::app::window_options(*app);
  EXPECT_EQ(options.width, 1000);
  EXPECT_EQ(options.height, 700);
  EXPECT_EQ(options.title, "QUARN");
}

TEST(AppStart, WithoutStoredGeometryTheWindowOpensAtItsDefaultSize) {
  TempDir dir;
  // The folder is new, so there is no "window" entry to read and the fallback size applies.
  auto app = started(dir);
  auto options = quarn_desktop::app::window_options(*app);
  EXPECT_EQ(options.width, 1440);
  EXPECT_EQ(options.height, 920);
}

}  // namespace QUARN_TEST_FILE
