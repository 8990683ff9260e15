/*
 * Checks how one menu tree turns into the bar for each platform. On the desktop, items with a role
 * move to their usual menus; on the web, shortcuts the browser keeps are removed; on macOS,
 * application and Window menus are added and their standard chords give way to those already in
 * use. Conflicts come back as a list of clashes next to the bar. The layouts work on a copy, so
 * several tests pass the same tree twice. Results are mostly compared as joined titles and labels.
 */
#include "weft_menu/layout.hpp"

#include <gtest/gtest.h>

#include "menu_fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace menu_test;
using namespace weft_menu::layout;

// Sets just the application name. Without a translate function, text() returns its input with the
// name filled in.
LayoutOptions opts() {
  LayoutOptions o;
  o.app = "Quarn";
  return o;
}

std::string titles(const MenuBar& bar) {
  std::string out;
  for (const Menu& m : bar.menus) out += (out.empty() ? "" : "|") + m.title;
  return out;
}

// The index counts separators and submenus too. A wrong index or a node that is not an Item
// throws, which fails the test.
const Item& item_at(const Menu& m, std::size_t i) { return std::get<Item>(m.nodes.at(i)); }

TEST(LayoutText, TranslatesThenFillsTheAppName) {
  LayoutOptions o = opts();
  o.translate = [](std::string_view s) { return "<" + std::string(s) + "> {app}"; };
  // The translator sees the text with {app} still in it, and the name is filled in afterwards, in
  // each place. "About {app}" first becomes "<About {app}> {app}". In the other order a
  // translation table would have to know the application's name.
  EXPECT_EQ(o.text("About {app}"), "<About Quarn> Quarn");
  EXPECT_EQ(opts().text("x"), "x");
}

TEST(DesktopLayout, EmptyModelPerPlatform) {
  auto win = layout(MenuBar{}, Platform::Windows, opts());
  EXPECT_EQ(titles(win.bar), "File");
  ASSERT_EQ(win.bar.menus[0].nodes.size(), 1u);
  const Item& exit = item_at(win.bar.menus[0], 0);
  EXPECT_EQ(exit.label, "Exit");
  // With no Quit item in the model, the entry runs the built-in quit command.
  EXPECT_EQ(exit.command, command("weft-quit.quit"));
  EXPECT_FALSE(exit.shortcut);
  EXPECT_TRUE(win.clashes.empty());
  EXPECT_EQ(item_at(layout(MenuBar{}, Platform::Linux, opts()).bar.menus[0], 0).label, "Quit");
  // The web bar gets no quit entry, so an empty model leaves no menus.
  EXPECT_TRUE(layout(MenuBar{}, Platform::Web, opts()).bar.menus.empty());
}

TEST(DesktopLayout, MovesRoleItemsToTheirMenus) {
  MenuBar bar;
  Item about = item("help.about");
  about.role = Role::About;
  Item prefs = item("app.preferences");
  prefs.role = Role::Preferences;
  Item quit = item("app.quit");
  quit.role = Role::Quit;
  bar.menus.push_back(Menu{"File", {item("file.open"), Separator{}, prefs, quit}, MenuKind::File});
  bar.menus.push_back(Menu{"Help", {about}, MenuKind::Help});
  // The first flag marks the current document and becomes the radio mark. An entry with the second
  // flag set, like "three", is not listed.
  bar.documents = {{command("doc.1"), "one", false, false}, {command("doc.2"), "two", true, false},
                   {command("doc.3"), "three", false, true}};
  MenuBar win = desktop_bar(bar, Platform::Windows, "Exit", opts());
  // Edit and Window are not in the input. They are created for Preferences and the documents, and
  // placed before Help.
  EXPECT_EQ(titles(win), "File|Edit|Window|Help");
  // The quit item takes the label passed in, and the separator before it survives because an entry
  // still follows.
  EXPECT_EQ(labels(win.menus[0].nodes), "file.open,-,Exit");
  EXPECT_EQ(item_at(win.menus[0], 2).command, command("app.quit"));  // the taken item is kept
  EXPECT_EQ(labels(win.menus[1].nodes), "Preferences…");
  EXPECT_EQ(labels(win.menus[2].nodes), "one,two");
  EXPECT_EQ(item_at(win.menus[2], 1).mark, Mark(mark::Radio{true}));
  EXPECT_EQ(item_at(win.menus[2], 0).mark, Mark(mark::Radio{false}));
  EXPECT_EQ(labels(win.menus[3].nodes), "About Quarn");

  // A Help menu left empty is dropped on the desktop but kept on macOS.
  bar.menus[1].nodes.clear();
  EXPECT_EQ(titles(desktop_bar(bar, Platform::Windows, "Exit", opts())), "File|Edit|Window");
  // Without documents, the Window menu below comes from the standard macOS entries alone. Edit is
  // missing there because Preferences goes to the application menu.
  bar.documents.clear();
  EXPECT_EQ(titles(mac_layout(bar, opts()).bar), "Quarn|File|Window|Help");
  // The caller's tree is never changed.
  EXPECT_EQ(bar.menus[0].nodes.size(), 4u);
}

TEST(ShownOn, FiltersByPlatformBits) {
  MenuBar bar;
  Item linux_only = item("linux");
  // The value is a bit set; this bit selects Linux. An item that leaves the field alone, like "a",
  // shows on all four platforms, while System nodes show on macOS only.
  linux_only.platforms = Platforms{4};
  bar.menus.push_back(Menu{"View", {item("a"), linux_only, System{"sys", SystemAction::Zoom}}, MenuKind::View});
  EXPECT_EQ(labels(shown_on(bar, Platform::Linux).menus[0].nodes), "a,linux");
  EXPECT_EQ(labels(shown_on(bar, Platform::Windows).menus[0].nodes), "a");
  EXPECT_EQ(labels(shown_on(bar, Platform::Web).menus[0].nodes), "a");
  EXPECT_EQ(labels(shown_on(bar, Platform::MacOs).menus[0].nodes), "a,#sys");
}

TEST(EnsureMenu, InsertsByKind) {
  std::vector<Menu> menus;
  ensure_menu(menus, MenuKind::Edit, "Edit", opts());
  EXPECT_EQ(menus[0].kind, MenuKind::Edit);
  std::vector<Menu> fh = {Menu{"File", {}, MenuKind::File}, Menu{"Help", {}, MenuKind::Help}};
  ensure_menu(fh, MenuKind::View, "View", opts());
  EXPECT_EQ(fh[1].title, "View");
  // The lookup goes by kind, so the existing menu comes back and the title "Other" is ignored. The
  // reference may dangle after the next insertion, so it is read before that.
  Menu& again = ensure_menu(fh, MenuKind::View, "Other", opts());
  EXPECT_EQ(again.title, "View");
  EXPECT_EQ(fh.size(), 3u);
  ensure_menu(fh, MenuKind::Edit, "Edit", opts());
  // Edit goes in front of the View menu added earlier, giving File, Edit, View, Help.
  EXPECT_EQ(fh[1].title, "Edit");
}

TEST(Take, PrefersTheListsOwnNodesToEarlierSubmenus) {
  Item deep = item("deep");
  deep.role = Role::About;
  Item top = item("top");
  top.role = Role::About;
  // The matching item inside the submenu comes first in reading order, but the level's own nodes
  // are searched before any submenu is entered.
  std::vector<Menu> menus = {Menu{"M", {sub("s", {deep}), top}, MenuKind::Other}};
  auto found = take(menus, [](const Node& n) {
    const auto* i = std::get_if<Item>(&n);
    return i && i->role == Role::About;
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(label_of(*found), "top");
  // The found node is moved out of the tree, and the submenu with the other match stays.
  EXPECT_EQ(labels(menus[0].nodes), ">s");
}

TEST(WebLayout, DropsShortcutsTheBrowserKeeps) {
  MenuBar bar;
  // In order: Ctrl+Shift+T, Ctrl+Alt+T, Cmd+Ctrl+T, Ctrl+Shift+Q and Cmd+W. Only the first and
  // last are browser chords; a differing modifier makes another chord, which is kept.
  bar.menus.push_back(Menu{"File",
                           {item("a", ch(Key::T, false, true, false, true)), item("b", ch(Key::T, false, true, true)),
                            item("c", ch(Key::T, true, true)), item("d", ch(Key::Q, false, true, false, true)),
                            item("e", ch(Key::W, true))},
                           MenuKind::File});
  auto web = web_layout(bar, opts());
  ASSERT_EQ(web.clashes.size(), 2u);
  EXPECT_EQ(web.clashes[0].name, "Reopen Closed Tab");
  EXPECT_EQ(web.clashes[0].note, "not shown: the browser keeps it");
  EXPECT_EQ(web.clashes[0].command, command("a"));
  EXPECT_EQ(web.clashes[1].name, "Close Tab");
  const Menu& file = web.bar.menus[0];
  // The item itself stays in the menu and loses just its shortcut.
  EXPECT_FALSE(item_at(file, 0).shortcut);
  EXPECT_TRUE(item_at(file, 1).shortcut);
  EXPECT_TRUE(item_at(file, 2).shortcut);
  EXPECT_TRUE(item_at(file, 3).shortcut);
  EXPECT_FALSE(item_at(file, 4).shortcut);
}

TEST(MacLayout, EmptyModel) {
  auto mac = mac_layout(MenuBar{}, opts());
  EXPECT_TRUE(mac.clashes.empty());
  ASSERT_EQ(titles(mac.bar), "Quarn|Window");
  const Menu& app = mac.bar.menus[0];
  EXPECT_EQ(app.kind, MenuKind::App);
  // About and Settings are absent because the model has no items with those roles.
  EXPECT_EQ(labels(app.nodes), "#Services,-,Hide Quarn,Hide Others,#Show All,-,Quit Quarn");
  EXPECT_EQ(item_at(app, 2).shortcut, ch(Key::H, true));
  EXPECT_EQ(item_at(app, 3).shortcut, ch(Key::H, true, false, true));
  EXPECT_EQ(item_at(app, 6).shortcut, ch(Key::Q, true));
  // Marks a chord added by the layout, as opposed to one the item brought along.
  EXPECT_TRUE(item_at(app, 6).layout_shortcut);
  EXPECT_EQ(labels(mac.bar.menus[1].nodes), "#Minimize,#Zoom,-,#Bring All to Front");
}

TEST(MacLayout, ShortcutClashesMoveOrDropTheStandardChords) {
  MenuBar bar;
  // These items hold Cmd+H and Cmd+W, which the standard Hide and Close Window entries would use.
  bar.menus.push_back(Menu{"File", {item("app.hide", ch(Key::H, true)), item("file.close", ch(Key::W, true))},
                           MenuKind::File});
  auto mac = mac_layout(bar, opts());
  ASSERT_EQ(mac.clashes.size(), 2u);
  EXPECT_EQ(mac.clashes[0], (Clash{command("app.hide"), "Hide", "Hide moves to ⌃⌘H", ch(Key::H, true)}));
  EXPECT_EQ(mac.clashes[1],
            (Clash{command("file.close"), "Close Window", "no system Close Window item", ch(Key::W, true)}));
  // The model's item keeps Cmd+H, and the standard entry moves to Ctrl+Cmd+H.
  EXPECT_EQ(item_at(mac.bar.menus[0], 2).shortcut, ch(Key::H, true, true));
  EXPECT_EQ(labels(mac.bar.menus[1].nodes), "app.hide,file.close");  // no system Close Window entry

  LayoutOptions o = opts();
  // Bindings hold a chord even when no menu item shows it. Now Cmd+H and its fallback are both in
  // use, so Hide ends up with none.
  o.bindings = {{ch(Key::H, true, true), command("other")}, {ch(Key::M, true), command("mini")}};
  auto both = mac_layout(bar, o);
  EXPECT_EQ(both.clashes[0].note, "Hide has no shortcut");
  EXPECT_FALSE(item_at(both.bar.menus[0], 2).shortcut);
  // cmd+M is held: the Minimize entry becomes an item on the fallback chord.
  EXPECT_EQ(both.clashes.back(),
            (Clash{command("mini"), "Minimize", "Minimize moves to ⌃⌘M", ch(Key::M, true)}));
  const Menu& window = both.bar.menus.back();
  EXPECT_EQ(item_at(window, 0).command, command("weft-menu.minimize"));
  EXPECT_EQ(item_at(window, 0).shortcut, ch(Key::M, true, true));
}

TEST(MacLayout, PreferencesKeepsItsOwnChordOrClashes) {
  MenuBar bar;
  Item prefs = item("app.preferences", ch(Key::Comma, true));
  prefs.role = Role::Preferences;
  bar.menus.push_back(Menu{"Edit", {item("edit.undo"), prefs}, MenuKind::Edit});
  auto mac = mac_layout(bar, opts());
  // The item's own Cmd+Comma does not count as a clash with the standard chord for the same entry.
  EXPECT_TRUE(mac.clashes.empty());
  const Item& settings = item_at(mac.bar.menus[0], 0);
  EXPECT_EQ(settings.label, "Settings…");
  EXPECT_EQ(settings.shortcut, ch(Key::Comma, true));
  EXPECT_FALSE(settings.layout_shortcut);

  // Without its own chord the item would be given Cmd+Comma, but the binding below holds it.
  // Settings has no fallback chord, unlike Hide.
  std::get<Item>(bar.menus[0].nodes[1]).shortcut.reset();
  LayoutOptions o = opts();
  o.bindings = {{ch(Key::Comma, true), command("elsewhere")}};
  auto clash = mac_layout(bar, o);
  ASSERT_EQ(clash.clashes.size(), 1u);
  EXPECT_EQ(clash.clashes[0].note, "Settings has no shortcut");
  EXPECT_FALSE(item_at(clash.bar.menus[0], 0).shortcut);
}

TEST(MacLayout, DocumentsEndTheWindowMenu) {
  MenuBar bar;
  bar.documents = {{command("d1"), "one", false, false}, {command("d2"), "two", true, false},
                   {command("d3"), "three", false, true}};
  auto mac = mac_layout(bar, opts());
  // The documents follow a separator after the standard entries, again without the one whose last
  // flag is set.
  EXPECT_EQ(labels(mac.bar.menus.back().nodes), "#Minimize,#Zoom,-,#Bring All to Front,-,one,two");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
