/*
 * Feeds the session and view code hand-made JSON, tab lists and a small temporary folder, and
 * checks what comes out. The session half follows a file list from its stored form, through
 * building one from open tabs, to the plan of what to reopen. The view half checks which stored
 * zoom and display records are accepted, how settings turn into such a record, and how the list of
 * remembered views stays bounded. Only the reopen test touches the disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/prefs/last_session.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quarn_desktop::prefs;

TEST(PrefsSession, ReadingTakesAtMostSixtyFourUsableFiles) {
  // Entries without a non-empty text path are skipped and take no place;
  // the list stops at 64 usable files.
  auto named = [](int from, int to) {
    json out = json::array();
    for (int i = from; i < to; ++i) out.push_back({{"path", "/f" + std::to_string(i)}, {"page", i}});
    return out;
  };
  auto join = [](json a, const json& b) {
    for (const auto& e : b) a.push_back(e);
    return a;
  };
  // Odd slots hold an empty path and even slots a bare number, so both kinds of unusable entry
  // fill the first 64 places. A limit that counted raw entries would never reach the two good
  // files behind them.
  json broken = json::array();
  for (int i = 0; i < 64; ++i) broken.push_back(i % 2 ? json{{"path", ""}} : json(5));
  struct Case {
    const char* name;
    json files;
    std::size_t count;
    last_session::SessionFile first, last;
  };
  // In the first case /x is usable and its page -3 becomes 0. It takes one of the 64 places,
  // leaving 63 for /f0 to /f62.
  const Case cases[] = {
      {"broken entries in front are skipped",
       join(json::array({json{{"path", ""}}, json{{"path", "/x"}, {"page", -3}}, 5, json{{"path", 7}}}), named(0, 70)),
       64, {"/x", 0}, {"/f62", 62}},
      {"seventy usable files keep sixty-four", named(0, 70), 64, {"/f0", 0}, {"/f63", 63}},
      {"sixty-four broken entries then two files", join(broken, named(1, 3)), 2, {"/f1", 1}, {"/f2", 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = last_session::LastSession::read({{"files", c.files}});
    ASSERT_EQ(s.files.size(), c.count);
    EXPECT_EQ(s.files.front(), c.first);
    EXPECT_EQ(s.files.back(), c.last);
  }

  // The active path is kept as read, even though the file list holds only /f0.
  EXPECT_EQ(last_session::LastSession::read({{"files", named(0, 1)}, {"active", "/f1"}}).active, "/f1");
  // A root that is not an object gives a default session, and members of the wrong type are
  // ignored without throwing.
  EXPECT_EQ(last_session::LastSession::read(json::array()), last_session::LastSession{});
  EXPECT_TRUE(last_session::LastSession::read({{"files", "x"}, {"active", 3}}).files.empty());
}

TEST(PrefsSession, BuiltFromTabsWithAPathOnly) {
  std::vector<last_session::Tab> tabs;
  // The tab without a path takes index 0 in the tab list but adds no file. The active index counts
  // tabs, not files, so index 2 means /d/f1.pdf.
  tabs.push_back({std::nullopt, 3});
  for (int i = 0; i < 70; ++i) tabs.push_back({"/d/f" + std::to_string(i) + ".pdf", 1});
  EXPECT_EQ(last_session::build(tabs, 0).files.size(), 64u);
  EXPECT_FALSE(last_session::build(tabs, 0).active);  // the active tab was never saved
  EXPECT_EQ(last_session::build(tabs, 2).active, "/d/f1.pdf");
  const std::vector<last_session::Tab> relative = {{"rel.pdf", 0}};
  EXPECT_EQ(last_session::build(relative, 0).files[0].path, (fs::current_path() / "rel.pdf").string());
  // An empty path stays empty instead of turning into the current folder.
  EXPECT_EQ(last_session::absolute(""), "");
}

TEST(PrefsSession, ReopenSkipsCommandLineOpenRepeatsAndFolders) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-session-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf"}) std::ofstream(dir / n) << "%PDF";
  // The link points at a folder, so it must be left out of the plan just as the folder itself is.
  fs::create_directory_symlink(dir / "folder", dir / "link");
  auto p = [&](const char* n) { return (dir / n).string(); };

  // Of seven stored entries two survive: a.pdf is in the skip list, the second b.pdf is a repeat,
  // folder and link are directories, and gone.pdf was never created.
  last_session::LastSession stored{{{p("a.pdf"), 2}, {p("b.pdf"), 0}, {p("b.pdf"), 9}, {p("c.pdf"), 1},
                                    {p("folder"), 0}, {p("link"), 0}, {p("gone.pdf"), 0}},
                                   p("c.pdf")};
  const std::vector<std::string> skip = {p("a.pdf")};
  // With the flag false nothing is reopened, whatever is stored.
  EXPECT_TRUE(last_session::plan_reopen(stored, false, skip, {}).empty());
  const auto plan = last_session::plan_reopen(stored, true, skip, {});
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].path, p("b.pdf"));
  EXPECT_FALSE(plan[0].active);
  EXPECT_EQ(plan[1].path, p("c.pdf"));
  EXPECT_EQ(plan[1].page, 1u);
  EXPECT_TRUE(plan[1].active);
  // Files already open are left out as well, so with c.pdf open only b.pdf remains.
  const std::vector<std::string> open = {p("c.pdf")};
  EXPECT_EQ(last_session::plan_reopen(stored, true, skip, open).size(), 1u);
  fs::remove_all(dir);
}

TEST(PrefsViews, ReadingChecksZoomAndDisplay) {
  // Letter case and surrounding spaces do not matter, but a missing or unaccepted zoom, an unknown
  // display or an empty path rejects the whole record.
  struct Case {
    const char* element;
    bool reads;
  } cases[] = {
      {R"({"path":"/a","zoom":"7%","display":"single"})", false},
      {R"({"path":"/a","zoom":"6401","display":"single"})", false},
      {R"({"path":"/a","zoom":"FIT-PAGE","display":"single"})", true},
      {R"({"path":"/a","zoom":" 150% ","display":"Two-Up"})", true},
      {R"({"path":"","zoom":"fit-page","display":"single"})", false},
      {R"({"path":"/a","zoom":"fit-page","display":"three"})", false},
      {R"({"path":"/a","display":"single"})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(last_view::LastView::from_json(json::parse(c.element)).has_value(), c.reads) << c.element;
  // The optional members are lenient: a missing page reads as 0, and a cover of 1 counts as false
  // because it is not a boolean.
  const auto v = last_view::LastView::from_json(json::parse(R"({"path":"/a","zoom":"fit-page","display":"single","cover":1})"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->page, 0u);
  EXPECT_FALSE(v->cover);

  json many = json::array();
  for (int i = 0; i < 120; ++i) many.push_back({{"path", "/v" + std::to_string(i)}, {"zoom", "fit-width"}, {"display", "single"}});
  // The spoiled first record still uses up one of the 100 places, which gives 99. The session list
  // differs here, since its broken entries take no place.
  many[0]["zoom"] = "1%";
  EXPECT_EQ(last_view::read(many).size(), 99u);  // only the first 100 are looked at
}

TEST(PrefsViews, RememberedViewsWriteAndKeep) {
  last_view::ViewSettings s;
  s.zoom = {quarn_desktop::prefs::Zoom::Fit::Custom, 1.25f};
  s.display = {true, false};
  s.page = 3;
  const auto v = last_view::remember("/d/a.pdf", s);
  EXPECT_EQ(v.zoom, "125%");
  EXPECT_EQ(v.display, "two-page");
  // For a named fit the factor 1 plays no part in the text written.
  s.zoom = {quarn_desktop::prefs::Zoom::Fit::Page, 1};
  EXPECT_EQ(last_view::remember("/d/a.pdf", s).zoom, "fit-page");

  std::vector<last_view::LastView> kept;
  for (int i = 0; i < 105; ++i) last_view::keep(kept, {"/p" + std::to_string(i), "fit-width", "single", 0, false});
  // Keeping a path again replaces its record and puts it in front. Without that replacement
  // kept[1] would be the old /p104 instead of /p103.
  last_view::keep(kept, {"/p104", "fit-page", "single", 0, false});
  EXPECT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept[0].zoom, "fit-page");
  EXPECT_EQ(kept[1].path, "/p103");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
