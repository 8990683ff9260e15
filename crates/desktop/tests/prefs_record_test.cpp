/*
 * Checks how a preferences record is read from stored JSON and written back. Most tests feed a
 * small JSON text to restore over a default record, then look at the Preferences it leaves, or
 * save it with persist and compare the JSON. The recurring rule is that a stored value is clamped,
 * normalised or ignored on its own, so the other members still load. Tests share two pieces of
 * process-wide state, the login variables in the environment and the log sink, so each must set or
 * clear them itself. The last tests cover the theme choice and the language for date text.
 */
#include <gtest/gtest.h>

#include "quarn_cos/bytes.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

// A custom stamp's shared bytes.
std::shared_ptr<const quarn_cos::Contents> stamp_bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const quarn_cos::Contents>(b);
}

using nlohmann::json;
using namespace quarn_desktop::prefs;

// The default author is taken from the environment, so USER is overwritten on each call. Without
// this the expected text would depend on who runs the tests, and on the variables that the author
// test leaves empty or unset.
Preferences fresh() {
  ::setenv("USER", "tester", 1);
  return Preferences::defaults(Unit::Millimetres);
}

// Restoring starts from the defaults, so a member that the text lacks, or that cannot be read,
// shows up with its default value. The Restored result is dropped here; tests that need it call
// restore directly. The default services hold no callbacks, so nothing outside the record is
// consulted.
Preferences restored(const std::string& text, const Services& services = {}) {
  Preferences p = fresh();
  restore(p, text, services);
  return p;
}

// Comparing parsed JSON ignores key order, and nlohmann treats 1 and 1.0 as equal. Tests that care
// about the exact spelling or the order of keys compare the text from persist instead.
json written(const Preferences& p) { return json::parse(persist(p)); }

// The compact text of a fresh record: what the first save of a new user
// stores under "quarn".
constexpr const char* kDefaultsText =
    R"({"actions":[],)"
    R"("always_default_view":false,)"
    R"("animation_effects":"system",)"
    R"("author":"tester",)"
    R"("combine_columns":{"order":["name","pages","size","modified","warnings"],"widths":null},)"
    R"("combine_view":"grid",)"
    R"("combine_zoom":1.0,)"
    R"("comment_styles":[{"border_color":null,"border_shape":"Rectangle","color":[1.0,0.94,0.0],"fill":null,"fill_opacity":null,"opacity":0.35,"text_opacity":null,"tool":"comment.freehand_highlight","width":14.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.4,0.87],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.eraser","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.replace","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.47,0.84],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.attach","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.polygon","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.polyline","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.cloud","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.0,0.0],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.callout","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.47,0.84],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.caret","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[1.0,0.82,0.0],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.note","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.0,0.0],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.freetext","width":0.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[1.0,0.94,0.0],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.highlight","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.47,0.84],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.underline","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.strikeout","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.18,0.62,0.36],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.squiggly","width":1.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.0,0.4,0.87],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.ink","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.line","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.arrow","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.square","width":2.0},{)"
    R"("border_color":null,"border_shape":"Rectangle","color":[0.89,0.13,0.13],"fill":null,"fill_opacity":null,"opacity":1.0,"text_opacity":null,"tool":"comment.circle","width":2.0}],)"
    R"("comment_tool_pinned":false,)"
    R"("comments_panel_closed":false,)"
    R"("custom_stamps":[],)"
    R"("date_format":"m/d/yyyy",)"
    R"("date_language":null,)"
    R"("default_font":null,)"
    R"("default_layout":"continuous",)"
    R"("default_mode":"all",)"
    R"("default_page_gaps":true,)"
    R"("default_zoom":"fit-width",)"
    R"("diagnostic_log":false,)"
    R"("dialog_dir":null,)"
    R"("docking_right":null,)"
    R"("fill_text_border":0.0,)"
    R"("fill_text_border_color":null,)"
    R"("fill_text_border_shape":"Rectangle",)"
    R"("fill_text_color":[0.0,0.0,0.0],)"
    R"("fill_text_size":10.0,)"
    R"("flatten_fill_sign":false,)"
    R"("group_tools":["comment.note","comment.highlight","comment.ink"],)"
    R"("hide_empty_highlight_hover":false,)"
    R"("highlight_fields":true,)"
    R"("hotbar":{"button_size":32.0,"dock":null,"full_side":false,"placed":false,"position":[0.0,0.0],"tools":[],"vertical":true},)"
    R"("initials":null,)"
    R"("invert_middle_drag":false,)"
    R"("javascript":true,)"
    R"("language":"auto",)"
    R"("last_session":null,)"
    R"("last_views":[],)"
    R"("ocr":null,)"
    R"("ocr_before_edit":"never",)"
    R"("ocr_language":"auto",)"
    R"("organize_zoom":1.0,)"
    R"("pinned_folders":[],)"
    R"("pinned_tools":[],)"
    R"("print_paper":"A4",)"
    R"("reading_colors":{"params":null},)"
    R"("recent":[],)"
    R"("recent_fonts":[],)"
    R"("recent_limit":12,)"
    R"("redact_prefs":null,)"
    R"("reload_changed_files":true,)"
    R"("reopen_last_session":false,)"
    R"("restore_last_view":true,)"
    R"("right_panel_closed":false,)"
    R"("scroll_speed":"normal",)"
    R"("show_page_edge_shadows":true,)"
    R"("show_secured_notice":true,)"
    R"("side_panels":null,)"
    R"("signature":null,)"
    R"("signature_image":null,)"
    R"("signature_text":null,)"
    R"("system_title_bar":false,)"
    R"("theme":"System",)"
    R"("ui_scale":null,)"
    R"("units":"millimetres",)"
    R"("update_check_at_start":true})";

TEST(PrefsRecord, DefaultsPersistAsTheGoldenCompactText) { EXPECT_EQ(persist(fresh()), kDefaultsText); }

// The inputs are empty text, cut-off or invalid JSON, an object with no members, and valid JSON
// that is not an object. Comparing the whole saved text checks all persisted members at once.
TEST(PrefsRecord, UnreadableTextAndNonObjectsLeaveEveryDefault) {
  const std::string defaults = persist(fresh());
  for (const char* text : {"", "{", "not json", "{}", "[]", "42", "null", "\"quarn\""})
    EXPECT_EQ(persist(restored(text)), defaults) << text;
}

// The variables are tried in turn until one holds a usable name. The first two checks leave
// LOGNAME as the host has it, so where it is set they hold only if USERNAME is consulted before
// it. The test does not put the environment back, which is why fresh() sets USER each time.
TEST(PrefsRecord, AuthorComesFromTheFirstNonBlankLoginVariable) {
  ::setenv("USER", "  ", 1);
  ::setenv("USERNAME", "second", 1);
  // USER holds only blanks, which counts as no name, so the search goes on to USERNAME.
  EXPECT_EQ(Preferences::defaults(Unit::Points).author, "second");
  ::setenv("USER", "\xff\xfename", 1);
  // The bytes 0xff 0xfe cannot occur in UTF-8, so this USER is passed over as a whole rather than
  // repaired, although the letters after them are readable.
  EXPECT_EQ(Preferences::defaults(Unit::Points).author, "second");
  ::unsetenv("USERNAME");
  ::unsetenv("LOGNAME");
  ::setenv("USER", "", 1);
  // With USER empty and the other two unset there is no login name left, and the fixed name is
  // used.
  EXPECT_EQ(Preferences::defaults(Unit::Points).author, "Guest");
}

// Each row: a stored record, the member to look at, and what the next save
// writes for it.
struct Row {
  // A complete record as JSON text, normally with a single member, so that no other stored value
  // can influence the result.
  const char* stored;
  const char* key;
  // JSON text too, so an expected string carries its own quotes inside the raw literal and an
  // unset member is the word null.
  const char* expected;
};

class PrefsTolerance : public testing::TestWithParam<Row> {};

// Each row goes through restore and persist, so it checks the value the next save would store
// rather than the field in memory. One-member objects with a null value are accepted as another
// spelling of a name: {"off":null} reads as "off", while {"on":1} leaves the default because its
// value is not null.
TEST_P(PrefsTolerance, EachMemberReadsOnItsOwn) {
  const Row& row = GetParam();
  const json out = written(restored(row.stored));
  EXPECT_EQ(out.at(row.key), json::parse(row.expected)) << row.stored;
}

INSTANTIATE_TEST_SUITE_P(
    Members, PrefsTolerance,
    testing::Values(
        Row{R"({"recent_limit":80})", "recent_limit", "50"},
        Row{R"({"recent_limit":0})", "recent_limit", "0"},
        Row{R"({"recent_limit":-1})", "recent_limit", "12"},
        Row{R"({"recent_limit":3.0})", "recent_limit", "12"},
        Row{R"({"combine_zoom":10})", "combine_zoom", "5.0"},
        Row{R"({"combine_zoom":0.1})", "combine_zoom", "0.6"},
        Row{R"({"combine_zoom":1e300})", "combine_zoom", "1.0"},
        Row{R"({"organize_zoom":0})", "organize_zoom", "0.5"},
        Row{R"({"fill_text_size":3})", "fill_text_size", "10.0"},
        Row{R"({"fill_text_size":301})", "fill_text_size", "10.0"},
        Row{R"({"fill_text_size":12.5})", "fill_text_size", "12.5"},
        Row{R"({"fill_text_border":12.5})", "fill_text_border", "0.0"},
        Row{R"({"fill_text_color":[1,0,2]})", "fill_text_color", "[0.0,0.0,0.0]"},
        Row{R"({"fill_text_color":[1,0,0.5]})", "fill_text_color", "[1.0,0.0,0.5]"},
        Row{R"({"fill_text_border_color":[2,-1,0.5]})", "fill_text_border_color", "[1.0,0.0,0.5]"},
        Row{R"({"fill_text_border_color":"red"})", "fill_text_border_color", "null"},
        Row{R"({"fill_text_border_shape":"oval"})", "fill_text_border_shape", R"("Oval")"},
        Row{R"({"ui_scale":4})", "ui_scale", "null"},
        Row{R"({"ui_scale":1.25})", "ui_scale", "1.25"},
        Row{R"({"ui_scale":0.4999999850988388})", "ui_scale", "0.5"},
        Row{R"({"author":"  Ann Lee  "})", "author", R"("Ann Lee")"},
        Row{R"({"author":"   "})", "author", R"("tester")"},
        Row{R"({"print_paper":"a4"})", "print_paper", R"("A4")"},
        Row{R"({"print_paper":"A3"})", "print_paper", R"("A3")"},
        Row{R"({"ocr_language":"EN"})", "ocr_language", R"("auto")"},
        Row{R"({"ocr_language":"en"})", "ocr_language", R"("en")"},
        Row{R"({"ocr_before_edit":"  REPLACE "})", "ocr_before_edit", R"("overwrite")"},
        Row{R"({"ocr_before_edit":"sometimes"})", "ocr_before_edit", R"("never")"},
        Row{R"({"language":"AUTO"})", "language", R"("auto")"},
        Row{R"({"language":"RU"})", "language", R"("ru")"},
        Row{R"({"language":"de"})", "language", R"("auto")"},
        Row{R"({"javascript":false})", "javascript", "false"},
        Row{R"({"javascript":"no"})", "javascript", "true"},
        Row{R"({"theme":"Dark"})", "theme", R"("Dark")"},
        Row{R"({"theme":"dark"})", "theme", R"("System")"},
        Row{R"({"scroll_speed":"FAST"})", "scroll_speed", R"("normal")"},
        Row{R"({"scroll_speed":"Slow"})", "scroll_speed", R"("normal")"},
        Row{R"({"scroll_speed":"fast"})", "scroll_speed", R"("fast")"},
        Row{R"({"animation_effects":"OFF"})", "animation_effects", R"("system")"},
        Row{R"({"animation_effects":"off"})", "animation_effects", R"("off")"},
        Row{R"({"animation_effects":{"off":null}})", "animation_effects", R"("off")"},
        Row{R"({"animation_effects":{"on":1}})", "animation_effects", R"("system")"},
        Row{R"({"default_mode":"Edit"})", "default_mode", R"("all")"},
        Row{R"({"default_layout":" Two-Up "})", "default_layout", R"("two-up")"},
        Row{R"({"default_layout":"three-up"})", "default_layout", R"("continuous")"},
        Row{R"({"default_zoom":"125%"})", "default_zoom", R"("125%")"},
        Row{R"({"default_zoom":"7%"})", "default_zoom", R"("fit-width")"},
        Row{R"({"dialog_dir":""})", "dialog_dir", "null"},
        Row{R"({"dialog_dir":"/home/a"})", "dialog_dir", R"("/home/a")"},
        Row{R"({"docking_right":"Search"})", "docking_right", R"("Search")"},
        Row{R"({"docking_right":"search"})", "docking_right", "null"},
        Row{R"({"combine_view":"list"})", "combine_view", R"("list")"},
        Row{R"({"combine_view":"List"})", "combine_view", R"("grid")"},
        Row{R"({"pinned_tools":["edit","nope","edit","ocr","redact"]})", "pinned_tools", R"(["edit","redact"])"},
        Row{R"({"reading_colors":{"params":{"text":[255,255,255],"background":[0,0,0],"only_black":true,"line_art":false}}})",
            "reading_colors",
            R"({"params":{"background":[0,0,0],"line_art":false,"only_black":true,"text":[255,255,255]}})"},
        Row{R"({"reading_colors":{"params":{"text":[256,0,0],"background":[0,0,0],"only_black":true,"line_art":false}}})",
            "reading_colors", R"({"params":null})"},
        Row{R"({"units":"points","unknown_member":[1,2,3]})", "units", R"("points")"},
        Row{R"({"units":{"centimetres":null}})", "units", R"("centimetres")"},
        Row{R"({"units":{"centimetres":1}})", "units", R"("millimetres")"}));

// A stored speed that is not one of the three names keeps the default and
// says so in the log, naming what it found and the three it may be.
TEST(PrefsRecord, AnUnreadableScrollSpeedIsLoggedWithTheThreeNames) {
  struct Case {
    const char* stored;
    const char* found;  // in the warning; null: no warning
    ScrollSpeed speed;
  };
  // The first three fail for wrong case, a trailing space and a wrong type. The last record has no
  // scroll_speed at all, which must give the default without a warning.
  const Case cases[] = {
      {R"({"scroll_speed":"Fast"})", "\"Fast\"", ScrollSpeed::Normal},
      {R"({"scroll_speed":"fast "})", "\"fast \"", ScrollSpeed::Normal},
      {R"({"scroll_speed":2})", "2", ScrollSpeed::Normal},
      {R"({"scroll_speed":"slow"})", nullptr, ScrollSpeed::Slow},
      {R"({"theme":"Dark"})", nullptr, ScrollSpeed::Normal},
  };
  for (const Case& c : cases) {
    // Target and message are copied into strings of their own, so they can be checked after the
    // restore has finished.
    std::vector<std::pair<std::string, std::string>> logged;
    // The sink is shared by the whole process and holds a reference to this iteration's vector, so
    // it may stay installed only as long as that vector lives.
    quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
      if (r.level == quarn_platform::log::Level::Warn) logged.emplace_back(r.target, r.message);
    });
    const Preferences p = restored(c.stored);
    // The sink is cleared before the checks because a failing ASSERT returns from the test at
    // once. Clearing it later could leave a sink that writes into a destroyed vector during the
    // next test.
    quarn_platform::log::set_sink({});
    EXPECT_EQ(p.scroll_speed, c.speed) << c.stored;
    if (!c.found) {
      EXPECT_TRUE(logged.empty()) << c.stored;
      continue;
    }
    // This stops the test when the count is wrong, since the lines below read logged[0]. It also
    // shows that one bad value gives one warning, not several.
    ASSERT_EQ(logged.size(), 1u) << c.stored;
    EXPECT_EQ(logged[0].first, "quarn_desktop::prefs");
    const std::string& text = logged[0].second;
    EXPECT_TRUE(text.starts_with("stored scroll_speed not read: ")) << text;
    // The found value appears as JSON, quotes included, so the trailing space in "fast " can be
    // seen in the log and a number is told apart from a string.
    EXPECT_NE(text.find(c.found), std::string::npos) << text;
    EXPECT_NE(text.find(R"(expected one of "slow", "normal", "fast")"), std::string::npos) << text;
  }
}

// Unlike the pinned folders, this list is read as one unit: either every entry reads and the list
// is then cut, or the member counts as unreadable and the list stays empty.
TEST(PrefsRecord, RecentIsReadWholeAndCutToTheLimit) {
  // Builds an entry with all four members, for example entry(3) has the name f3 and the path
  // /d/f3. The test then damages one of them.
  auto entry = [](int i) {
    return json{{"name", "f" + std::to_string(i)}, {"path", "/d/f" + std::to_string(i)}, {"pages", 1}, {"size", 9}};
  };
  json list = json::array();
  for (int i = 0; i < 20; ++i) list.push_back(entry(i));

  Preferences p = fresh();
  const Restored r = restore(p, json{{"recent", list}}.dump());
  EXPECT_EQ(p.recent.size(), 12u);  // the default limit applies when none is stored
  // The returned list for checking holds all 20 stored entries, taken before the cut to 12, so a
  // caller gets more entries here than p.recent keeps.
  EXPECT_EQ(r.recent_check.size(), 20u);
  EXPECT_EQ(p.recent.front().path, "/d/f0");

  // One entry without its size makes the whole member unreadable.
  json bad = list;
  // Only the fourth of 20 entries is damaged, yet the result is an empty list, not one of 19
  // entries.
  bad[3].erase("size");
  EXPECT_TRUE(restored(json{{"recent", bad}}.dump()).recent.empty());

  // A stored limit of 0 is valid and keeps nothing. The dump sorts its keys, so "recent" stands
  // before "recent_limit" in the text, and the list still has to be cut by the limit that follows
  // it.
  Preferences zero = restored(json{{"recent", list}, {"recent_limit", 0}}.dump());
  EXPECT_TRUE(zero.recent.empty());
  // An empty list is saved as an empty array, not as null.
  EXPECT_EQ(written(zero).at("recent"), json::array());
}

// A font face is written path, family, face inside the otherwise sorted text.
// One incomplete face makes the whole list unreadable, as with "recent", and
// the log names the entry and the member it lacks.
TEST(PrefsRecord, FontFacesAreWrittenInTheirOrderAndAnIncompleteOneIsNamedInTheLog) {
  // The font files have to exist while restoring, because a face whose file cannot be read is
  // dropped. The directory object therefore has to outlive every restore in this test.
  quarn_testkit::TempDir dir;
  const std::string a = dir.touch("a.ttf").string();
  const std::string b = dir.touch("b.ttf").string();
  Preferences p = fresh();
  p.recent_fonts = {{a, "A Sans", "A Sans-Bold"}, {b, "B", "B"}};
  p.default_font = FontFace{b, "B", "B"};
  const std::string text = persist(p);
  // The expected text is put together by hand, since dumping an ordinary json object would sort
  // the keys to face, family, path. The path goes in unescaped, which works as long as it has no
  // quote or backslash.
  const std::string face_a = R"({"path":")" + a + R"(","family":"A Sans","face":"A Sans-Bold"})";
  const std::string face_b = R"({"path":")" + b + R"(","family":"B","face":"B"})";
  EXPECT_NE(text.find(R"("recent_fonts":[)" + face_a + "," + face_b + "]"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("default_font":)" + face_b + ","), std::string::npos) << text;
  // Only the faces use their own key order; the record around them must still begin with its
  // sorted members.
  EXPECT_TRUE(text.starts_with(R"({"actions":[],"always_default_view":false,)")) << text;
  EXPECT_EQ(restored(text).recent_fonts, p.recent_fonts);

  struct Case {
    json stored;
    const char* warning;  // null: none
    std::size_t faces;
  };
  // Entry numbers in the warnings count from 1, so the incomplete second face is "entry 2". The
  // third case shows that a face may also be stored as an array of path, family and face, which
  // reads without a warning. A null default_font means no font was chosen and is not an error.
  const Case cases[] = {
      {{{"recent_fonts", {{{"path", a}, {"family", "A"}, {"face", "A"}}, {{"path", b}, {"family", "B"}}}}},
       R"(stored recent_fonts not read: entry 2: missing member "face")", 0},
      {{{"recent_fonts", {{{"family", "A"}, {"face", "A"}}}}},
       R"(stored recent_fonts not read: entry 1: missing member "path")", 0},
      {{{"recent_fonts", {{{"path", a}, {"family", "A"}, {"face", "A"}}, json::array({b, "B", "B"})}}}, nullptr, 2},
      {{{"default_font", {{"path", b}, {"face", "B"}}}}, R"(stored default_font not read: missing member "family")",
       0},
      {{{"default_font", nullptr}}, nullptr, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> logged;
    // Here the target is part of the filter, so warnings from other parts of the program cannot
    // upset the exact comparison of messages below.
    quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
      if (r.level == quarn_platform::log::Level::Warn && r.target == "quarn_desktop::prefs")
        logged.emplace_back(r.message);
    });
    const Preferences back = restored(c.stored.dump());
    // Cleared straight after the restore, before the vector it writes to goes out of scope.
    quarn_platform::log::set_sink({});
    EXPECT_EQ(back.recent_fonts.size(), c.faces) << c.stored;
    // The whole vector is compared, so there must be exactly one message and its wording must
    // match in full.
    if (c.warning)
      EXPECT_EQ(logged, std::vector<std::string>{c.warning}) << c.stored;
    else
      EXPECT_TRUE(logged.empty()) << c.stored;
  }
}

TEST(PrefsRecord, PinnedFoldersKeepEightDistinctCleanedFolders) {
  // The second "/a" is a duplicate, "" is empty and 7 is not a string. Each is skipped by itself
  // without making the list unreadable. With ten more folders added, eleven usable ones remain for
  // eight places.
  json folders = json::array({"/a", "/a", "", 7});
  for (int i = 0; i < 10; ++i) folders.push_back("/f" + std::to_string(i));
  Preferences p = fresh();
  const Restored r = restore(p, json{{"pinned_folders", folders}}.dump());
  EXPECT_TRUE(r.pinned_folders_replaced);
  // The list fills in stored order after the skipping: "/a" takes the first place and /f0 to /f6
  // the other seven, so /f7, /f8 and /f9 are cut off.
  EXPECT_EQ(p.pinned_folders, (std::vector<std::string>{"/a", "/f0", "/f1", "/f2", "/f3", "/f4", "/f5", "/f6"}));

  Services services;
  // Stands in for the owner's path cleaning. It returns a changed path for /f folders and nothing
  // for any other, so the test can see both that the cleaned form is what gets stored and that a
  // refused folder is dropped.
  services.clean_folder = [](std::string_view s) -> std::optional<std::string> {
    if (s.starts_with("/f")) return std::string(s) + "/";
    return std::nullopt;
  };
  Preferences q = fresh();
  restore(q, json{{"pinned_folders", {"/x", "/f1", "/f1"}}}.dump(), services);
  // "/x" is refused and both "/f1" entries clean to "/f1/", which is kept once.
  EXPECT_EQ(q.pinned_folders, (std::vector<std::string>{"/f1/"}));
}

TEST(PrefsRecord, AuthorKeepsTwoHundredCharactersNotBytes) {
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "\xC3\xA9";  // é
  const Preferences p = restored(json{{"author", long_name}}.dump());
  // Each character takes two bytes in UTF-8, so 200 characters are the first 400 of the 600 bytes.
  // A limit counted in bytes would keep only 100 characters.
  EXPECT_EQ(p.author, long_name.substr(0, 400));
}

// The three stored forms are applied in the order drawing, typed text, picture, and each one that
// reads replaces the one before. One that does not read leaves the earlier signature in place.
TEST(PrefsRecord, SignatureKindsReplaceInOrder) {
  // An empty drawing and a blank typed text: the drawing stands.
  Preferences a = restored(R"({"signature":[],"signature_text":"   "})");
  ASSERT_TRUE(a.signature);
  // An empty drawing still counts as a stored signature, one with no strokes. The blank text trims
  // to nothing and so does not replace it.
  EXPECT_EQ(std::get<SavedSig::Drawn>(a.signature->value).strokes.size(), 0u);

  // A stored picture must be one the signature code takes: a 1 × 1 PNG.
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAX+XDSwAAAABJRU5ErkJggg==";
  // All three forms are present and readable here, so the last one, the picture, must win.
  Preferences b = restored(R"({"signature":[[[1,2]]],"signature_text":" Ann ","signature_image":{"Image":")" + png +
                           R"("}})");
  ASSERT_TRUE(b.signature);
  const auto& image = std::get<SavedSig::Image>(b.signature->value);
  // The bytes held in memory are the decoded picture: 96 base64 characters, two of them padding,
  // make 70 bytes. The first byte below is the one every PNG file begins with.
  EXPECT_EQ(image.bytes.size(), 70u);
  EXPECT_EQ(image.bytes[0], 0x89);
  const json out = written(b);
  // The forms that lost are saved as null under their own keys, so the next restore finds only the
  // picture. Using at() also checks that the keys are present, because it throws on a missing one.
  EXPECT_EQ(out.at("signature"), nullptr);
  EXPECT_EQ(out.at("signature_text"), nullptr);
  EXPECT_EQ(out.at("signature_image"), (json{{"Image", png}}));
  // A picture that does not decode is ignored; the drawing before it stands.
  EXPECT_TRUE(std::holds_alternative<SavedSig::Drawn>(
      restored(R"({"signature":[[[1,2]]],"signature_image":{"Image":"iVBO"}})").signature->value));
  // Any kind of saved-signature object under "signature_image" replaces what came before.
  const Preferences typed_object =
      restored(R"({"signature":[[[1,2]]],"signature_text":"Ann","signature_image":{"Typed":"A. L."}})");
  ASSERT_TRUE(typed_object.signature);
  // The tag inside the object decides the kind, not the key it is stored under, so a typed
  // signature can come from "signature_image". Its text also wins over the "Ann" read before it.
  EXPECT_EQ(std::get<SavedSig::Typed>(typed_object.signature->value).text, "A. L.");
  const Preferences drawn_object = restored(R"({"signature_text":"Ann","signature_image":{"Drawn":[[[3,4],[5,6]]]}})");
  ASSERT_TRUE(drawn_object.signature);
  const auto& drawn = std::get<SavedSig::Drawn>(drawn_object.signature->value);
  ASSERT_EQ(drawn.strokes.size(), 1u);
  EXPECT_EQ(drawn.strokes[0].size(), 2u);

  // The single stroke has a point whose second coordinate is a string, so the drawing does not
  // read and the typed text becomes the signature.
  Preferences c = restored(R"({"signature":[[[1,"x"]]],"signature_text":" Ann ","initials":{"Typed":"AL","x":1}})");
  EXPECT_EQ(std::get<SavedSig::Typed>(c.signature->value).text, "Ann");  // the typed text, trimmed
  EXPECT_FALSE(c.initials);  // a tagged object has exactly one member
}

// Trimming has to work on whole characters, not bytes. The no-break space U+00A0, for example, is
// the two bytes C2 A0 in UTF-8, which a trim of ASCII white space would leave in place.
TEST(PrefsRecord, TypedSignatureIsTrimmedOfUnicodeWhiteSpace) {
  const struct {
    const char* stored;
    const char* kept;  // nullptr: nothing is restored
  } cases[] = {
      {"Ann", "Ann"},
      {"\t Ann Lee \n", "Ann Lee"},        // inner space stays
      {"\u00a0Ann\u3000", "Ann"},          // no-break and ideographic spaces
      {"\u2003\u205fAnn\u2028", "Ann"},    // em space, math space, line separator
      {"\u00a0\u3000 \t", nullptr},       // white space only: no typed signature
  };
  for (const auto& row : cases) {
    const Preferences p = restored(json{{"signature_text", row.stored}}.dump());
    if (row.kept == nullptr) {
      EXPECT_FALSE(p.signature) << row.stored;
      continue;
    }
    ASSERT_TRUE(p.signature) << row.stored;
    EXPECT_EQ(std::get<SavedSig::Typed>(p.signature->value).text, row.kept) << row.stored;
    // The trimmed text is also what the next save stores, so the outer spaces are gone for good
    // after one round trip.
    EXPECT_EQ(written(p).at("signature_text"), row.kept) << row.stored;
  }
}

// Initials use the same tagged objects as "signature_image", but there is one key for all three
// kinds and the object is saved back under it.
TEST(PrefsRecord, InitialsTakeAnyKindAndComeBackAsWritten) {
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAX+XDSwAAAABJRU5ErkJggg==";
  const Preferences image = restored(R"({"initials":{"Image":")" + png + R"("}})");
  ASSERT_TRUE(image.initials);
  EXPECT_EQ(std::get<SavedSig::Image>(image.initials->value).bytes.size(), 70u);
  EXPECT_EQ(written(image).at("initials"), (json{{"Image", png}}));

  const Preferences typed = restored(R"({"initials":{"Typed":"AL"}})");
  // Initials and signature are separate: reading one must not fill the other.
  EXPECT_FALSE(typed.signature);
  ASSERT_TRUE(typed.initials);
  EXPECT_EQ(std::get<SavedSig::Typed>(typed.initials->value).text, "AL");

  // Only the three kinds, spelled exactly, holding what each holds.
  for (const char* entry : {R"({"Drawn":5})", R"({"Sketch":[]})", R"({"typed":"AL"})", R"({"Typed":5})",
                            R"(["Typed","AL"])", R"({"Drawn":[[[1,null]]]})"})
    EXPECT_FALSE(restored(std::string(R"({"initials":)") + entry + "}").initials) << entry;

  // A typed signature is written under its own key alone.
  const json out = written(restored(R"({"signature_text":"Ann"})"));
  EXPECT_EQ(out.at("signature_text"), "Ann");
  EXPECT_EQ(out.at("signature"), nullptr);
  EXPECT_EQ(out.at("signature_image"), nullptr);
}

TEST(PrefsRecord, CommentStylesFollowEachToolsRules) {
  const Preferences p = restored(R"({"comment_styles":[
      {"tool":"comment.square","text_opacity":0.5,"fill_opacity":2,"opacity":0,"width":500},
      {"tool":"comment.ink","border_shape":"Oval","color":[2,0.5,-1]},
      {"tool":"comment.freetext","border_shape":"oval","fill":[0,0,1]},
      {"tool":"comment.unknown","opacity":0.5}]})");
  const json styles = written(p).at("comment_styles");
  // Finds the saved style of one tool, returned as a copy. For a tool that is not there it gives a
  // null json, and the at() call on that throws, so a missing style fails the test instead of
  // passing unnoticed.
  auto style = [&](std::string_view tool) {
    for (const auto& s : styles)
      if (s.at("tool") == tool) return s;
    return json();
  };
  // The stored 0.5 is dropped because a square has no text opacity to set, while the other members
  // of the same entry are still applied.
  EXPECT_EQ(style("comment.square").at("text_opacity"), nullptr);
  EXPECT_EQ(style("comment.square").at("fill_opacity"), 1.0);
  // An opacity of 0 is raised to 0.1. The comparison also needs the value saved as the short
  // decimal 0.1, as a float widened to double would give 0.10000000149 and not match.
  EXPECT_EQ(style("comment.square").at("opacity"), json::parse("0.1"));
  EXPECT_EQ(style("comment.square").at("width"), 100.0);
  // Whether a shape is accepted depends on the tool: ink stays with Rectangle although "Oval" is a
  // valid name, while freetext takes "oval" in any case and saves it as "Oval".
  EXPECT_EQ(style("comment.ink").at("border_shape"), "Rectangle");
  // Each channel is clamped on its own, so 2 becomes 1.0 and -1 becomes 0.0 while 0.5 is kept.
  EXPECT_EQ(style("comment.ink").at("color"), json::parse("[1.0,0.5,0.0]"));
  EXPECT_EQ(style("comment.freetext").at("border_shape"), "Oval");
  EXPECT_EQ(style("comment.freetext").at("fill"), json::parse("[0.0,0.0,1.0]"));
  // There is one style per known tool however many were stored: the unknown tool adds none, and
  // the tools that the record does not mention keep their default styles.
  EXPECT_EQ(styles.size(), kCommentTools.size());

  // A list in the tools' own order, as earlier builds wrote it, reads whole.
  json older = written(fresh()).at("comment_styles");
  // The place of a style's tool in kCommentTools, used as its sort key. The saved text uses a
  // different order, beginning with comment.freehand_highlight.
  auto rank = [](const json& e) {
    return std::ranges::find(kCommentTools, e.at("tool").get<std::string>()) - kCommentTools.begin();
  };
  std::sort(older.begin(), older.end(), [&](const json& a, const json& b) { return rank(a) < rank(b); });
  // Proves that the sort really changed the order, so that the restore below does not simply read
  // the list as persist wrote it.
  ASSERT_EQ(older.front().at("tool"), "comment.note");
  // No tool has a default width of 3.0, so a style that was skipped while reading shows up by its
  // width.
  for (auto& e : older) e["width"] = 3.0;
  const json back = written(restored(json{{"comment_styles", older}}.dump())).at("comment_styles");
  ASSERT_EQ(back.size(), kCommentTools.size());
  for (const auto& e : back) EXPECT_EQ(e.at("width"), 3.0) << e.at("tool");
}

// The program's own text has null for the saved marks it doesn't hold; that,
// and a mark that can't be read, are passed over without a word.
TEST(PrefsRecord, SavedMarksThatDoNotReadAreSkippedSilently) {
  Preferences typed = fresh();
  typed.signature = SavedSig{SavedSig::Typed{"Ann"}};
  // The first two records are what persist writes itself, without a signature and with a typed
  // one. The others hold nulls, a picture that is not accepted, an object with two members, an
  // unknown kind and a bare string.
  const std::string cases[] = {
      persist(fresh()),
      persist(typed),
      R"({"signature_image":null,"initials":null})",
      R"({"signature_image":{"Image":"aGVsbG8="},"initials":{"Typed":"AL","x":1}})",
      R"({"signature_image":{"Sketch":[]},"initials":"AL"})",
  };
  for (const std::string& text : cases) {
    std::vector<std::string> logged;
    quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
      // Unlike the sinks above, this one takes every level ordered up to Warn, from any target,
      // because the test expects complete silence.
      if (r.level <= quarn_platform::log::Level::Warn) logged.emplace_back(r.message);
    });
    const Preferences p = restored(text);
    quarn_platform::log::set_sink({});
    EXPECT_TRUE(logged.empty()) << text << ": " << (logged.empty() ? "" : logged.front());
    // In none of the five records can the initials be read: they are null, an object with a second
    // member, or a plain string without a kind.
    EXPECT_FALSE(p.initials) << text;
  }
}

// Reading starts from the three default tools and replaces a slot only when the stored value at
// the same place is a known tool. The stored value must be an array of exactly three for any slot
// to be considered.
TEST(PrefsRecord, GroupToolsReadSlotBySlot) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      {R"(["comment.attach","comment.caret","comment.eraser"])", R"(["comment.attach","comment.caret","comment.eraser"])"},
      // An unknown id or a non-string leaves its slot alone.
      {R"(["comment.callout","comment.nothing",7])", R"(["comment.callout","comment.highlight","comment.ink"])"},
      // Not three values: the defaults.
      {R"(["comment.callout","comment.caret"])", R"(["comment.note","comment.highlight","comment.ink"])"},
      {R"({"0":"comment.callout"})", R"(["comment.note","comment.highlight","comment.ink"])"},
  };
  for (const auto& c : cases) {
    const Preferences p = restored(json{{"group_tools", json::parse(c.stored)}}.dump());
    EXPECT_EQ(written(p).at("group_tools"), json::parse(c.expected)) << c.stored;
  }
}

// A stored object without "placed" is the old form, and whether the user placed the hotbar is
// worked out from its position, direction and dock. In the first case only the placement is reset,
// to [0.0,0.0] and vertical, while the tools are kept. In the second, 0.4 instead of 0.5 is enough
// to count as placed. In the array the values stand for tools, position and vertical in that
// order, and the repeated "b" is kept once.
TEST(PrefsRecord, HotbarReadsBothFormsAndTheOldPlacementRule) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      // Before "placed" existed, at the old default spot: never placed.
      {R"({"tools":["a"],"position":[0.5,0],"vertical":false,"dock":null})",
       R"({"button_size":32.0,"dock":null,"full_side":false,"placed":false,"position":[0.0,0.0],"tools":["a"],"vertical":true})"},
      // Any other old hotbar was placed by the user.
      {R"({"position":[0.4,0],"vertical":false})",
       R"({"button_size":32.0,"dock":null,"full_side":false,"placed":true,"position":[0.4,0.0],"tools":[],"vertical":false})"},
      // The array form is always the old form; a shorter array leaves the rest missing.
      {R"([["b","b"],[3,4],true])",
       R"({"button_size":32.0,"dock":null,"full_side":false,"placed":true,"position":[3.0,4.0],"tools":["b"],"vertical":true})"},
      {R"({"placed":false,"dock":"left","button_size":40})",
       R"({"button_size":40.0,"dock":"left","full_side":false,"placed":false,"position":[0.0,0.0],"tools":[],"vertical":true})"},
      // A member of the wrong type: the default hotbar.
      {R"({"placed":true,"vertical":"yes"})",
       R"({"button_size":32.0,"dock":null,"full_side":false,"placed":false,"position":[0.0,0.0],"tools":[],"vertical":true})"},
  };
  for (const auto& c : cases) {
    const Preferences p = restored(json{{"hotbar", json::parse(c.stored)}}.dump());
    EXPECT_EQ(written(p).at("hotbar"), json::parse(c.expected)) << c.stored;
  }
}

// Order and widths are judged separately, so a bad order does not discard good widths and the
// other way round.
TEST(PrefsRecord, CombineColumnsFallBackPartByPart) {
  // The order has five names, but "name" occurs twice and "warnings" not at all, so the default
  // order is used. Four widths for five columns are not enough, so the widths become automatic.
  const json a = written(restored(
      R"({"combine_columns":{"order":["name","name","pages","size","modified"],"widths":[1,2,3,4]}})"));
  EXPECT_EQ(a.at("combine_columns"),
            json::parse(R"({"order":["name","pages","size","modified","warnings"],"widths":null})"));
  // Widths are listed in the fixed order name, pages, size, modified, warnings, not in the
  // displayed order. The first value, 50, is therefore the width of name and rises to 120; taken
  // as size, the first column shown, it would become 60. The second, 5000, belongs to pages and
  // falls to 4000.
  const json b = written(restored(
      R"({"combine_columns":{"order":["size","name","pages","warnings","modified"],"widths":[50,5000,100,100,100.5]}})"));
  // Widths come back within each column's own bounds (name 120, pages 110,
  // size 60, modified 80, warnings 100; at most 4000).
  EXPECT_EQ(b.at("combine_columns"), json::parse(R"({"order":["size","name","pages","warnings","modified"],)"
                                                 R"("widths":[120.0,4000.0,100.0,100.0,100.5]})"));
  // Automatic widths are written as a null "widths", never left out.
  const Preferences automatic =
      restored(R"({"combine_columns":{"order":["pages","name","size","modified","warnings"],"widths":null}})");
  EXPECT_FALSE(automatic.combine_columns.widths);
  EXPECT_EQ(written(automatic).at("combine_columns"),
            json::parse(R"({"order":["pages","name","size","modified","warnings"],"widths":null})"));
  // An order must name all five columns, so a single name gives the default order. One null among
  // the widths makes all of them automatic, even though 300 would be valid.
  const json c = written(restored(R"({"combine_columns":{"order":["name"],"widths":[300,null,100,100,100]}})"));
  EXPECT_EQ(c.at("combine_columns"),
            json::parse(R"({"order":["name","pages","size","modified","warnings"],"widths":null})"));
}

TEST(PrefsRecord, StampsAndActionsDropWhatDoesNotDecode) {
  // Stamps are refused one at a time: for data that is not base64, a negative page, an array
  // without all five values, a value of another type, a missing name, or a repeated member, even
  // when both values are equal. An ordinary nlohmann parse keeps one value per key, so repeats
  // have to be noticed while the text is being parsed.
  const Preferences p = restored(R"({
      "custom_stamps":[{"category":"c","name":"n","file":"/f.pdf","page":0,"data":"AAEC","more":1},
                       {"category":"c","name":"bad","file":"/f.pdf","page":0,"data":"AA="},
                       {"category":"c","name":"n2","file":"/f.pdf","page":-1,"data":"AAEC"},
                       ["c","array","/g.pdf",2,"AAEC"],
                       ["c","four","/g.pdf",2],
                       7,
                       {"category":"c","file":"/f.pdf","data":"AAEC"},
                       {"category":"c","name":"no page","file":"/f.pdf","data":"AAEC"},
                       {"category":"c","name":"dup1","name":"dup2","file":"/f.pdf","page":0,"data":"AAEC"},
                       {"category":"c","name":"same twice","file":"/f.pdf","data":"AAEC","data":"AAEC"},
                       {"category":"c","name":"inner","file":"/f.pdf","data":"AAEC","more":{"a":1,"a":2}}],
      "actions":[{"name":"A","description":"d","steps":[["sanitize",""],["set_title","T"]]},
                 {"name":"B","description":"d","steps":[["format_disk",""]]},
                 {"name":"C","steps":[["add_footer",7],"sanitize",["flatten_fields"]]},
                 {"name":"D"}]})");
  // A record naming one of its members twice is skipped; a repeat inside a
  // member it ignores is not its own.
  ASSERT_EQ(p.custom_stamps.size(), 4u);
  EXPECT_EQ(p.custom_stamps[0].name, "n");
  // The array form gives category, name, file, page and data in that order. The expected stamp has
  // its own newly made buffer, so the two can only be equal if the bytes are compared and not the
  // shared pointers.
  EXPECT_EQ(p.custom_stamps[1], (CustomStamp{"c", "array", "/g.pdf", 2, stamp_bytes({0, 1, 2})}));
  EXPECT_EQ(p.custom_stamps[2].name, "no page");
  // A missing page means the first one, 0, whereas the stamp with page -1 above was dropped.
  EXPECT_EQ(p.custom_stamps[2].page, 0u);
  EXPECT_EQ(p.custom_stamps[3].name, "inner");
  // An unknown or malformed step is skipped, the action kept (with no steps
  // when none is left); one without a name or steps is not an action.
  ASSERT_EQ(p.actions.size(), 3u);
  using quarn_engine::actions::Step;
  using quarn_engine::actions::StepKind;
  // Steps are stored as pairs of a step name and its text and keep their stored order, which is
  // the order the action lists them in.
  EXPECT_EQ(p.actions[0].steps, (std::vector<Step>{{StepKind::Sanitize, ""}, {StepKind::SetTitle, "T"}}));
  // An action read from the record is the user's own, not one of the built-in ones.
  EXPECT_FALSE(p.actions[0].builtin);
  EXPECT_EQ(p.actions[1].name, "B");
  // Its only step has an unknown name, so the action remains with an empty list.
  EXPECT_TRUE(p.actions[1].steps.empty());
  EXPECT_EQ(p.actions[2].name, "C");
  EXPECT_EQ(p.actions[2].description, "");
  // The 7 is not text, so the footer step is kept with an empty one; a step with a name alone is
  // treated the same way. The bare string "sanitize" is not an array and is skipped.
  EXPECT_EQ(p.actions[2].steps, (std::vector<Step>{{StepKind::AddFooter, ""}, {StepKind::FlattenFields, ""}}));
}

TEST(PrefsRecord, ACustomStampOfAtMostFourMebibytesIsKept) {
  // Tests the largest size that is kept and the first that is not. The limit counts decoded bytes:
  // with a limit of four mebibytes, both sizes encode to 5592408 base64 characters, so the length
  // of the stored text could not tell them apart.
  for (const auto& [size, kept] : {std::pair{kMaxCustomStampBytes, true}, std::pair{kMaxCustomStampBytes + 1, false}}) {
    const std::vector<std::uint8_t> bytes(size, 0x5a);
    const std::string record = R"({"custom_stamps":[{"category":"c","name":"big","file":"/f.pdf","page":0,"data":")" +
                               quarn_platform::base64::encode(bytes) + "\"}]}";
    EXPECT_EQ(restored(record).custom_stamps.size(), kept ? 1u : 0u) << size;
  }
}

TEST(PrefsRecord, OwnersChecksAreConsulted) {
  Services services;
  // An error from this callback makes restore keep the default format, while success lets the
  // stored one through. The test calls restore once for each outcome.
  services.set_date_format = [](std::string_view f) -> std::expected<void, std::string> {
    if (f == "bogus") return std::unexpected("unknown date format");
    return {};
  };
  bool diagnostics = false;
  // Restoring has a side effect here: the stored diagnostic_log value is handed to the owner, and
  // the captured flag shows that the call was made.
  services.set_diagnostics = [&](bool on) { diagnostics = on; };
  // Ignores the stored layout and returns a fixed result, so the test depends only on what restore
  // does with that result.
  services.restore_side_panels = [](const json&) {
    return Services::SidePanelsRestored{json{{"version", 1}}, true, true};
  };
  Preferences p = restored(
      R"({"date_format":"bogus","diagnostic_log":true,"docking_right":"Search","default_font":{"path":"/nonexistent/font.ttf","family":"F","face":"R"}})",
      services);
  EXPECT_EQ(p.date_format, "m/d/yyyy");
  EXPECT_TRUE(diagnostics);
  EXPECT_FALSE(p.docking_right);  // the side-panel layout fixes the right-hand dock
  EXPECT_EQ(p.tools_open, true);
  EXPECT_FALSE(p.default_font);   // a face whose file cannot be read
  // A second restore starts again from the defaults, so nothing from the first record is carried
  // over into this check.
  p = restored(R"({"date_format":"d mmmm yyyy"})", services);
  EXPECT_EQ(p.date_format, "d mmmm yyyy");
}

// The values set here lie within the limits that restore applies, for example a recent_limit of 30
// where the most is 50. A value outside them would be changed on reading, and the two texts would
// differ for that reason alone. The fractions are ones that a float holds exactly.
TEST(PrefsRecord, RoundTripKeepsEveryChangedMember) {
  Preferences p = fresh();
  // In memory the dock is an index, while the saved text holds a panel's name such as "Search", so
  // this member is translated in both directions.
  p.docking_right = 2;
  p.dialog_dir = "/home/u/Documents";
  p.recent = {{"a.pdf", "/d/a.pdf", 3, 1000}, {"b.pdf", "/d/b.pdf", 1, 10}};
  p.reopen_last_session = true;
  p.last_views = {{"/d/a.pdf", "150%", "two-up", 4, true}};
  p.theme = ThemePreference::Light;
  p.scroll_speed = ScrollSpeed::Slow;
  p.animation_effects = AnimationEffects::Off;
  p.default_mode = Mode::Sign;
  p.default_layout = {true, false};
  p.default_zoom = Zoom{Zoom::Fit::Page, 1};
  p.units = Unit::Inches;
  p.language = "es";
  p.reading_colors = ReadingColors{{1, 2, 3}, {4, 5, 6}, true, true};
  p.ui_scale = 1.5f;
  p.fill_text_size = 14;
  p.fill_text_border = 2;
  p.fill_text_border_color = Color{0.25f, 0.5f, 1};
  p.fill_text_border_shape = BorderShape::Circle;
  p.date_language = "ru";
  p.author = "Ann";
  p.comment_styles[3].color = {0.5f, 0.25f, 0};
  // One stroke of two points; together with the typed initials below, two of the three kinds of
  // saved mark make the round trip.
  p.signature = SavedSig{SavedSig::Drawn{{{{1.5f, 2}, {3, 4}}}}};
  p.initials = SavedSig{SavedSig::Typed{"AL"}};
  p.custom_stamps = {{"Mine", "OK", "/s.pdf", 2, stamp_bytes({0, 1, 2})}};
  p.actions = {{"Clean",
                "all",
                {{quarn_engine::actions::StepKind::Sanitize, ""}, {quarn_engine::actions::StepKind::AddFooter, "F"}},
                false}};
  p.javascript = false;
  p.combine_grid = false;
  p.combine_zoom = 2.5f;
  p.ocr_before_edit = OcrBeforeEdit::IfNoTextLayer;
  p.ocr_language = "ru";
  p.recent_limit = 30;
  p.fill_text_color = {0, 0, 1};
  p.pinned_tools = {"edit", "compare"};
  p.hotbar.tools = {"select"};
  p.hotbar.placed = true;
  p.hotbar.dock = "left";
  p.organize_zoom = 0.75f;
  p.print_paper = 0;
  p.ocr = json{{"language", "en"}};
  p.redact_prefs = json{{"fill", true}};

  const std::string text = persist(p);
  const Preferences back = restored(text);
  // Comparing the two saved texts covers all that persist writes without a check for each member.
  // A member that persist left out would be absent from both, so a new one has to be added to
  // persist before this line can see it.
  EXPECT_EQ(persist(back), text);
  // The saved text has no key for dark; restore works it out from the theme, and Light must give
  // false.
  EXPECT_TRUE(back.dark == false && back.theme == ThemePreference::Light);
}

TEST(PrefsRecord, LastViewsAndSessionAreWrittenFromTheOpenTabs) {
  using quarn_desktop::prefs::last_session::LastSession;
  using quarn_desktop::prefs::last_view::LastView;
  Preferences p = fresh();
  p.last_views = {{"/d/b.pdf", "fit-page", "single", 1, false}, {"/d/c.pdf", "fit-width", "single", 2, false}};
  PersistContext ctx;
  // The file b.pdf is both open and remembered, with different zoom, layout and page, so the test
  // can see how the two lists are merged.
  ctx.open_views = {{"/d/a.pdf", "fit-width", "continuous", 0, false}, {"/d/b.pdf", "200%", "two-up", 5, true}};
  ctx.open_session = LastSession{{{"/d/a.pdf", 0}, {"/d/b.pdf", 5}}, "/d/b.pdf"};
  ctx.captured_session = LastSession{{{"/d/z.pdf", 1}}, std::nullopt};

  json out = json::parse(persist(p, ctx));
  std::vector<std::string> paths;
  for (const auto& v : out.at("last_views")) paths.push_back(v.at("path"));
  // Open tabs come first in their own order, followed by remembered views of files that are not
  // open. The old entry for b.pdf gives way to the open one, so each path appears once.
  EXPECT_EQ(paths, (std::vector<std::string>{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));
  EXPECT_EQ(out.at("last_session"), nullptr);  // reopening is off

  p.reopen_last_session = true;
  out = json::parse(persist(p, ctx));
  // While the program is running, the session is taken from the tabs open now, not from the
  // captured one.
  EXPECT_EQ(out.at("last_session").at("active"), "/d/b.pdf");
  // During closing the captured session is used instead of the open tabs, which shows in the
  // result naming z.pdf. Its page is saved as it is held, and having no active file is saved as
  // null.
  ctx.closing = true;
  out = json::parse(persist(p, ctx));
  EXPECT_EQ(out.at("last_session"), json::parse(R"({"active":null,"files":[{"page":1,"path":"/d/z.pdf"}]})"));
}

TEST(PrefsTheme, ChoosingTheThemeBeforeAndAfterTheFirstFrame) {
  Preferences p = fresh();
  // A null context stands for the time before the first frame: no system theme is known yet and
  // there is nothing to apply a theme to. System then means light, while an explicit Dark works at
  // once.
  set_theme_preference(p, ThemePreference::System, nullptr);
  EXPECT_FALSE(p.dark);
  set_theme_preference(p, ThemePreference::Dark, nullptr);
  EXPECT_TRUE(p.dark);

  int applied = 0;
  // Counts the calls and ignores which theme is applied. The two calls above had no context and so
  // are not part of the count.
  ThemeContext gui{SystemTheme::Dark, [&](bool) { ++applied; }};
  set_theme_preference(p, ThemePreference::System, &gui);
  EXPECT_TRUE(p.dark);
  gui.system.reset();
  set_theme_preference(p, ThemePreference::System, &gui);
  EXPECT_FALSE(p.dark);  // no system theme reported: light
  set_theme_preference(p, ThemePreference::Dark, &gui);
  set_theme_preference(p, ThemePreference::Dark, &gui);
  // One call for each of the four choices made with a context, including the last, which repeats
  // Dark and changes nothing.
  EXPECT_EQ(applied, 4);  // applied every time, changed or not
}

// A date source without a clock: it hands back the format instead of a date and remembers which
// language it was asked for, so the tests do not depend on the day they run.
class FakeDates : public DateSession {
 public:
  std::optional<std::string> language;
  // Mutable because today_text is const in the interface but has to record its argument.
  mutable std::string asked;
  std::optional<std::string> date_language() const override { return language; }
  std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                     std::string_view lang) const override {
    // The refusal comes before the language is recorded, so after a failed call asked still holds
    // the language of the previous one.
    if (format && *format == "qq") return std::unexpected("unknown token qq");
    asked = std::string(lang);
    return std::string(format.value_or("m/d/yyyy"));
  }
};

// While the session has no date language, the interface language is used if it is supported: "ru"
// and "es" pass through, and "de" falls back to "en". Once the session names "ru", that is used
// although the interface is "en".
TEST(PrefsTheme, DateLanguageFollowsTheSessionThenTheInterface) {
  FakeDates dates;
  EXPECT_TRUE(date_text(dates, "d mmmm yyyy", "ru"));
  EXPECT_EQ(dates.asked, "ru");
  EXPECT_TRUE(date_text(dates, "d mmmm yyyy", "es"));
  EXPECT_EQ(dates.asked, "es");
  EXPECT_TRUE(date_text(dates, std::nullopt, "de"));
  EXPECT_EQ(dates.asked, "en");
  dates.language = "ru";
  // Without a format the fake answers with its own default, which shows that date_text passes on
  // the absence of a format rather than filling one in.
  EXPECT_EQ(date_text(dates, std::nullopt, "en").value(), "m/d/yyyy");
  EXPECT_EQ(dates.asked, "ru");
  // The error text from the date source reaches the caller unchanged.
  EXPECT_EQ(date_text(dates, "qq", "en").error(), "unknown token qq");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
