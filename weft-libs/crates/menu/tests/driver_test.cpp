/*
 * Tests how native menus are driven, with a fake backend in place of the system's menu. The gate
 * tests check which commands and rows survive a restriction. The others follow one cycle: sync
 * hands a layout to the backend, raw_input drains the backend's events into the frame's input, and
 * take_clicks, run inside a frame, returns the clicked commands or turns them into window
 * commands.
 */
#include "weft_menu/driver.hpp"

#include <gtest/gtest.h>

#include "menu_fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace menu_test;
using namespace weft_menu::driver;
namespace tk = weft_ui::tk;
using TKey = tk::Key;

TEST(Gate, ModalAllowsOnlyThePlainWindowCommands) {
  const std::vector<std::string> window = {"weft-menu.hide", "weft-menu.hide-others", "weft-menu.minimize",
                                           "weft-quit.quit"};
  // Either of the first two flags restricts the gate on its own; the third, tested last, does not.
  for (Gate gate : {Gate{true, false, false}, Gate{false, true, false}}) {
    for (const auto& id : window) {
      EXPECT_TRUE(gate.allows_command(command(id))) << id;
      // Even an empty array counts as arguments, so the id alone is not enough to pass.
      EXPECT_FALSE(gate.allows_command(CommandRef(id, nlohmann::json::array()))) << id;
    }
    EXPECT_FALSE(gate.allows_command(command("file.open")));
  }
  EXPECT_TRUE(Gate{}.allows_command(command("file.open")));
  EXPECT_TRUE((Gate{false, false, true}.allows_command(command("file.open"))));
}

// The rows cover one case each, and the checks below go by index. Command+C and command+V stay
// enabled, while the same C chord with one more modifier does not. A row without a chord is greyed
// unless its command is a plain window command, as the quit row at index 6 is.
TEST(Gate, GreyingKeepsWhatTextFieldsNeed) {
  std::vector<Node> nodes = {item("copy", ch(Key::C, true)),        item("copy-shift", ch(Key::C, true, false, false, true)),
                             item("close", ch(Key::W, false, true)), item("cmd-w", ch(Key::W, true)),
                             item("none"),                           sub("s", {item("inner"), item("paste", ch(Key::V, true))}),
                             item("weft-quit.quit")};
  Item was_off = item("off", ch(Key::C, true));
  was_off.enabled = false;
  nodes.push_back(was_off);
  Gate{true}.grey(nodes);
  auto enabled = [&](std::size_t i) { return std::get<Item>(nodes[i]).enabled; };
  EXPECT_TRUE(enabled(0));
  EXPECT_FALSE(enabled(1));
  EXPECT_TRUE(enabled(2));
  EXPECT_FALSE(enabled(3));
  EXPECT_FALSE(enabled(4));
  // Greying reaches into submenus and judges each child by itself, so one is greyed and its
  // neighbour is not.
  const auto& inner = std::get<Submenu>(nodes[5]).children;
  EXPECT_FALSE(std::get<Item>(inner[0]).enabled);
  EXPECT_TRUE(std::get<Item>(inner[1]).enabled);
  EXPECT_TRUE(enabled(6));
  EXPECT_FALSE(enabled(7));  // greying never enables
}

// Counts the calls it gets and keeps the last bar pushed. Tests fill events and open by hand to
// play the part of the system.
struct FakeBackend : MenuBackend {
  int pushes = 0;
  MenuBar last;
  std::vector<Event> events;
  bool open = false;
  int closes = 0;
  void set_menu_bar(const MenuBar& bar) override {
    ++pushes;
    last = bar;
  }
  // Leaves the list empty, so each queued event is delivered once.
  std::vector<Event> take_events() override { return std::exchange(events, {}); }
  bool is_menu_open() override { return open; }
  void close_menus() override {
    ++closes;
    open = false;
  }
};

// Runs take_clicks inside one frame and counts the window commands it sent.
struct Taken {
  std::vector<CommandRef> commands;
  int closes = 0;
  int minimizes = 0;
};
// Each call uses a new context, so the counts cover only the window commands sent during this one
// take_clicks.
Taken take(NativeMenu& menu) {
  tk::Context ctx;
  ctx.begin_frame(tk::RawInput{});
  Taken t;
  t.commands = menu.take_clicks(ctx);
  for (const auto& c : ctx.end_frame().commands) {
    t.closes += std::holds_alternative<tk::command::Close>(c);
    t.minimizes += std::holds_alternative<tk::command::Minimize>(c);
  }
  return t;
}

weft_menu::layout::Layout simple_layout() {
  weft_menu::layout::Layout l;
  l.bar.menus.push_back(Menu{"File", {item("file.open"), item("flag")}, MenuKind::File});
  return l;
}

TEST(NativeMenu, SyncHandsOverOnlyOnChange) {
  auto backend = std::make_unique<FakeBackend>();
  // Taken before the move: the menu owns the backend from then on, and this pointer is good only
  // while the menu lives.
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  menu.sync(simple_layout());
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 1);
  // A change reported by the backend makes the next sync push again, although the layout is equal
  // to the last one.
  b->events.push_back(event::Changed{command("x")});
  tk::RawInput input;
  menu.raw_input(input);
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 2);
  // A new gate also causes a push with an unchanged layout.
  menu.set_gate(Gate{false, false, true});
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 3);
  menu.set_gate(Gate{true});
  menu.sync(simple_layout());
  // The greying shows in the bar handed to the backend; the layout passed in has this item
  // enabled.
  EXPECT_FALSE(std::get<Item>(b->last.menus[0].nodes[0]).enabled);  // greyed copy while modal
  EXPECT_EQ(menu.shared()->gate, (Gate{true}));
}

TEST(NativeMenu, ClashesAreReportedOncePerChange) {
  NativeMenu menu(std::make_unique<FakeBackend>());
  auto l = simple_layout();
  l.clashes.push_back({command("a"), "Hide", "Hide has no shortcut", ch(Key::H, true)});
  EXPECT_EQ(menu.sync(l).size(), 1u);
  // The new title makes the layout differ, but the clash is the same as before and is not reported
  // again.
  l.bar.menus[0].title = "Changed";
  EXPECT_TRUE(menu.sync(l).empty());
}

TEST(NativeMenu, PlainItemOnceCheckedStaysACheckItem) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  auto l = simple_layout();
  std::get<Item>(l.bar.menus[0].nodes[1]).mark = mark::Check{true};
  menu.sync(l);
  // The second layout has no mark on this item. It arrives as an unchecked check item, not as a
  // plain one.
  menu.sync(simple_layout());
  EXPECT_EQ(std::get<Item>(b->last.menus[0].nodes[1]).mark, Mark(mark::Check{false}));
}

TEST(NativeMenu, AcceleratorsBecomeKeyEventsAndClipboardEvents) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  int pastes = 0;
  menu.request_paste = [&] { ++pastes; };
  tk::RawInput input;
  input.events = {tk::event::Key{TKey::S, false, false, {}}};
  // These give five events with the queued release: a lone press for S, one copy event, and a
  // press and release for the shifted stroke. Command+V adds none and shows up only as a paste
  // request.
  b->events = {event::KeyDown{ch(Key::C, true)}, event::KeyStroke{ch(Key::C, true, false, false, true)},
               event::KeyDown{ch(Key::S, true)}, event::KeyDown{ch(Key::V, true)}};
  menu.raw_input(input);
  const auto& ev = input.events;
  ASSERT_EQ(ev.size(), 5u);
  // The cmd+S press lands before the release of S that was already queued.
  EXPECT_EQ(std::get<tk::event::Key>(ev[0]).key, TKey::S);
  EXPECT_TRUE(std::get<tk::event::Key>(ev[0]).pressed);
  EXPECT_TRUE(std::get<tk::event::Key>(ev[0]).modifiers.command);
  EXPECT_FALSE(std::get<tk::event::Key>(ev[1]).pressed);
  EXPECT_TRUE(std::holds_alternative<tk::event::Copy>(ev[2]));
  // With shift added, cmd+C stays a key press.
  EXPECT_EQ(std::get<tk::event::Key>(ev[3]).key, TKey::C);
  EXPECT_TRUE(std::get<tk::event::Key>(ev[3]).modifiers.shift);
  EXPECT_FALSE(std::get<tk::event::Key>(ev[4]).pressed);
  take(menu);
  EXPECT_EQ(pastes, 1);
}

TEST(NativeMenu, ModalClicksKeepOnlyWindowCommands) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  menu.set_gate(Gate{true});
  // Of the five clicks, hide is returned to the caller, while quit and minimize become window
  // commands. Quit with an argument and the file command are dropped, which is why only one close
  // is counted.
  b->events = {event::Clicked{command("weft-menu.hide")}, event::Clicked{command("weft-quit.quit")},
               event::Clicked{CommandRef("weft-quit.quit", 1)}, event::Clicked{command("file.open")},
               event::Clicked{command("weft-menu.minimize")}};
  tk::RawInput input;
  menu.raw_input(input);
  const Taken t = take(menu);
  ASSERT_EQ(t.commands.size(), 1u);
  EXPECT_EQ(t.commands[0], command("weft-menu.hide"));
  EXPECT_EQ(t.closes, 1);
  EXPECT_EQ(t.minimizes, 1);
}

TEST(NativeMenu, ThePressThatDismissesAMenuDoesNotReachTheWindow) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  tk::RawInput none;
  menu.raw_input(none);  // arms while no menu is open
  b->open = true;
  tk::RawInput input;
  input.events = {tk::event::PointerButton{{1, 1}, tk::PointerButton::Primary, true, {}}, tk::event::Text{"x"}};
  menu.raw_input(input);
  ASSERT_EQ(input.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<tk::event::Text>(input.events[0]));
  // Only close_menus clears this flag in the fake, so the press was used to close the menu, while
  // the text typed in the same frame went through.
  EXPECT_FALSE(b->open);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
