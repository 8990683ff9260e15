/*
 * Checks the menu tree itself and the operations on it: tidying separators, recognising built-in
 * commands, walking and tagging items, comparing nodes and applying command states. A command is
 * identified by its id together with its argument, and several tests rely on that by using the
 * same id with and without one.
 */
#include "weft_menu/keymap.hpp"
#include "weft_menu/model.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "menu_fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace menu_test;

TEST(Tidy, DropsStrayAndDoubledSeparatorsAndEmptySubmenus) {
  // The outer separators go, and the empty submenu vanishes too, which leaves three separators in
  // a row that shrink to one.
  std::vector<Node> in = {Separator{}, item("A"), Separator{}, Separator{}, sub("empty", {}),
                          Separator{}, item("B"), Separator{}};
  EXPECT_EQ(labels(tidy(in)), "A,-,B");
  // A separator after a dropped submenu is judged against the node before the submenu.
  EXPECT_EQ(labels(tidy({item("A"), Separator{}, sub("s", {Separator{}}), Separator{}, item("B")})), "A,-,B");
  // Children are tidied before a submenu is judged: "s" holds only separators, becomes empty and
  // is dropped. A system entry counts as content, so "t" stays.
  EXPECT_EQ(labels(tidy({sub("s", {Separator{}, Separator{}}), sub("t", {System{"svc", SystemAction::Services}})})),
            ">t");
  EXPECT_TRUE(tidy({}).empty());
  EXPECT_TRUE(tidy({Separator{}, Separator{}}).empty());
  // Nested levels are tidied too.
  auto nested = tidy({sub("s", {Separator{}, item("x"), Separator{}})});
  EXPECT_EQ(labels(std::get<Submenu>(nested[0]).children), "x");
}

TEST(Builtin, RecognisesOnlyTheExactIdsWithANullArgument) {
  EXPECT_EQ(builtin_of(command("weft-quit.quit")), Builtin::Quit);
  EXPECT_EQ(builtin_of(command("weft-menu.hide-others")), Builtin::HideOthers);
  EXPECT_EQ(builtin_of(command("weft-menu.minimize")), Builtin::Minimize);
  // The id is right, but an argument makes it a different command. Letter case and a trailing
  // space also matter, as the next two checks show.
  EXPECT_FALSE(builtin_of(CommandRef("weft-quit.quit", nlohmann::json{{"x", 1}})));
  EXPECT_FALSE(builtin_of(command("WEFT-QUIT.QUIT")));
  EXPECT_FALSE(builtin_of(command("weft-quit.quit ")));
}

TEST(MenuBar, WalksDepthFirstAndTagsEveryMatchingItem) {
  MenuBar bar;
  bar.menus.push_back(Menu{"File", {item("a"), sub("s", {item("b"), Separator{}, item("a")}), item("c")}, MenuKind::File});
  bar.menus.push_back(Menu{"Help", {item("d"), System{"x", SystemAction::Zoom}}, MenuKind::Help});
  std::string order;
  for (const Item* it : bar.items()) order += it->label;
  // A submenu's items come at the submenu's own place, before "c". Separators and system entries
  // are skipped.
  EXPECT_EQ(order, "abacd");

  Item with_args = item("a");
  with_args.command.args = 3;
  bar.menus[1].nodes.push_back(with_args);
  bar.tag_item(command("a"), Role::About);
  int tagged = 0;
  for (const Item* it : bar.items()) tagged += it->role == Role::About;
  EXPECT_EQ(tagged, 2);  // the item with an argument is a different command

  // Copied after the tagging above, so the comparison shows that a command without a match changes
  // nothing.
  MenuBar untouched = bar;
  bar.tag_item(command("nothing"), Role::Quit);
  EXPECT_EQ(bar, untouched);
}

TEST(NodeEquality, ComparesEveryFieldAndChildOrder) {
  Item a = item("a");
  Item b = a;
  // Differs in this one field only, so the comparison has to include it.
  b.layout_shortcut = true;
  EXPECT_NE(Node(a), Node(b));
  EXPECT_NE(Node(sub("s", {item("x"), item("y")})), Node(sub("s", {item("y"), item("x")})));
  EXPECT_EQ(Node(sub("s", {item("x")})), Node(sub("s", {item("x")})));
  Item checked = a;
  checked.mark = mark::Check{true};
  Item radio = a;
  radio.mark = mark::Radio{true};
  // Both marks are on, but a check and a radio are different kinds and must not compare equal.
  EXPECT_NE(Node(checked), Node(radio));
  EXPECT_EQ(Node(Separator{}), Node(Separator{}));
  EXPECT_NE(Node(Separator{}), Node(a));
}

TEST(ChordDebugForms, WriteTheStructureForm) {
  // The text is compared exactly, so field order, spacing and key names are all fixed by it.
  EXPECT_EQ(fmt::format("{}", ch(Key::Z, true, false, false, true)),
            "Chord { mods: Mods { cmd: true, ctrl: false, alt: false, shift: true }, key: Z }");
  EXPECT_EQ(fmt::format("{}", ch(Key::F10, false, true)),
            "Chord { mods: Mods { cmd: false, ctrl: true, alt: false, shift: false }, key: F10 }");
}

TEST(ApplyState, SkipsBuiltinsAndExemptsAndSetsMarks) {
  MenuBar bar;
  Item quit = item("weft-quit.quit");
  // Starts disabled, so the check below can tell an untouched item from one that was enabled.
  quit.enabled = false;
  Item quit_args = item("weft-quit.quit");
  // With an argument this is no longer the built-in, so its state is asked for like any other.
  quit_args.command.args = true;
  Item radio = item("radio");
  radio.mark = mark::Radio{true};
  Item plain = item("plain");
  Item check = item("check");
  check.mark = mark::Check{true};
  Item exempt = item("exempt");
  bar.menus.push_back(Menu{"M", {quit, quit_args, radio, plain, check, exempt}, MenuKind::Other});

  std::vector<std::string> calls;
  // The second value of a state is the mark: a radio keeps its kind and turns off, an item without
  // a mark gets a check, and an empty value leaves the mark alone.
  weft_menu::keymap::apply_state(bar, {command("exempt")}, [&](const CommandRef& c) {
    calls.push_back(c.id);
    if (c.id == "radio") return weft_menu::keymap::CommandState{true, false};
    if (c.id == "plain") return weft_menu::keymap::CommandState{false, true};
    return weft_menu::keymap::CommandState{false, std::nullopt};
  });
  // The quit id appears once, for the item with the argument; the built-in and the exempt item are
  // never asked about.
  EXPECT_EQ(calls, (std::vector<std::string>{"weft-quit.quit", "radio", "plain", "check"}));
  const auto& n = bar.menus[0].nodes;
  EXPECT_FALSE(std::get<Item>(n[0]).enabled);  // built-in left as it was
  EXPECT_EQ(std::get<Item>(n[2]).mark, Mark(mark::Radio{false}));
  EXPECT_TRUE(std::get<Item>(n[2]).enabled);
  EXPECT_EQ(std::get<Item>(n[3]).mark, Mark(mark::Check{true}));
  EXPECT_FALSE(std::get<Item>(n[3]).enabled);
  EXPECT_EQ(std::get<Item>(n[4]).mark, Mark(mark::Check{true}));
  // The callback would have disabled this item, so staying enabled shows that the exemption held.
  EXPECT_TRUE(std::get<Item>(n[5]).enabled);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
