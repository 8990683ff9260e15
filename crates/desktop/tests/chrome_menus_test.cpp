// The main menu as the model the frame builds (checked against the dumps
// under data/menus/), its states and chosen entries, and the mode bar.
//
// QUARN_UPDATE_MENU_DUMPS=1 writes the dumps afresh instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_testkit/paths.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace model = weft_menu::model;
namespace menus = quarn_desktop::menus;
using quarn_desktop::state::Mode;
using quarn_desktop::state::RightPanel;

namespace {

// Anything that is neither a check nor a radio mark prints as "-", so an entry that can be ticked
// but is off ("[ ]") differs in the dump from one that has no mark.
std::string mark_text(const model::Mark& mark) {
  if (const auto* c = std::get_if<model::mark::Check>(&mark)) return c->on ? "[x]" : "[ ]";
  if (const auto* r = std::get_if<model::mark::Radio>(&mark)) return r->on ? "(o)" : "( )";
  return "-";
}

// Works by recursion: a submenu writes its title at the current depth and its children one level
// deeper, two spaces per level. At depth 1 a separator is "  ---", and inside a submenu there it
// is "    ---".
void dump_nodes(std::ostringstream& out, const std::vector<model::Node>& nodes, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const auto& node : nodes) {
    if (const auto* item = std::get_if<model::Item>(&node)) {
      out << indent << item->label << " | "
          << (item->shortcut ? item->shortcut->display(weft_keymap::chord::Style::Words) : "-") << " | "
          << (item->enabled ? "on" : "off") << " | " << mark_text(item->mark) << " | " << item->command.key() << "\n";
    } else if (std::holds_alternative<model::Separator>(node)) {
      out << indent << "---\n";
    } else if (const auto* sub = std::get_if<model::Submenu>(&node)) {
      out << indent << "> " << sub->title << "\n";
      dump_nodes(out, sub->children, depth + 1);
    }
  }
}

// One line per entry: label | shortcut | enabled | check mark | command.
std::string dump(const model::MenuBar& bar) {
  std::ostringstream out;
  for (const auto& menu : bar.menus) {
    out << "# " << menu.title << "\n";
    dump_nodes(out, menu.nodes, 1);
  }
  // Menu headings and this one start in the first column while every entry is indented, so the
  // document list can't be taken for entries of the last menu.
  out << "# documents\n";
  for (const auto& doc : bar.documents)
    out << "  " << doc.title << " | " << (doc.current ? "current" : "-") << " | " << doc.command.key() << "\n";
  return out.str();
}

// In update mode this writes the file and compares nothing, so such a run says nothing about
// whether the menus are right. A failed ASSERT here leaves only this helper, and the calling test
// goes on.
void expect_matches_dump(const std::string& got, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data/menus" / name;
  if (const char* update = std::getenv("QUARN_UPDATE_MENU_DUMPS"); update && std::string(update) == "1") {
    // Written and read in binary, so line ends are not translated and the comparison is byte for
    // byte on each platform.
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << "menu dump " << name << " differs";
}

// Every item of the bar, submenus included, with the given command id.
std::vector<const model::Item*> items_with(const model::MenuBar& bar, std::string_view id) {
  // The results point at items of the bar, so the bar must be kept in a variable for as long as
  // they are used. Callers take entries with at(), which throws when the id is absent and so fails
  // the test instead of reading past the end.
  std::vector<const model::Item*> out;
  for (const model::Item* item : bar.items())
    if (item->command.id == id) out.push_back(item);
  return out;
}

// Searches only the given level, not the submenus below it, and returns the first match or null.
// The result points into the node list passed in.
const model::Submenu* submenu(const std::vector<model::Node>& nodes, std::string_view title) {
  for (const auto& node : nodes)
    if (const auto* sub = std::get_if<model::Submenu>(&node); sub && sub->title == title) return sub;
  return nullptr;
}

// An application with the frames that drive it. Changes made straight to the application's state
// show in a newly built bar at once, but in the access tree only after another frame has run.
struct App {
  std::unique_ptr<QuarnApp> app = QuarnApp::create();
  Frames frames;

  void open(std::initializer_list<const char*> names) {
    for (const char* name : names)
      ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, name, std::nullopt, open_support::pdf_bytes(2),
                                                             true));
    // The documents come from pdf_bytes(2), and the paste test at the end relies on that page
    // count. A document that fails to open returns before these frames, without ending the calling
    // test.
    frames.run(*app);
    frames.run(*app);
  }
  // Also used after a change of state, to draw it without queuing any input.
  void ready() {
    frames.run(*app);
    frames.run(*app);
  }
  // Builds the model anew on each call. A bar taken earlier doesn't follow later changes, so tests
  // ask again after a pick.
  model::MenuBar bar() { return app->parts().main_menu().bar(frames.ctx); }
  // Runs the command directly, with no drawn menu and no frame. Some commands have taken effect
  // when this returns, while others, such as edit.delete, arrive as input in the next frame.
  void pick(model::CommandRef ref) { app->parts().main_menu().run(frames.ctx, ref); }
  // Matches the start of the label, and the first match wins. Toolbar labels go on with a bracket,
  // so "Save (" finds the button and not the menu entry "Save".
  const tk::AccessNode* node(std::string_view label_start) const {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label.starts_with(label_start)) return &n;
    return nullptr;
  }
  // The menu bar's title of that name.
  const tk::AccessNode* title(std::string_view label) const {
    // The mode bar has a radio button labelled "Edit", the same text as the Edit menu's title, so
    // radio buttons are left out. Of several remaining matches the last one is returned.
    const tk::AccessNode* found = nullptr;
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label && n.role != tk::Role::RadioButton) found = &n;
    return found;
  }
  void click(const tk::AccessNode& n) {
    // The centre is copied before any frame runs, because a frame may replace the access tree that
    // n belongs to. Callers should likewise look their nodes up again after a click.
    tk::Vec2 at = n.bounds.center();
    frames.pending.push_back(tk::event::PointerMoved{at});
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frames.run(*app);
    // The release comes one frame after the press, so a click takes two frames in all. Tests that
    // count frames after a click start from there.
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frames.run(*app);
  }
};

}  // namespace

TEST(ChromeMenus, TheSixMenusMatchTheirDumpsWithAndWithoutADocument) {
  App home;
  home.ready();
  expect_matches_dump(dump(home.bar()), "home.txt");

  App with_doc;
  // A made-up recent file with fixed values, so the dump doesn't depend on what the machine has.
  with_doc.app->docs.recent.push_back({"report.pdf", "/nowhere/report.pdf", 3, 100});
  with_doc.open({"a.pdf", "b.pdf"});
  // Set outright, so the "current" mark and the radio marks in the dump come from a known tab, the
  // second.
  with_doc.app->docs.active = 1;
  expect_matches_dump(dump(with_doc.bar()), "document.txt");
}

TEST(ChromeMenus, OpenRecentListsTheRecentFilesOrSaysThereAreNone) {
  for (std::size_t count : {0u, 2u}) {
    App a;
    for (std::size_t i = 0; i < count; ++i)
      a.app->docs.recent.push_back({"r" + std::to_string(i) + ".pdf", "/nowhere/r" + std::to_string(i), 1, 1});
    a.ready();
    model::MenuBar bar = a.bar();
    // The submenu must sit directly in the first menu, since the lookup doesn't go deeper.
    const model::Submenu* recent = submenu(bar.menus[0].nodes, "Open Recent");
    ASSERT_NE(recent, nullptr);
    if (count == 0) {
      ASSERT_EQ(recent->children.size(), 1u);
      // The empty list is shown as one disabled entry with its own command, file.no_recent. Clear
      // is absent then, not merely greyed.
      const auto& none = std::get<model::Item>(recent->children[0]);
      EXPECT_EQ(none.label, "No recent files");
      EXPECT_FALSE(none.enabled);
      EXPECT_TRUE(items_with(bar, "file.clear_recent").empty());
    } else {
      ASSERT_EQ(recent->children.size(), count + 2);  // the files, a separator, Clear
      const auto& second = std::get<model::Item>(recent->children[1]);
      EXPECT_EQ(second.label, "r1.pdf");
      // The index is the zero-based place in docs.recent, in the order the files were added:
      // r0.pdf has 0 and r1.pdf has 1.
      EXPECT_EQ(second.command.args, (nlohmann::json{{"index", 1}}));
      EXPECT_TRUE(second.enabled);
      EXPECT_TRUE(items_with(bar, "file.clear_recent").at(0)->enabled);
      EXPECT_TRUE(items_with(bar, "file.no_recent").empty());
    }
  }
}

TEST(ChromeMenus, ViewEntriesFollowTheActiveViewAndAreOffWithoutOne) {
  App a;
  a.ready();
  const model::MenuBar home = a.bar();  // the items point into it
  // With no view the layouts keep their radio marks, both unset. The comparison would also fail if
  // the mark were missing altogether.
  for (const char* id : {"view.layout.single", "view.layout.two_up"}) {
    const model::Item* item = items_with(home, id).at(0);
    EXPECT_EQ(item->mark, model::Mark(model::mark::Radio{false})) << id;
  }
  EXPECT_FALSE(items_with(home, "view.zoom.in").at(0)->enabled);
  EXPECT_FALSE(items_with(home, "edit.delete").at(0)->enabled);

  a.open({"a.pdf"});
  // The layout is changed in the view itself, and the bar built next reads it without a frame in
  // between.
  a.app->view_state.views[0].layout = quarn_desktop::canvas::PageLayout::TwoUp;
  model::MenuBar bar = a.bar();
  EXPECT_EQ(items_with(bar, "view.layout.two_up").at(0)->mark, model::Mark(model::mark::Radio{true}));
  EXPECT_EQ(items_with(bar, "view.layout.single").at(0)->mark, model::Mark(model::mark::Radio{false}));
  EXPECT_TRUE(items_with(bar, "view.zoom.in").at(0)->enabled);
  // Cut and Paste need the page grid (or a text field) even with a document.
  EXPECT_FALSE(items_with(bar, "edit.cut").at(0)->enabled);
  EXPECT_FALSE(items_with(bar, "edit.paste").at(0)->enabled);
}

TEST(ChromeMenus, PickedEntriesActOnTheApplication) {
  App a;
  a.open({"a.pdf", "b.pdf"});
  // Starts from the first tab, so that the pick of index 1 has something to change.
  a.app->docs.active = 0;

  a.pick({"window.document", {{"index", 1}}});
  EXPECT_EQ(a.app->docs.active, 1u);
  a.pick({"window.document", {{"index", 7}}});  // past the tabs: nothing
  EXPECT_EQ(a.app->docs.active, 1u);

  a.pick({"view.panel", {{"panel", "bookmarks"}}});
  EXPECT_EQ(a.app->tools.right_panel, RightPanel::Bookmarks);
  const model::MenuBar after_pick = a.bar();
  // The panel entries share one command id and differ in their arguments, so at(1) is the second
  // of them in menu order and has to be the bookmarks one.
  EXPECT_TRUE(items_with(after_pick, "view.panel").at(1)->mark == model::Mark(model::mark::Radio{true}));

  // The second document is active after the picks above, so the view commands act on views[1]. The
  // reference is kept through the picks below, which open and close no tabs.
  auto& view = a.app->view_state.views[1];
  // Four quarter turns make 360, which must be stored as 0. The turn back from 0 must then give
  // 270 and not -90.
  for (int i = 0; i < 4; ++i) a.pick("view.rotate.cw");
  EXPECT_EQ(view.rotation, 0);
  a.pick("view.rotate.ccw");
  EXPECT_EQ(view.rotation, 270);
  a.pick("view.zoom.fit_height");
  EXPECT_EQ(view.fit, quarn_desktop::canvas::Fit::Height);
  a.pick("view.zoom.actual_size");
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);

  // A table command goes through the command path.
  a.pick("view.palette");
  EXPECT_TRUE(a.app->palette.open);
  // While the palette (or a dialog) is open no entry has an effect.
  a.pick({"window.document", {{"index", 0}}});
  EXPECT_EQ(a.app->docs.active, 1u);
}

// The list has one file, so index 3 is out of range. Both the pending opens and the tabs are
// checked, to show that no opening was even begun.
TEST(ChromeMenus, ARecentEntryWhoseIndexIsGoneDoesNothing) {
  App a;
  a.app->docs.recent.push_back({"gone.pdf", "/nowhere/gone.pdf", 1, 1});
  a.ready();
  a.pick({"file.open_recent", {{"index", 3}}});
  EXPECT_TRUE(a.app->docs.pending.empty());
  EXPECT_TRUE(a.app->docs.tabs.empty());
}

TEST(ChromeMenus, EnglishLabelsAndTheLibrarysTexts) {
  using weft_menu::bar::Labeled;
  // Without a command the label itself is looked up, and an unknown one gives no text. With a
  // command the label "x" plays no part: the text comes from the command, or is absent when the id
  // is unknown.
  EXPECT_EQ(menus::english(Labeled{"Page display", std::nullopt}), "Page display");
  EXPECT_EQ(menus::english(Labeled{"Nowhere", std::nullopt}), std::nullopt);
  EXPECT_EQ(menus::english(Labeled{"x", model::CommandRef("edit.cut")}), "Cut");
  // The command table comes first, also for the Fill & Sign entries.
  EXPECT_EQ(menus::english(Labeled{"x", model::CommandRef("sign.fill.check")}), "Fill & Sign: checkmark");
  EXPECT_EQ(menus::english(Labeled{"x", model::CommandRef("no.such")}), std::nullopt);
  // The centred ellipsis becomes the ordinary one on the baseline, and a text with no replacement
  // comes back unchanged.
  EXPECT_EQ(menus::translate("\u22EF"), "\u2026");
  EXPECT_EQ(menus::translate("Quit"), "Quit");
}

TEST(ChromeMenus, OnHomeTheDocumentButtonsAreGreyedAndTheRestWorks) {
  App a;
  a.ready();
  for (const char* label : {"Print (", "Save (", "Document properties ("}) {
    const tk::AccessNode* button = a.node(label);
    ASSERT_NE(button, nullptr) << label;
    EXPECT_FALSE(button->enabled) << label;
  }
  // Looked up by role and whole label, because the View menu has an entry that starts with the
  // same words.
  const tk::AccessNode* search = nullptr;
  for (const auto* n : a.frames.nodes(tk::Role::Button))
    if (n->label == "Find tools and commands") search = n;
  ASSERT_NE(search, nullptr);
  a.click(*search);
  EXPECT_TRUE(a.app->palette.open);
}

// The search box is 260 wide while the bar has room for it, and no wider
// than the room it leaves in a narrow window: it ends inside the window
// (its shortcut hint at its right edge) and the placeholder is cut, its
// whole text shown on hover.
TEST(ChromeMenus, TheSearchBoxFitsTheRoomTheBarLeavesIt) {
  struct Row {
    float width;
    bool cut;
  };
  // At 1440 the box has its full 260 and must end by 1430. At 640 it must be narrower than 260 and
  // end by 630.
  for (const Row row : {Row{1440, false}, Row{640, true}}) {
    SCOPED_TRACE(row.width);
    App a;
    // Set before the first frame, so the bar is laid out at this width from the start.
    a.frames.screen = {row.width, 600};
    a.ready();
    const tk::AccessNode* search = nullptr;
    for (const auto* n : a.frames.nodes(tk::Role::Button))
      if (n->label == "Find tools and commands") search = n;
    ASSERT_NE(search, nullptr);
    const tk::Rect box = search->bounds;
    EXPECT_LE(box.max.x, row.width - 10) << "inside the band's margin";
    if (!row.cut) EXPECT_FLOAT_EQ(box.width(), 260);
    if (row.cut) EXPECT_LT(box.width(), 260);
    EXPECT_FLOAT_EQ(box.height(), 32);
    a.frames.pending.push_back(tk::event::PointerMoved{box.center()});
    a.frames.run(*a.app);
    a.frames.run(*a.app);
    bool tip = false;
    for (const auto* n : a.frames.nodes(tk::Role::Tooltip))
      if (n->label == "Find tools and commands") tip = true;
    // The tooltip must appear exactly when the placeholder is cut, so the wide row also checks
    // that there is none.
    EXPECT_EQ(tip, row.cut);
  }
}

// Enter on the focused search box opens the palette; the same Enter picks
// nothing in it, so it stays open and the tool is unchanged.
TEST(ChromeMenus, EnterOnTheSearchBoxOpensThePaletteAndPicksNothing) {
  App a;
  a.open({"a.pdf"});
  const auto tool = a.app->tools.quick_tool;
  const tk::AccessNode* search = nullptr;
  for (const auto* n : a.frames.nodes(tk::Role::Button))
    if (n->label == "Find tools and commands") search = n;
  ASSERT_NE(search, nullptr);
  // Focus is given by an access action because a click would open the palette by itself. The frame
  // after it lets the box have the focus before Enter arrives.
  a.frames.pending.push_back(tk::event::Access{search->id, tk::AccessAction::Focus});
  a.frames.run(*a.app);
  a.frames.key(tk::Key::Enter, {});
  // The extra frames give the key press time to reach the palette, so a pick made late would still
  // be caught by the checks on the tool and the query.
  for (int i = 0; i < 3; ++i) a.frames.run(*a.app);
  EXPECT_TRUE(a.app->palette.open);
  EXPECT_EQ(a.app->tools.quick_tool, tool);
  EXPECT_EQ(a.app->palette.query, "");
}

TEST(ChromeMenus, ADocumentEnablesSaveAndPropertiesAndTabsSwitchTheMode) {
  App a;
  a.open({"a.pdf"});
  for (const char* label : {"Save (", "Document properties ("}) {
    const tk::AccessNode* button = a.node(label);
    ASSERT_NE(button, nullptr) << label;
    EXPECT_TRUE(button->enabled) << label;
  }
  const tk::AccessNode* properties = a.node("Document properties (");
  a.click(*properties);
  a.frames.run(*a.app);  // the dialog opens in the frame after the click
  // Two outcomes pass: the properties dialog opens, or a toast says the command is not available.
  // A click that does neither fails.
  const bool opened =
      a.app->dialog_state.dialog == quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Properties);
  const bool refused = a.app->docs.notices.toast &&
                       a.app->docs.notices.toast->text == quarn_desktop::commands::not_available_text("file.properties");
  EXPECT_TRUE(opened || refused);
  if (opened) {
    // The click that opened it is not read as one outside the dialog.
    a.frames.run(*a.app);
    a.frames.run(*a.app);
    EXPECT_EQ(a.app->dialog_state.dialog,
              quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Properties));
  }
  // The dialog is closed first, so that the click on the mode bar isn't made while it is open.
  a.app->dialog_state.dialog.reset();
  a.frames.run(*a.app);

  const tk::AccessNode* edit = nullptr;
  for (const auto* n : a.frames.nodes(tk::Role::RadioButton))
    if (n->label == "Edit") edit = n;
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->selected, false);
  a.click(*edit);
  EXPECT_EQ(a.app->tools.mode, Mode::Edit);
  // The click has already changed the mode, and one more frame draws the bar with the new
  // selection.
  a.frames.run(*a.app);
  for (const auto* n : a.frames.nodes(tk::Role::RadioButton))
    if (n->label == "Edit") {
      EXPECT_EQ(n->selected, true);
    }
}

TEST(ChromeMenus, ChoosingAnEntryInTheDrawnBarRunsIt) {
  App a;
  a.ready();
  const tk::AccessNode* view = a.title("View");
  ASSERT_NE(view, nullptr);
  a.click(*view);
  // The entries of an opened menu are in the access tree like its titles, so the entry is found
  // and clicked by its bounds as a user would do it.
  const tk::AccessNode* palette = nullptr;
  for (const auto& n : a.frames.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem && n.label.starts_with("Find tools and commands")) palette = &n;
  ASSERT_NE(palette, nullptr);
  a.click(*palette);
  EXPECT_FALSE(a.app->palette.open);  // chosen entries run in the next frame
  a.frames.run(*a.app);
  EXPECT_TRUE(a.app->palette.open);
}

// Frames without input draw the bar's titles alone; they still follow the
// interface language, which can change without any input.
TEST(ChromeMenus, TheTitlesFollowTheLanguageInFramesWithoutInput) {
  struct EnglishAfter {
    // The language is shared by the whole process, so it is put back by a destructor, which also
    // runs when an ASSERT ends the test early. Being declared before the application, it runs
    // after the application is gone.
    ~EnglishAfter() { quarn_desktop::i18n::set_current(*quarn_desktop::i18n::Lang::from_code("en")); }
  } reset;
  App a;
  a.ready();
  ASSERT_NE(a.title("File"), nullptr);
  a.app->prefs.language = "ru";
  a.ready();
  const std::string file = quarn_desktop::i18n::t("File");
  // If the translation were the same as the English word, the next check could not tell a changed
  // title from an old one.
  ASSERT_NE(file, "File");
  EXPECT_EQ(a.title("File"), nullptr);
  // A title whose access letter is not among its own letters shows it after
  // the title.
  const tk::AccessNode* title = nullptr;
  for (const auto& n : a.frames.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem && n.label.starts_with(file)) title = &n;
  ASSERT_NE(title, nullptr);
  // Its menu opens with its entries.
  const std::optional<tk::Id> bar = title->parent;
  // The bar's id was copied first, since the title's node may not outlive the frames of the click.
  // Menu entries have another parent than the bar, which keeps the titles themselves out of the
  // count.
  a.click(*title);
  std::size_t entries = 0;
  for (const auto& n : a.frames.ctx.access().nodes())
    entries += n.role == tk::Role::MenuItem && n.parent != bar;
  EXPECT_GT(entries, 5u);
}

TEST(ChromeMenus, AGreyedEntrySaysWhyOnHover) {
  App a;
  a.ready();
  const tk::AccessNode* file = a.title("File");
  ASSERT_NE(file, nullptr);
  a.click(*file);
  const tk::AccessNode* save = nullptr;
  for (const auto& n : a.frames.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem && n.label == "Save") save = &n;
  ASSERT_NE(save, nullptr);
  ASSERT_FALSE(save->enabled);
  const tk::Vec2 at = save->bounds.center();
  a.frames.pending.push_back(tk::event::PointerMoved{at});
  std::string tip;
  // The pointer moves once and then rests, as the tooltip may take some time to show. The loop
  // stops at the first one and gives up after 120 frames, leaving the text empty so that the
  // comparison fails.
  for (int i = 0; i < 120 && tip.empty(); ++i) {
    a.frames.run(*a.app);
    for (const auto& n : a.frames.ctx.access().nodes())
      if (n.role == tk::Role::Tooltip) tip = n.label;
  }
  EXPECT_EQ(tip, "Open a document first");
}

TEST(ChromeMenus, AFocusedTextFieldEnablesItsEditingEntriesWithoutADocument) {
  App a;
  a.app->palette.open = true;  // its query field takes the keyboard
  a.ready();
  a.frames.run(*a.app);
  ASSERT_TRUE(a.frames.ctx.wants_keyboard_input());
  for (const char* id : {"edit.cut", "edit.copy", "edit.paste", "edit.undo", "edit.redo", "edit.select_all"}) {
    // The state is asked for a bare item that has only a command, so it comes from the command and
    // the current focus and not from a built menu.
    model::Item item;
    item.command = model::CommandRef(id);
    EXPECT_TRUE(a.app->parts().main_menu().state(a.frames.ctx, item).enabled) << id;
  }
  // Delete is the exception among the editing entries: a focused text field doesn't enable it when
  // no document is open.
  model::Item del;
  del.command = model::CommandRef("edit.delete");
  EXPECT_FALSE(a.app->parts().main_menu().state(a.frames.ctx, del).enabled);
}

// The Edit menu opened and chosen from with the pointer acts on the text
// field that has the keyboard, as with Alt+E: the field keeps the focus.
TEST(ChromeMenus, AMenuWorkedWithThePointerLeavesTheKeyboardToTheFocusedField) {
  App a;
  a.open({"a.pdf"});
  const tk::AccessNode* page = nullptr;
  for (const auto& n : a.frames.ctx.access().nodes())
    if (n.role == tk::Role::TextInput && n.label == "Current page") page = &n;
  ASSERT_NE(page, nullptr);
  // Only the id is kept, as the node may be replaced by the frames that follow, while the field's
  // focus and edit state are both looked up by id.
  const tk::Id field = page->id;
  a.frames.ctx.request_focus(field);
  a.ready();
  ASSERT_TRUE(a.frames.ctx.wants_keyboard_input());
  // The page's number in the field, selected whole.
  const std::string shown = a.app->view_state.views.at(0).page_input;
  ASSERT_FALSE(shown.empty());
  tk::TextEditState st = tk::TextEditState::load(a.frames.ctx, field).value_or(tk::TextEditState{});
  // The two ends of the selection are the text's length and 0. For the text "1" that is {1, 0},
  // which covers all of it, so Copy has something to take.
  st.cursor = {shown.size(), 0};
  st.store(a.frames.ctx, field);

  const tk::AccessNode* edit = a.title("Edit");
  ASSERT_NE(edit, nullptr);
  a.click(*edit);
  // Opening the menu must not move the focus. Otherwise Copy below would no longer act on the page
  // field.
  EXPECT_EQ(a.frames.ctx.focused(), field);
  const tk::AccessNode* copy = nullptr;
  for (const auto& n : a.frames.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem && n.label == "Copy") copy = &n;
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->enabled);
  a.click(*copy);
  EXPECT_EQ(a.frames.ctx.focused(), field);
  std::optional<std::string> copied;
  // The copied text may come out in one of several frames, and the loop stops as soon as there is
  // some. If none comes, the empty optional doesn't equal the shown text and the test fails.
  for (int i = 0; i < 3 && !copied; ++i) {
    a.frames.run(*a.app);
    copied = a.frames.last.copied_text;
  }
  EXPECT_EQ(copied, shown);
}

// These picks act by queuing key events, a press and then a release, which the next frame receives
// as if typed.
TEST(ChromeMenus, ClipboardAndSelectionEntriesReachTheNextFrameAsInput) {
  using K = tk::event::Key;
  struct Case {
    const char* id;
    std::vector<tk::Event> want;
  };
  tk::Modifiers command;
  // Both flags are set in the expected events, since the modifiers are compared as a whole.
  command.command = command.ctrl = true;
  const std::vector<Case> cases = {
      {"edit.delete", {K{tk::Key::Delete, true, false, {}}, K{tk::Key::Delete, false, false, {}}}},
      {"edit.select_all", {K{tk::Key::A, true, false, command}, K{tk::Key::A, false, false, command}}},
  };
  for (const auto& c : cases) {
    // A new application for each case, so that what one command did to the document can't affect
    // the next.
    App a;
    a.open({"a.pdf"});
    a.pick(c.id);
    a.frames.run(*a.app);
    std::vector<tk::Event> keys;
    // Other kinds of events in the frame are ignored. The number of key events is then checked
    // before the loop, which uses the same index for both lists.
    for (const auto& e : a.frames.ctx.input().events)
      if (std::holds_alternative<K>(e)) keys.push_back(e);
    ASSERT_EQ(keys.size(), c.want.size()) << c.id;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto& got = std::get<K>(keys[i]);
      const auto& want = std::get<K>(c.want[i]);
      EXPECT_EQ(got.key, want.key) << c.id;
      EXPECT_EQ(got.pressed, want.pressed) << c.id;
      EXPECT_EQ(got.modifiers, want.modifiers) << c.id;
    }
  }
}

TEST(ChromeMenus, PasteInThePageGridPastesCopiedPages) {
  App a;
  a.open({"a.pdf"});
  // The document's id is kept so that its page count can be read from the session at the end.
  const auto doc = a.app->docs.tabs[*a.app->docs.active].doc;
  model::Item paste;
  paste.command = model::CommandRef("edit.paste");
  // Paste is asked about in three steps, each adding one condition: no grid and nothing copied,
  // the grid alone, then the grid with copied pages. Only the last enables it.
  EXPECT_FALSE(a.app->parts().main_menu().state(a.frames.ctx, paste).enabled);  // nothing copied, no grid
  ASSERT_TRUE(a.app->execute("page.organize"));
  a.frames.run(*a.app);
  EXPECT_FALSE(a.app->parts().main_menu().state(a.frames.ctx, paste).enabled);  // the grid, but nothing copied
  a.app->parts().page_clipboard().copy_pages(false);
  ASSERT_TRUE(a.app->parts().page_clipboard().clip);
  EXPECT_TRUE(a.app->parts().main_menu().state(a.frames.ctx, paste).enabled);
  a.pick(paste.command);
  for (int i = 0; i < 3; ++i) a.frames.run(*a.app);
  // Two pages to begin with and one pasted make 3.
  EXPECT_EQ(a.app->docs.session.get(doc)->info().pages.size(), 3u);  // the current page pasted after itself
}

}  // namespace QUARN_TEST_FILE
