#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/options/number_text.hpp"
#include "quarn_desktop/options/options.hpp"
#include "quarn_desktop/state/types.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop;
using options::AppState;
using options::Services;
using options::ViewState;

// An application with one ten-page document on screen, and services that
// stand for the engine session, the command table and the layer list.
struct Fixture {
  AppState app;
  // Some of these callbacks capture the fixture's own address, so a Fixture must stay where it was
  // built and not be copied or moved.
  Services services;
  // Two levels of optional: an empty outer one means the service was never called, an empty inner
  // one means it was called with no fixed language, as "auto" does.
  std::optional<std::optional<std::string>> date_language;  // what reached the session
  // The second name contains an equals sign, to test where NAME=on|off is split.
  std::map<std::string, bool> layers{{"Notes", true}, {"a=b", true}};

  // USER is overwritten for the whole process, not just for this fixture, so tests that run later
  // in the same process see it too.
  Fixture() {
    ::setenv("USER", "tester", 1);
    app.prefs = prefs::Preferences::defaults(prefs::Unit::Millimetres);
    // Ten pages make 9 the highest page index, which the clamping checks rely on.
    ViewState view;
    view.page_count = 10;
    app.views.push_back(view);
    app.active_tab = 0;
    // Only looks for a "y", which is enough to tell "d.m.yyyy" from "d.m" and to show that a
    // service's sentence reaches the caller unchanged.
    services.set_date_format = [](std::string_view f) -> std::expected<void, std::string> {
      if (f.find('y') == std::string_view::npos) return std::unexpected(std::string("the date format needs a year"));
      return {};
    };
    // " ru " with its spaces is accepted on purpose: it lets a test see that the value arrives
    // here untrimmed.
    services.set_date_language = [this](std::optional<std::string_view> l) -> std::expected<void, std::string> {
      if (l && *l != "en" && *l != "ru" && *l != " ru ")
        return std::unexpected("unknown date language \"" + std::string(*l) + "\" (use one of en, ru)");
      // Copied into an owned string, because the view is only good for as long as the caller's
      // text is.
      date_language = l ? std::optional<std::string>(std::string(*l)) : std::nullopt;
      return {};
    };
    services.is_command = [](std::string_view id) { return id == "file.open" || id == "edit.find"; };
    // Knows a single selection, "1-2", and answers with page indexes counted from zero. Any other
    // text is refused.
    services.parse_page_selection =
        [](std::string_view text, std::size_t) -> std::expected<std::vector<std::size_t>, std::string> {
      if (text == "1-2") return std::vector<std::size_t>{0, 1};
      return std::unexpected(std::string("bad page range"));
    };
    // Has three answers: nothing for an unknown layer, true when the visibility changed, false
    // when the layer was already that way. The caller needs the last two apart to decide whether
    // to redraw.
    services.set_layer_visible = [this](const ViewState&, std::string_view name, bool visible) -> std::optional<bool> {
      auto it = layers.find(std::string(name));
      if (it == layers.end()) return std::nullopt;
      const bool changed = it->second != visible;
      it->second = visible;
      return changed;
    };
    // Imitates the one command whose effect a test reads, leaving the Marks dialog on its
    // Background tab. Other commands do nothing.
    services.execute = [](AppState& a, std::string_view command) {
      if (command == "page.properties") {
        a.dialog = state::Dialog::of(state::DialogKind::Marks, static_cast<std::uint8_t>(state::MarkKind::Background));
      }
    };
  }

  std::expected<void, std::string> set(std::string_view name, std::string_view value) {
    return options::set_option(app, services, name, value);
  }
  // Goes to the first view whatever the active tab is, so it still works after a test has closed
  // or changed the tab. The reference is lost if views grows.
  ViewState& view() { return app.views[0]; }
};

// Turns the result into one string so that acceptance and refusal can be compared alike. The
// option is really set, so an accepted value changes the fixture.
std::string refusal(Fixture& f, std::string_view name, std::string_view value) {
  auto r = f.set(name, value);
  return r ? std::string("<accepted>") : r.error();
}

// Every option, with a value it takes and one it refuses with its sentence.
TEST(OptionsSet, RefusalTexts) {
  // The message is an owned string because some rows build theirs from the shared number
  // constants.
  struct Case {
    const char* name;
    const char* good;
    const char* bad;
    std::string message;
  };
  // Options with several limits have several rows. For rotate, 450 is 360 + 90 and 65430 is 181
  // turns and 270, so both are taken; 65610 is refused although it is 182 turns and 90, so the
  // size of the number counts as well as the angle. For page, 18446744073709551616 is one more
  // than 64 bits can hold, while 99999 is accepted in a ten-page document.
  const Case cases[] = {
      {"theme", "dark", "Dark", "theme must be light, dark, or system"},
      {"language", "RU", "de", "language must be one of auto, en, ru, es"},
      {"ui-scale", "125%", "%125", "ui-scale must be auto or a percentage, not %125"},
      {"ui-scale", "auto", "301", "ui-scale must be between 50% and 300%"},
      {"scroll_speed", "FAST", "quick", "scroll_speed must be slow, normal, or fast"},
      {"animation_effects", "Off", " off", "animation_effects must be system, on, or off"},
      {"invert_middle_drag", "true", "True", "invert_middle_drag must be true or false"},
      {"show_page_edge_shadows", "false", "no", "show_page_edge_shadows must be true or false"},
      {"update_check_at_start", "false", "0", "update_check_at_start must be true or false"},
      {"system-title-bar", "true", "on", "system-title-bar must be true or false"},
      {"secured-notice", "false", "", "secured-notice must be true or false"},
      {"hide-empty-highlight-hover", "true", "yes", "hide-empty-highlight-hover must be true or false"},
      {"comment-tool-pinned", "true", "1", "comment-tool-pinned must be true or false"},
      {"flatten-fill-sign", "true", " true", "flatten-fill-sign must be true or false"},
      {"always-default-view", "on", "true", "always-default-view must be on or off"},
      {"default-mode", "read", "READ", "default-mode must be all, read, edit, convert or sign"},
      {"default-layout", "TWO-UP", "three-up", "default-layout must be single, continuous, two-up or two-page"},
      {"default-continuous", "off", "Off", "default-continuous must be on or off"},
      {"default-zoom", "Fit-Page", "7", "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400"},
      {"default-page-gaps", "off", "none", "default-page-gaps must be on or off"},
      {"recent-files", "0", "51", "recent-files must be between 0 and 50"},
      {"recent-files", "+50", "ten", "recent-files must be between 0 and 50"},
      {"combine-view", "list", "table", "combine-view must be grid or list"},
      {"combine-zoom", "60", "59", "combine-zoom must be between 60 and 500"},
      {"combine-zoom", "500%", "nan", "combine-zoom must be between 60 and 500"},
      {"hotbar-size", "24", "64.5", "hotbar-size must be 24\u201364 pixels"},
      {"hotbar-size", "64", "big", "hotbar-size must be 24\u201364 pixels"},
      {"hotbar-side", "left", "middle", "hotbar-side must be float, left, right, top or bottom"},
      {"hotbar-full-side", "true", "on", "hotbar-full-side must be true or false"},
      {"hotbar-tools", "file.open", "file.open, nope", "Unknown hotbar command: nope"},
      {"tools-side", "right", "top", "tools-side must be left or right"},
      {"rail-side", "left", "Left", "rail-side must be left or right"},
      {"date-format", "d.m.yyyy", "d.m", "the date format needs a year"},
      {"date-language", "auto", "Auto", "unknown date language \"Auto\" (use one of en, ru)"},
      {"tool", "organize", "organise", "unknown tool organise"},
      {"panel", "pages", "Pages", "unknown panel Pages"},
      {"quick", "measure-measure-area", "measure-volume", "unknown tool measure-volume"},
      {"quick", "stamp-SignHere", "stamp-TQSignHere", "unknown stamp stamp-TQSignHere"},
      {"quick", "custom-stamp-0", "custom-stamp-x", "bad stamp custom-stamp-x"},
      {"quick", "field-checkbox", "field-slider", "unknown tool field-slider"},
      {"quick", "fill-check", "fill-tick", "unknown tool fill-tick"},
      {"quick", "highlight", "lasso", "unknown tool lasso"},
      {"page", "3", "x", std::string(options::kNumberNotDigit)},
      {"page", "99999", "", std::string(options::kNumberEmpty)},
      {"page", "1", "18446744073709551616", std::string(options::kNumberTooLarge)},
      {"zoom", " 150% ", "-5", "zoom must be a percentage above 0"},
      {"zoom", "150", "0", "zoom must be a percentage above 0"},
      {"layout", "two-page", "double", "layout must be single, continuous, two-up or two-page"},
      {"continuous", "off", "no", "continuous must be on or off"},
      {"page-gaps", "off", "On", "page-gaps must be on or off"},
      {"rotate", "450", "45", "rotate: 0, 90, 180 or 270"},
      {"rotate", "65430", "-90", "rotate: 0, 90, 180 or 270"},
      {"rotate", "65520", "65610", "rotate: 0, 90, 180 or 270"},
      {"grid-zoom", "50%", "301", "grid-zoom must be between 50 and 300"},
      {"grid-zoom", "300", "abc", std::string(options::kNumberMalformed)},
      {"thumbnail-zoom", "150", "49", "thumbnail-zoom must be between 50 and 150"},
      {"select", "1-2", "9-1", "bad page range"},
      {"comment", "3:0", "3", "comment: PAGE:INDEX"},
      {"comment", " 2 : 4 ", "a:1", "comment: PAGE:INDEX"},
      {"layer", "Notes=off", "Notes", "expected NAME=on|off"},
      {"layer", "a=b=off", "Missing=on", "no layer named Missing"},
  };
  // A new fixture for each row keeps one row's accepted value from influencing the next. Within a
  // row the refusal is checked after the good value has been set.
  for (const Case& c : cases) {
    Fixture f;
    // Gives "custom-stamp-0" a stamp to point at.
    f.app.prefs.custom_stamps.resize(1);
    EXPECT_EQ(refusal(f, c.name, c.good), "<accepted>") << c.name << " " << c.good;
    EXPECT_EQ(refusal(f, c.name, c.bad), c.message) << c.name << " " << c.bad;
  }
}

TEST(OptionsSet, NamesAndViews) {
  Fixture f;
  // Names must match exactly: a misspelling, a capital letter and the command line's leading
  // dashes are each refused.
  EXPECT_EQ(refusal(f, "zom", "1"), "unknown option zom");
  EXPECT_EQ(refusal(f, "Page", "1"), "unknown option Page");
  EXPECT_EQ(refusal(f, "--page", "1"), "unknown option --page");
  f.app.active_tab.reset();
  // The value "1" is wrong for several of these, yet the answer is about the document. For
  // example, comment does not answer with its PAGE:INDEX sentence, so the view is looked for
  // before the value is read.
  for (const char* name : {"page", "zoom", "find", "cover", "layout", "fields", "rotate", "select", "notice",
                           "comment", "organize", "page-gaps", "grid-zoom", "continuous", "thumbnail-zoom"})
    EXPECT_EQ(refusal(f, name, "1"), std::string("`") + name + "` needs an open document");
  // The layer option goes the other way round: the form of its value is checked first, and only a
  // well-formed one gets as far as asking for a document.
  EXPECT_EQ(refusal(f, "layer", "Notes"), "expected NAME=on|off");
  EXPECT_EQ(refusal(f, "layer", "Notes=on"), "`layer` needs an open document");
  // Only index 0 exists, so a tab number being set is not enough; it must also lead to a view.
  f.app.active_tab = 3;  // a tab whose view is gone
  EXPECT_EQ(refusal(f, "page", "1"), "`page` needs an open document");
  // Preferences belong to the application, so they can be set while no view is reachable.
  EXPECT_EQ(refusal(f, "theme", "light"), "<accepted>");

  // The command line checks names against the same table.
  EXPECT_EQ(options::option_names().size(), 56u);
  // Adding or removing an option means changing the count above, and the command line must know
  // every name in the list.
  for (std::string_view name : options::option_names()) EXPECT_TRUE(entry::known_option(name)) << name;
  EXPECT_FALSE(entry::known_option("two-paged"));
}

TEST(OptionsSet, Preferences) {
  Fixture f;
  // Spaces around the number and before the percent sign are ignored. 125 / 100 is 1.25, which a
  // float holds exactly.
  ASSERT_TRUE(f.set("ui-scale", " 125 %"));
  EXPECT_EQ(f.app.prefs.ui_scale, 1.25f);
  // Automatic scaling is stored as an empty optional, not as a scale of 1.
  ASSERT_TRUE(f.set("ui-scale", "AUTO"));
  EXPECT_FALSE(f.app.prefs.ui_scale);
  // Any case is accepted, but the code is stored in lower case.
  ASSERT_TRUE(f.set("language", "ES"));
  EXPECT_EQ(f.app.prefs.language, "es");
  // One option writes two fields, the chosen theme and the dark flag, and they must agree.
  ASSERT_TRUE(f.set("theme", "dark"));
  EXPECT_EQ(f.app.prefs.theme, prefs::ThemePreference::Dark);
  EXPECT_TRUE(f.app.prefs.dark);
  // The two options write to the same Display value, so turning continuous off must leave the
  // side-by-side layout chosen just before.
  ASSERT_TRUE(f.set("default-layout", "two-up"));
  ASSERT_TRUE(f.set("default-continuous", "off"));
  EXPECT_EQ(f.app.prefs.default_layout, (prefs::Display{true, false}));
  ASSERT_TRUE(f.set("secured-notice", "false"));
  EXPECT_FALSE(f.app.prefs.show_secured_notice);
  ASSERT_TRUE(f.set("combine-zoom", "60"));
  EXPECT_EQ(f.app.prefs.combine_zoom, 0.6f);
  ASSERT_TRUE(f.set("combine-view", "list"));
  EXPECT_FALSE(f.app.prefs.combine_grid);

  // Lowering the limit also cuts the list already there: five entries become two, and a limit of 0
  // empties it.
  f.app.prefs.recent.resize(5);
  ASSERT_TRUE(f.set("recent-files", "2"));
  EXPECT_EQ(f.app.prefs.recent_limit, 2u);
  EXPECT_EQ(f.app.prefs.recent.size(), 2u);
  ASSERT_TRUE(f.set("recent-files", "0"));
  EXPECT_TRUE(f.app.prefs.recent.empty());

  // The side decides the direction: right makes the bar vertical, top makes it horizontal again,
  // and float clears the dock altogether.
  ASSERT_TRUE(f.set("hotbar-side", "right"));
  EXPECT_EQ(f.app.prefs.hotbar.dock, "right");
  EXPECT_TRUE(f.app.prefs.hotbar.vertical);
  EXPECT_TRUE(f.app.prefs.hotbar.placed);
  ASSERT_TRUE(f.set("hotbar-side", "top"));
  EXPECT_FALSE(f.app.prefs.hotbar.vertical);
  ASSERT_TRUE(f.set("hotbar-side", "float"));
  EXPECT_FALSE(f.app.prefs.hotbar.dock);

  // Empty pieces drop out; one unknown id leaves the list as it was.
  ASSERT_TRUE(f.set("hotbar-tools", " edit.find, ,file.open,edit.find"));
  // Ids are trimmed and the blank piece is dropped. The second edit.find goes too, and the order
  // of first appearance is kept.
  EXPECT_EQ(f.app.prefs.hotbar.tools, (std::vector<std::string>{"edit.find", "file.open"}));
  // file.open is a known command, but it is not stored either: the whole list is checked before
  // the old one is replaced.
  ASSERT_FALSE(f.set("hotbar-tools", "file.open,zap"));
  EXPECT_EQ(f.app.prefs.hotbar.tools, (std::vector<std::string>{"edit.find", "file.open"}));
  // An empty value is a valid empty list, not a mistake.
  ASSERT_TRUE(f.set("hotbar-tools", ""));
  EXPECT_TRUE(f.app.prefs.hotbar.tools.empty());

  ASSERT_TRUE(f.set("date-language", "auto"));
  // The outer optional is set and the inner one empty, so the service was called and told to use
  // no fixed language. Comparing with a plain nullopt would mean that it was never called.
  EXPECT_EQ(f.date_language, std::make_optional(std::optional<std::string>()));
  ASSERT_TRUE(f.set("date-language", " ru "));
  EXPECT_EQ(f.date_language, std::optional<std::optional<std::string>>(" ru "));

  // Without the session the option says so rather than pretending.
  f.services.set_date_format = nullptr;
  EXPECT_EQ(refusal(f, "date-format", "yyyy"), "date-format is not available in this build");
}

TEST(OptionsSet, ScreensAndTools) {
  Fixture f;
  // The mode is also recorded as an override, next to the current mode.
  ASSERT_TRUE(f.set("mode", "edit"));
  EXPECT_EQ(f.app.mode, state::Mode::Edit);
  EXPECT_EQ(f.app.mode_override, state::Mode::Edit);
  ASSERT_TRUE(f.set("mode", "EDIT"));  // unrecognised: AllTools without a message
  EXPECT_EQ(f.app.mode, state::Mode::AllTools);

  // Choosing the organize tool opens its panel and switches the view to organizing; choosing
  // another tool must switch that off again.
  ASSERT_TRUE(f.set("tool", "organize"));
  EXPECT_EQ(f.app.left_panel, state::LeftPanel(state::left::Tool{"organize"}));
  EXPECT_TRUE(f.view().organize);
  ASSERT_TRUE(f.set("tool", "redact"));
  EXPECT_FALSE(f.view().organize);

  // The docked panel is kept as an optional number, and "none" clears it.
  ASSERT_TRUE(f.set("panel", "layers"));
  EXPECT_EQ(f.app.prefs.docking_right, 4u);
  ASSERT_TRUE(f.set("panel", "none"));
  EXPECT_FALSE(f.app.prefs.docking_right);

  ASSERT_TRUE(f.set("left", "closed"));
  EXPECT_FALSE(f.app.left_open);
  // An unknown word is not refused here: it opens the pane that "closed" had shut.
  ASSERT_TRUE(f.set("left", "whatever"));
  EXPECT_TRUE(f.app.left_open);
  ASSERT_TRUE(f.set("tools", "collapsed"));
  EXPECT_FALSE(f.app.tools_full);
  ASSERT_TRUE(f.set("tools", "full"));
  EXPECT_TRUE(f.app.all_tools_screen);

  ASSERT_TRUE(f.set("palette", "rotate"));
  EXPECT_TRUE(f.app.palette_open);
  EXPECT_EQ(f.app.palette_query, "rotate");
  // Going home leaves no active tab, so a line added after this one could no longer set an option
  // that needs a document.
  ASSERT_TRUE(f.set("home", ""));
  EXPECT_FALSE(f.app.active_tab);
}

TEST(OptionsSet, QuickTools) {
  Fixture f;
  // Two stamps make 0 and 1 the valid numbers; "custom-stamp-2" is refused further down.
  f.app.prefs.custom_stamps.resize(2);
  struct Case {
    const char* value;
    state::QuickTool tool;
  };
  namespace t = state::tool;
  // The text after a prefix is not always the stored id. "measure-measure-area" loses both
  // prefixes and becomes area, "stamp-signhere" finds TQSignHere, and "stamp-approved" finds
  // Approved, which has no TQ. Stamp names are matched in any case, but the TQ itself must not be
  // typed: the refusal table rejects "stamp-TQSignHere".
  const Case cases[] = {
      {"select", t::Select{}},
      {"measure-measure-area", t::Measure{"area"}},
      {"certify", t::SignArea{true}},
      {"sign", t::SignArea{false}},
      {"custom-stamp-1", t::CustomStamp{1}},
      {"stamp-signhere", t::Stamp{"TQSignHere"}},
      {"stamp-approved", t::Stamp{"Approved"}},
      {"stamp-DynApproved", t::Stamp{"TQDynApproved"}},
      {"stamp-draft", t::Stamp{"Draft"}},
      {"field-text_table", t::Field{"text_table"}},
      {"fill-initials", t::Fill{"initials"}},
      {"freehand_highlight", t::Comment{quarn_desktop::state::comments::CommentTool::FreehandHighlight}},
      {"column-select", t::ColumnSelect{}},
  };
  // The rows share one fixture, so the last one, column-select, is the tool that the refusals
  // below must leave in place.
  for (const Case& c : cases) {
    ASSERT_TRUE(f.set("quick", c.value)) << c.value;
    EXPECT_EQ(f.app.quick, c.tool) << c.value;
  }
  EXPECT_EQ(refusal(f, "quick", "custom-stamp-2"), "there are 2 custom stamps");
  EXPECT_EQ(refusal(f, "quick", "measure-"), "unknown tool measure-");
  EXPECT_EQ(f.app.quick, state::QuickTool(t::ColumnSelect{}));  // a refusal changes nothing

  // Each comment tool becomes the remembered member of its group.
  ASSERT_TRUE(f.set("quick", "highlight"));
  // highlight, callout and cloud belong to three different groups, so each choice must leave the
  // other groups' remembered tools alone.
  ASSERT_TRUE(f.set("quick", "callout"));
  ASSERT_TRUE(f.set("quick", "cloud"));
  EXPECT_EQ(f.app.markup_tool, quarn_desktop::state::comments::CommentTool::Highlight);
  EXPECT_EQ(f.app.notes_tool, quarn_desktop::state::comments::CommentTool::Callout);
  EXPECT_EQ(f.app.drawing_tool, quarn_desktop::state::comments::CommentTool::Cloud);
  // Still remembered from the "fill-initials" row of the table, although other kinds of tool have
  // been chosen since.
  EXPECT_EQ(f.app.fill_tool, "initials");
}

TEST(OptionsSet, EveryQuickToolIsReportedByTheNameThatSelectsIt) {
  Fixture f;
  f.app.prefs.custom_stamps.resize(2);
  namespace t = state::tool;
  // These are the names the program reports, in lower case and without the TQ, as TQCompleted
  // shows. Setting accepts more spellings than these, so a reported name leads back to its tool,
  // but not every accepted spelling is reported.
  const std::pair<state::QuickTool, const char*> names[] = {
      {t::Select{}, "select"},
      {t::Hand{}, "hand"},
      {t::Comment{quarn_desktop::state::comments::CommentTool::TextBox}, "freetext"},
      {t::Comment{quarn_desktop::state::comments::CommentTool::FreehandHighlight}, "freehand_highlight"},
      {t::Measure{"calibrate"}, "measure-calibrate"},
      {t::Crop{}, "crop"},
      {t::EnhanceCamera{}, "enhance-camera"},
      {t::Fill{"check"}, "fill-check"},
      {t::Field{"signature"}, "field-signature"},
      {t::Field{"text_table"}, "field-text_table"},
      {t::Redact{}, "redact"},
      {t::AddText{}, "add-text"},
      {t::EditText{}, "edit-text"},
      {t::Stamp{"Approved"}, "stamp-approved"},
      {t::Stamp{"TQCompleted"}, "stamp-completed"},
      {t::CustomStamp{1}, "custom-stamp-1"},
      {t::Link{}, "link"},
      {t::SignArea{true}, "certify"},
      {t::SignArea{false}, "sign"},
      {t::MarqueeZoom{}, "marquee-zoom"},
      {t::Snapshot{}, "snapshot"},
      {t::ColumnSelect{}, "column-select"},
  };
  for (const auto& [quick, name] : names) {
    // Both directions are checked: the tool gives the name, and setting that name gives back an
    // equal tool. A tool added to only one of the two mappings would break the pair.
    EXPECT_EQ(state::option_name(quick), name);
    ASSERT_TRUE(f.set("quick", name)) << name;
    EXPECT_EQ(f.app.quick, quick) << name;
  }
}

TEST(OptionsSet, Dialogs) {
  // The fixture is kept throughout, so each step starts with the previous dialog still open.
  Fixture f;
  using K = state::DialogKind;
  ASSERT_TRUE(f.set("dialog", "security"));
  EXPECT_EQ(f.app.dialog->kind, K::Properties);
  // The payload is a plain byte whose meaning depends on the dialog's kind: a tab here, an export
  // kind or a mark kind below.
  EXPECT_EQ(f.app.dialog->payload, static_cast<std::uint8_t>(state::PropsTab::Security));
  ASSERT_TRUE(f.set("dialog", "export-all-images"));
  EXPECT_EQ(f.app.dialog->payload, static_cast<std::uint8_t>(state::ExportKind::AllImages));
  // Watermark and background are told apart by this flag too, so each must set it, whatever the
  // dialog before left behind.
  ASSERT_TRUE(f.set("dialog", "watermark"));
  EXPECT_FALSE(f.app.replace_backdrop);
  ASSERT_TRUE(f.set("dialog", "background"));
  EXPECT_TRUE(f.app.replace_backdrop);
  ASSERT_TRUE(f.set("dialog", "certify"));
  // Certifying has no dialog kind of its own and shares the signing one.
  EXPECT_EQ(f.app.dialog->kind, K::Sign);
  ASSERT_TRUE(f.set("dialog", "number-pages"));
  EXPECT_EQ(f.app.dialog->kind, K::NumberPages);
  ASSERT_TRUE(f.set("dialog", "page-properties"));  // the command leaves the Background tab
  EXPECT_EQ(f.app.dialog->payload, static_cast<std::uint8_t>(state::MarkKind::Background));
  EXPECT_TRUE(f.app.replace_backdrop);
  // An unknown name is not an error: it opens About.
  ASSERT_TRUE(f.set("dialog", "no-such-dialog"));
  EXPECT_EQ(f.app.dialog->kind, K::About);
  // This name leads to a tool panel, not a dialog, so the About dialog still open must be closed.
  // The hyphen becomes an underscore in the tool's id.
  ASSERT_TRUE(f.set("dialog", "ocr-tables"));
  EXPECT_FALSE(f.app.dialog);
  EXPECT_EQ(f.app.left_panel, state::LeftPanel(state::left::Tool{"ocr_tables"}));
  // Opens something first, so that "none" has a dialog to close.
  ASSERT_TRUE(f.set("dialog", "shortcuts"));
  ASSERT_TRUE(f.set("dialog", "none"));
  EXPECT_FALSE(f.app.dialog);
}

TEST(OptionsSet, View) {
  Fixture f;
  // Refers to the fixture's own view, so every change made through set is seen here.
  ViewState& v = f.view();
  // Pages are counted from 1 in the text and from 0 in the view. 0 stays at the first page, and
  // 99999 stops at index 9, the last of ten.
  ASSERT_TRUE(f.set("page", "0"));
  EXPECT_EQ(v.page, 0u);
  ASSERT_TRUE(f.set("page", "99999"));
  EXPECT_EQ(v.page, 9u);
  EXPECT_TRUE(v.show_page_top);

  ASSERT_TRUE(f.set("zoom", " 150% "));
  EXPECT_EQ(v.zoom, 1.5f);
  // Every trailing "%" comes off, and the space before them.
  ASSERT_TRUE(f.set("zoom", "200 %%%"));
  EXPECT_EQ(v.zoom, 2.0f);

  // Must run before the layout changes, since the refusal depends on the view showing single
  // pages.
  EXPECT_EQ(refusal(f, "cover", "on"), "switch to two-page view first to show the cover page");
  ASSERT_TRUE(f.set("layout", "TWO-PAGE"));
  EXPECT_EQ(v.display, (prefs::Display{true, false}));
  // The steps above may have set these flags. They are cleared so that the next check proves that
  // the cover option itself asks for a new layout.
  v.relayout = v.show_page_top = false;
  ASSERT_TRUE(f.set("cover", "on"));
  EXPECT_TRUE(v.cover);
  EXPECT_TRUE(v.relayout);

  // Setting continuous re-anchors the view only when the flag changes.
  v.relayout = false;
  // A scroll position away from zero makes the reset visible. The two-page layout above left
  // continuous off, so the first "on" is a real change and the second is not.
  v.scroll = {5, 7};
  ASSERT_TRUE(f.set("continuous", "on"));
  EXPECT_TRUE(v.relayout);
  EXPECT_EQ(v.scroll, (std::array<float, 2>{0, 0}));
  v.relayout = false;
  ASSERT_TRUE(f.set("continuous", "on"));
  EXPECT_FALSE(v.relayout);

  // 450 degrees is a full turn and 90, and only the 90 is stored.
  ASSERT_TRUE(f.set("rotate", "450"));
  EXPECT_EQ(v.rotation, 90);
  ASSERT_TRUE(f.set("fields", "off"));
  EXPECT_FALSE(v.highlight_fields);
  // The stored flag has the opposite sense: turning the notice off sets notice_hidden.
  ASSERT_TRUE(f.set("notice", "off"));
  EXPECT_TRUE(v.notice_hidden);
  ASSERT_TRUE(f.set("organize", "yes"));
  EXPECT_TRUE(v.organize);
  // Written both to the view and to the preferences.
  ASSERT_TRUE(f.set("grid-zoom", "150%"));
  EXPECT_EQ(v.organize_zoom, 1.5f);
  EXPECT_EQ(f.app.prefs.organize_zoom, 1.5f);
  // The view already stands at 100, so no restart is asked for; 120 is a real change.
  ASSERT_TRUE(f.set("thumbnail-zoom", "100"));
  EXPECT_FALSE(v.restart_thumbnails);  // unchanged
  ASSERT_TRUE(f.set("thumbnail-zoom", "120"));
  EXPECT_TRUE(v.restart_thumbnails);

  ASSERT_TRUE(f.set("find", "total"));
  EXPECT_TRUE(v.find->open);
  EXPECT_EQ(v.find->text, "total");
  EXPECT_TRUE(v.rerun_find);

  ASSERT_TRUE(f.set("select", "1-2"));
  EXPECT_EQ(v.selected_pages, (std::vector<std::size_t>{0, 1}));

  // A second selected comment is put in first, so that the check below can show it being cleared.
  v.more_selected_comments.push_back({1, 1});
  // The page counts from 1 and the index from 0, so "3:0" is the first comment of page index 2.
  ASSERT_TRUE(f.set("comment", "3:0"));
  EXPECT_EQ(v.selected_comment, (ViewState::CommentRef{2, 0}));
  EXPECT_TRUE(v.more_selected_comments.empty());
  EXPECT_TRUE(v.comment_selection_changed);
}

TEST(OptionsSet, Layers) {
  Fixture f;
  ASSERT_TRUE(f.set("layer", "Notes=off"));
  // A switched layer also invalidates the page content. The flag is cleared by hand before the
  // repeat, so that it stays clear only if nothing was changed.
  EXPECT_FALSE(f.layers["Notes"]);
  EXPECT_TRUE(f.view().content_invalidated);
  f.view().content_invalidated = false;
  ASSERT_TRUE(f.set("layer", "Notes=off"));  // no change, nothing redrawn
  EXPECT_FALSE(f.view().content_invalidated);
  ASSERT_TRUE(f.set("layer", "Notes=no"));  // anything but "off" shows it
  EXPECT_TRUE(f.layers["Notes"]);
  // The split is at the last equals sign, which gives the layer "a=b" and the value off. A split
  // at the first would look for a layer named "a".
  ASSERT_TRUE(f.set("layer", "a=b=off"));
  EXPECT_FALSE(f.layers["a=b"]);
}

TEST(OptionsNumbers, Readers) {
  // One leading plus sign is allowed, but it needs a digit after it, and spaces are not trimmed at
  // this level.
  EXPECT_EQ(options::parse_unsigned("+7"), 7u);
  EXPECT_EQ(options::parse_unsigned("+").error(), options::kNumberNotDigit);
  EXPECT_EQ(options::parse_unsigned(" 7").error(), options::kNumberNotDigit);
  // The largest 64-bit value, still accepted; the refusal table tries the next one up.
  EXPECT_EQ(options::parse_unsigned("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(options::parse_decimal("1."), 1.0);
  // Digits may be missing on one side of the point: -0.5 times ten is -5.
  EXPECT_EQ(options::parse_decimal("-.5e1"), -5.0);
  EXPECT_EQ(options::parse_decimal("+1E+2"), 100.0);
  // Infinity, NaN and overflow such as 1e999 are values here, not errors, so an option with limits
  // must check the range itself. The refusal table does this with "nan" for combine-zoom.
  EXPECT_TRUE(std::isinf(*options::parse_decimal("-Infinity")));
  EXPECT_TRUE(std::isnan(*options::parse_decimal("NaN")));
  EXPECT_TRUE(std::isinf(*options::parse_decimal("1e999")));
  // Each has one flaw: no digits, two signs, an exponent without digits or without a number before
  // it, a comma, a hexadecimal prefix, a trailing space.
  for (const char* bad : {".", "+-1", "1e", "e5", "1,5", "0x10", "1 "})
    EXPECT_EQ(options::parse_decimal(bad).error(), options::kNumberMalformed) << bad;
  // Both percent signs come off before the division: 150 / 100 is 1.5.
  EXPECT_EQ(options::parse_percentage("150%%"), 1.5);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
