#include "weft_menu/bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "bar_harness.hpp"
#include "menu_fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace menu_test;
using weft_menu::bar::nav::Nav;
using weft_menu::model::command;
using weft_menu::model::MenuBar;
using weft_menu::model::MenuKind;
using AccessRole = weft_ui::tk::Role;

MenuBar sample() {
  MenuBar bar;
  Item recent_a = item("recent.a");
  recent_a.label = "Alpha.pdf";
  Item recent_b = item("recent.b");
  recent_b.label = "Beta.pdf";
  Item open = item("file.open", ch(Key::O, true));
  open.label = "Open…";
  Item save = item("file.save", ch(Key::S, true));
  save.label = "Save";
  bar.menus.push_back(Menu{"File", {open, sub("Open Recent", {recent_a, recent_b}), save}, MenuKind::File});
  Item undo = item("edit.undo");
  undo.label = "Undo";
  Item grid = item("view.grid");
  grid.label = "Grid";
  grid.mark = weft_menu::model::mark::Check{true};
  Item mini = item("weft-menu.minimize");
  mini.label = "Minimize";
  Item mini_args = item("weft-menu.minimize");
  mini_args.command.args = 1;
  mini_args.label = "Minimize later";
  bar.menus.push_back(Menu{"Edit", {undo}, MenuKind::Edit});
  bar.menus.push_back(Menu{"View", {grid, mini, mini_args}, MenuKind::View});
  return bar;
}

Modifiers alt() { return Modifiers::ALT(); }

tk::Event key_press(TKey k, Modifiers m = {}) { return tk::event::Key{k, true, false, m}; }

TEST(MenuBarPointer, PressOpensAndASecondPressCloses) {
  Harness h(sample());
  h.frame();
  h.move_to(h.title_center(0));
  h.frame();
  h.frame({h.press()});
  EXPECT_EQ(h.open_title(), 0u);  // opens on the press, not on release
  EXPECT_TRUE(weft_menu::bar::nav::is_open(h.ctx));
  h.frame({h.release()});
  EXPECT_EQ(h.open_title(), 0u);
  h.frame({h.press()});
  EXPECT_FALSE(h.open());
  EXPECT_FALSE(weft_menu::bar::nav::is_open(h.ctx));
}

TEST(MenuBarPointer, AnAccessibilityClickTogglesATitle) {
  Harness h(sample());
  h.frame();
  const Id file = MenuBarUi(MenuBar{}).id.with(std::size_t{0});
  h.frame({tk::event::Access{file, tk::AccessAction::Click, std::nullopt}});
  EXPECT_EQ(h.open_title(), 0u);
  h.frame({tk::event::Access{file, tk::AccessAction::Click, std::nullopt}});
  EXPECT_FALSE(h.open());
}

TEST(MenuBarPointer, MovingOverAnotherTitleSwitchesMenus) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(0));
  ASSERT_EQ(h.open_title(), 0u);
  h.move_to(h.title_center(1));
  h.frame();
  EXPECT_EQ(h.open_title(), 1u);
}

// Only a title's left, right and bottom edges bound the switch: a pointer
// over the column of a title, however far above the bar, opens its menu.
TEST(MenuBarPointer, SwitchingIgnoresTheTitlesTopEdge) {
  Harness h(sample());
  h.top = 200;
  h.frame();
  h.click(h.title_center(0));
  ASSERT_EQ(h.open_title(), 0u);
  const Vec2 edit = h.title_center(1);
  h.move_to({edit.x, 10});
  h.frame();
  EXPECT_EQ(h.open_title(), 1u);
}

TEST(MenuBarPointer, ClickingARowReportsItsCommandAndOutsideClosesMenus) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(0));
  h.frame();
  const auto rows = h.state().rows;
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].size(), 4u);  // Open…, Open Recent, Save, Exit
  const Rect save = rows[0][2].rect;
  auto out = h.click({(save.min.x + save.max.x) / 2, (save.min.y + save.max.y) / 2});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], command("file.save"));
  EXPECT_FALSE(h.open());

  h.click(h.title_center(0));
  ASSERT_TRUE(h.open());
  h.click({700, 500});
  EXPECT_FALSE(h.open());
}

TEST(MenuBarPointer, SubmenuStaysOpenWhileThePointerHeadsForIt) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(0));
  h.frame();
  const Rect recent = h.state().rows[0][1].rect;
  h.move_to({recent.max.x - 6, (recent.min.y + recent.max.y) / 2});
  h.frame();
  h.frame();
  ASSERT_EQ(h.state().rows.size(), 2u);  // hovering the row opened its submenu

  // Diagonally across the row below, or up across the row above (drawn
  // before the submenu's row), toward the submenu.
  struct Way {
    float y;
    std::size_t crossed;
  };
  for (const Way way : {Way{recent.max.y + 4, 2}, Way{recent.min.y - 4, 0}}) {
    SCOPED_TRACE(way.crossed);
    h.move_to({recent.max.x - 30, (recent.min.y + recent.max.y) / 2});
    h.frame();
    h.frame();
    ASSERT_EQ(h.state().rows.size(), 2u);
    h.move_to({recent.max.x - 3, way.y});  // inside the aim triangle
    h.frame();
    h.frame();
    Nav nav = h.state();
    EXPECT_EQ(nav.rows.size(), 2u);
    EXPECT_EQ(nav.cursor.at(0), 1u);  // the submenu's row keeps the highlight
    EXPECT_EQ(nav.holds.at(0).state, weft_menu::bar::nav::HoldState::Holding);

    // Resting there ends the hold; the row under the pointer then takes the highlight.
    for (int i = 0; i < 30; ++i) h.frame();
    nav = h.state();
    EXPECT_EQ(nav.rows.size(), 1u);
    EXPECT_EQ(nav.cursor.at(0), way.crossed);
  }

  // Moving straight down, away from the submenu, closes it at once.
  h.move_to({recent.max.x - 6, (recent.min.y + recent.max.y) / 2});
  h.frame();
  h.frame();
  ASSERT_EQ(h.state().rows.size(), 2u);
  h.move_to({recent.min.x + 4, recent.max.y + 8});
  h.frame();
  h.frame();
  EXPECT_EQ(h.state().rows.size(), 1u);
}

TEST(MenuBarKeys, AltTapTogglesFocusOnTheFirstTitle) {
  Harness h(sample());
  h.frame();
  h.alt_tap();
  EXPECT_EQ(h.kb().focus, 0u);
  EXPECT_TRUE(keys::is_focused(h.ctx));
  h.frame();
  EXPECT_TRUE(h.state().underline);
  h.alt_tap();
  EXPECT_FALSE(h.kb().focus);

  // Alt with a click in between is no tap.
  h.frame({Harness::alt_down()});
  h.frame({h.press()});
  h.frame({h.release()});
  h.frame({Harness::alt_up()});
  EXPECT_FALSE(h.kb().focus);
}

TEST(MenuBarKeys, AltLetterOpensTheTitleWithItsFirstRowHighlighted) {
  Harness h(sample());
  h.frame();
  h.frame({Harness::alt_down(), key_press(TKey::F, alt()), tk::event::Text{"f"}});
  EXPECT_EQ(h.ctx.input().events.size(), 1u);  // the key and its typed letter were taken
  h.frame({Harness::alt_up()});
  EXPECT_EQ(h.open_title(), 0u);
  const Nav nav = h.state();
  ASSERT_FALSE(nav.cursor.empty());
  EXPECT_EQ(nav.cursor[0], 0u);
  EXPECT_TRUE(nav.underline);
}

TEST(MenuBarKeys, ArrowsWalkRowsLevelsAndTitles) {
  Harness h(sample());
  h.frame();
  h.frame({key_press(TKey::F, alt())});
  h.frame();
  h.key(TKey::ArrowDown);
  EXPECT_EQ(h.state().cursor[0], 1u);  // Open Recent
  h.key(TKey::ArrowRight);             // enters the submenu
  h.frame();
  Nav nav = h.state();
  EXPECT_EQ(nav.focus_level, 1u);
  ASSERT_EQ(nav.rows.size(), 2u);
  EXPECT_EQ(nav.cursor.at(1), 0u);
  h.key(TKey::ArrowUp);
  EXPECT_EQ(h.state().cursor.at(1), 1u);  // wraps to the last row
  h.key(TKey::ArrowLeft);                 // closes only the submenu
  h.frame();
  nav = h.state();
  EXPECT_EQ(nav.focus_level, 0u);
  EXPECT_EQ(nav.rows.size(), 1u);
  EXPECT_EQ(h.open_title(), 0u);
  h.key(TKey::ArrowDown);   // Save, a command row
  h.key(TKey::ArrowRight);  // moves to the next title
  h.frame();
  EXPECT_EQ(h.open_title(), 1u);
  h.key(TKey::ArrowLeft);
  h.key(TKey::ArrowLeft);  // File, then wraps to View
  h.frame();
  EXPECT_EQ(h.open_title(), 2u);
  h.key(TKey::ArrowRight);  // wraps to File
  h.frame();
  EXPECT_EQ(h.open_title(), 0u);
  EXPECT_EQ(h.state().cursor.at(0), 0u);  // a title opened by keys highlights its first row
  h.key(TKey::ArrowDown);
  h.key(TKey::ArrowRight);
  h.frame();
  ASSERT_EQ(h.state().rows.size(), 2u);
  h.key(TKey::Escape);  // inside a submenu closes the whole menu
  h.frame();
  EXPECT_FALSE(h.open());
}

// Whether the last frame painted `colour` inside `r`.
bool painted(const tk::FrameOutput& out, tk::Rect r, tk::Color32 colour) {
  const ImU32 want = IM_COL32(colour.r, colour.g, colour.b, colour.a);
  for (int i = 0; out.draw_data && i < out.draw_data->CmdListsCount; ++i)
    for (const ImDrawVert& v : out.draw_data->CmdLists[i]->VtxBuffer)
      if (v.col == want && r.expand(0.5f).contains({v.pos.x, v.pos.y})) return true;
  return false;
}

// A row under the resting pointer has the hovered look, while the cursor
// follows the keys and keeps its own.
TEST(MenuBarLevels, TheRowUnderARestingPointerLooksHovered) {
  Harness h(sample());
  h.frame();
  h.frame({key_press(TKey::F, alt())});
  h.frame();
  ASSERT_GE(h.state().rows.at(0).size(), 3u);  // Open…, Open Recent, Save, …
  const tk::Rect save_row = h.state().rows[0][2].rect;
  h.move_to(save_row.center());
  h.frame();
  h.frame();
  h.key(TKey::ArrowUp);  // the cursor follows the key; the pointer rests on Save
  h.frame();
  const Nav nav = h.state();
  ASSERT_TRUE(nav.cursor.at(0));
  const std::size_t cursor = *nav.cursor[0];
  ASSERT_NE(cursor, 2u);
  const std::size_t other = cursor == 0 ? 1 : 0;
  const tk::Color32 hover = h.ctx.style().visuals.widgets.hovered.weak_bg_fill;
  EXPECT_TRUE(painted(h.last, nav.rows[0][cursor].rect, hover));
  EXPECT_TRUE(painted(h.last, save_row, hover));
  EXPECT_FALSE(painted(h.last, nav.rows[0][other].rect, hover));
}

TEST(MenuBarKeys, EnterAndLettersRunRows) {
  Harness h(sample());
  h.frame();
  h.frame({key_press(TKey::F, alt())});
  h.frame();
  h.key(TKey::ArrowDown);
  h.key(TKey::ArrowDown);
  auto out = h.key(TKey::Enter);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], command("file.save"));

  h.frame({key_press(TKey::F, alt())});
  h.frame();
  out = h.frame({key_press(TKey::S), tk::event::Text{"s"}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], command("file.save"));
  EXPECT_TRUE(h.ctx.input().events.empty());
}

TEST(MenuBarKeys, FocusedBarKeys) {
  Harness h(sample());
  h.frame();
  h.key(TKey::F10);
  EXPECT_EQ(h.kb().focus, 0u);
  h.key(TKey::ArrowLeft);
  EXPECT_EQ(h.kb().focus, 2u);
  h.key(TKey::ArrowRight);
  EXPECT_EQ(h.kb().focus, 0u);
  h.key(TKey::ArrowDown);
  h.frame();
  EXPECT_EQ(h.open_title(), 0u);
  EXPECT_FALSE(h.kb().focus);
  // F10 is not the bar's while a menu is open.
  h.frame({key_press(TKey::F10)});
  EXPECT_EQ(h.ctx.input().events.size(), 1u);

  // A letter typed while a text field has the keyboard goes to the field.
  Harness t(sample());
  t.gate.text_focus = true;
  t.frame();
  t.key(TKey::F10);
  t.frame({key_press(TKey::E)});
  EXPECT_FALSE(t.kb().focus);
  EXPECT_FALSE(t.open());
  EXPECT_EQ(t.ctx.input().events.size(), 1u);
}

TEST(MenuBarKeys, ShortcutGivesTheKeyboardBack) {
  Harness h(sample());
  h.frame();
  h.key(TKey::F10);
  ASSERT_TRUE(keys::is_focused(h.ctx));
  // The application asks before its own shortcuts run, in the next frame.
  bool left = false;
  h.before_frame = nullptr;
  h.configure = [&](MenuBarUi&) {};
  tk::RawInput raw;
  raw.events = {key_press(TKey::S, Modifiers::CTRL())};
  raw.time = 10.0;
  h.ctx.begin_frame(std::move(raw));
  left = keys::leave_for_shortcut(h.ctx);
  h.ctx.end_frame();
  EXPECT_TRUE(left);
  h.frame();
  EXPECT_FALSE(h.kb().focus);
  EXPECT_FALSE(keys::is_focused(h.ctx));
}

TEST(MenuBarGate, ModalLetsOnlyWindowCommandsThrough) {
  Harness h(sample());
  h.gate.modal = true;
  h.frame();
  h.alt_tap();
  h.key(TKey::F10);
  EXPECT_FALSE(h.kb().focus);
  h.frame({key_press(TKey::F, alt())});
  EXPECT_FALSE(h.open());

  h.click(h.title_center(0));
  h.frame();
  const Nav nav = h.state();
  ASSERT_EQ(h.open_title(), 0u);
  std::vector<bool> selectable;
  for (const auto& r : nav.rows[0]) selectable.push_back(r.selectable);
  // Open…, Open Recent and Save are held back; Exit (the quit command) stays.
  EXPECT_EQ(selectable, (std::vector<bool>{false, false, false, true}));
  h.key(TKey::ArrowDown);  // in-menu keys still work
  EXPECT_EQ(h.state().cursor[0], 3u);
  auto out = h.key(TKey::Enter);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(h.closes, 1);
}

TEST(MenuBarCommands, MinimizeIsCarriedOutUnlessItHasArguments) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(2));
  h.frame();
  h.key(TKey::ArrowDown);
  h.key(TKey::ArrowDown);
  EXPECT_TRUE(h.key(TKey::Enter).empty());
  EXPECT_EQ(h.minimizes, 1);

  h.click(h.title_center(2));
  h.frame();
  h.key(TKey::ArrowUp);
  auto out = h.key(TKey::Enter);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].args, 1);
  EXPECT_EQ(h.minimizes, 1);
}

TEST(MenuBarAccess, RowsCarryRolesMarksAndShortcuts) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(2));
  h.frame();
  const tk::AccessNode* grid = h.node_labelled("Grid");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->role, AccessRole::MenuItemCheckBox);
  EXPECT_EQ(grid->toggled, true);
  EXPECT_EQ(grid->access_key, "G");
  h.key(TKey::Escape);
  h.click(h.title_center(0));
  h.frame();
  const tk::AccessNode* save = h.node_labelled("Save");
  ASSERT_TRUE(save);
  EXPECT_EQ(save->shortcut, "Ctrl+S");
  EXPECT_FALSE(save->toggled);
  const tk::AccessNode* recent = h.node_labelled("Open Recent");
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->expanded, false);
}

TEST(MenuBarAccess, ALevelNodeHoldsItsBoundsInTheFrameItsRowsFirstAppear) {
  // Enough rows that the tree's storage has to grow while the level is drawn.
  MenuBar bar;
  Menu file{"File", {}, MenuKind::File};
  for (int i = 0; i < 200; ++i) file.nodes.push_back(item("row." + std::to_string(i)));
  bar.menus.push_back(file);
  Harness h(bar, Vec2{800, 600});
  h.frame();
  h.frame({key_press(TKey::F, alt())});
  // The first frames that show the level are checked, the very first above all.
  int shown = 0;
  for (int frame = 0; frame < 4; ++frame, h.frame()) {
    const tk::AccessNode* level = nullptr;
    for (const auto& n : h.ctx.access().nodes()) {
      if (n.role == AccessRole::Menu) level = &n;
    }
    if (!level) continue;
    ++shown;
    SCOPED_TRACE(testing::Message() << "frame " << shown << " with the level");
    EXPECT_TRUE(level->bounds.is_positive());
    std::size_t rows = 0;
    for (const auto& n : h.ctx.access().nodes()) {
      if (n.parent != level->id) continue;
      if (++rows == 1) {
        EXPECT_TRUE(level->bounds.contains(n.bounds.center())) << n.label;
      }
    }
    EXPECT_GT(rows, 200u);
  }
  EXPECT_GE(shown, 2);
}

TEST(MenuBarLevels, SeparatorsShowOnlyBetweenRows) {
  // Drawn as given: no tidying of the model comes before the level.
  MenuBar bar;
  Item a = item("a.one");
  a.label = "Alpha";
  Item b = item("b.two");
  b.label = "Beta";
  bar.menus.push_back(
      Menu{"File", {Separator{}, a, Separator{}, Separator{}, b, Separator{}, Separator{}}, MenuKind::File});
  Harness h(bar, Vec2{800, 600}, false);
  h.frame();
  h.click(h.title_center(0));
  h.frame();
  const Nav nav = h.state();
  ASSERT_EQ(nav.rows.size(), 1u);
  ASSERT_EQ(nav.rows[0].size(), 2u);
  const Rect level = nav.level_rects[0];
  const Rect first = nav.rows[0][0].rect, second = nav.rows[0][1].rect;
  EXPECT_FLOAT_EQ(first.min.y, level.min.y);                             // none above the first row
  EXPECT_FLOAT_EQ(second.min.y - first.max.y, BarStyle{}.separator_spacing);  // one line for the two
  EXPECT_FLOAT_EQ(level.max.y, second.max.y);                            // none below the last row
}

TEST(MenuBarLevels, AllDisabledRowsTakeNoCursor) {
  MenuBar bar;
  Item a = item("a.one");
  a.label = "Alpha";
  a.enabled = false;
  Item b = item("b.two");
  b.label = "Beta";
  b.enabled = false;
  bar.menus.push_back(Menu{"File", {a, Separator{}, b}, MenuKind::File});
  Harness h(bar, Vec2{800, 600}, false);
  h.frame();
  h.click(h.title_center(0));
  h.frame();
  h.key(TKey::ArrowDown);
  h.key(TKey::ArrowUp);
  const Nav nav = h.state();
  ASSERT_EQ(nav.rows.size(), 1u);
  EXPECT_TRUE(nav.cursor.empty() || !nav.cursor[0]);
  EXPECT_TRUE(h.key(TKey::Enter).empty());
}

TEST(MenuBarLayout, NarrowBarsFoldTitlesIntoAnOverflowTitle) {
  {
    Harness h(sample(), Vec2{80, 300});
    h.frame();
    EXPECT_TRUE(h.node_labelled("⋯"));
    EXPECT_TRUE(h.node_labelled("File"));
    EXPECT_FALSE(h.node_labelled("View"));
  }
  {
    Harness h(sample(), Vec2{40, 300});
    h.frame();
    EXPECT_TRUE(h.node_labelled("Menu"));
    EXPECT_FALSE(h.node_labelled("File"));
  }
  {
    Harness h(MenuBar{}, Vec2{400, 300});
    h.configure = [](MenuBarUi& ui) { ui.max_width = 300.0f; };
    h.frame();
    const tk::AccessNode* file = h.node_labelled("File");  // the layout added File with Exit
    ASSERT_TRUE(file);
    const tk::AccessNode* bar = h.ctx.access().find(MenuBarUi(MenuBar{}).id);
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->bounds.width(), file->bounds.width() + 0.5f);
  }
  {
    // No menus: the area is still taken, and keys are left alone.
    Harness h(MenuBar{}, Vec2{400, 300}, /*lay_out=*/false);
    h.frame();
    h.frame({key_press(TKey::F10)});
    EXPECT_EQ(h.ctx.input().events.size(), 1u);
    const tk::AccessNode* bar = h.ctx.access().find(MenuBarUi(MenuBar{}).id);
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->bounds.width(), 400.0f);
  }
}

TEST(MenuBarLevels, TallMenusScrollWithTheirArrows) {
  MenuBar bar;
  Menu file{"File", {}, MenuKind::File};
  for (int i = 0; i < 40; ++i) file.nodes.push_back(item("row." + std::to_string(i)));
  bar.menus.push_back(file);
  Harness h(bar, Vec2{400, 240});
  h.frame();
  h.frame({key_press(TKey::F, alt())});
  h.frame();
  h.frame();
  const tk::AccessNode* up = h.node_labelled("Scroll menu up");
  const tk::AccessNode* down = h.node_labelled("Scroll menu down");
  ASSERT_TRUE(up && down);
  EXPECT_FALSE(up->enabled);
  EXPECT_TRUE(down->enabled);
  const Rect level = h.state().level_rects[0];
  EXPECT_LE(level.max.y, 240.0f);

  h.move_to(down->bounds.center());
  for (int i = 0; i < 30; ++i) h.frame();  // half a second at 600 points a second
  EXPECT_TRUE(h.node_labelled("Scroll menu up")->enabled);
  const Rect first = h.state().rows[0][0].rect;
  EXPECT_NEAR(level.min.y - first.min.y, 300.0f, 40.0f);
  for (int i = 0; i < 200; ++i) h.frame();  // stops at the end
  EXPECT_FALSE(h.node_labelled("Scroll menu down")->enabled);
  const Rect last = h.state().rows[0].back().rect;
  EXPECT_LE(last.max.y, h.state().level_rects[0].max.y + 0.5f);
}

TEST(MenuBarLayout, AMenuWhoseTitleFoldsAwayCloses) {
  Harness h(sample());
  h.frame();
  h.click(h.title_center(2));
  ASSERT_EQ(h.open_title(), 2u);
  h.set_screen({40, 600});  // only the "Menu" title is left
  h.frame();
  h.frame();
  EXPECT_FALSE(h.open());
  EXPECT_FALSE(weft_menu::bar::nav::is_open(h.ctx));
}

TEST(MenuBarConvention, MacShowsNoLettersAndTakesNoKeyboard) {
  Harness h(sample());
  h.convention = MenuConvention::Mac;
  h.frame();
  h.key(TKey::F10);
  EXPECT_FALSE(h.kb().focus);
  h.frame();
  const tk::AccessNode* file = h.node_labelled("File");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->access_key);

  // Automatic: on this system the Windows-like style with letters and keys.
  Harness a(sample());
  a.convention = MenuConvention::Auto;
  a.frame();
  a.key(TKey::F10);
  EXPECT_EQ(a.kb().focus, 0u);
  EXPECT_EQ(a.node_labelled("File")->access_key, "F");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
