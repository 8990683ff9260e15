#include "weft_menu/driver.hpp"

#include <gtest/gtest.h>

#include "menu_fixtures.hpp"

namespace {

using namespace menu_test;
using namespace weft_menu::driver;
using TKey = weft_keymap::toolkit::Key;

TEST(Gate, ModalAllowsOnlyThePlainWindowCommands) {
  const std::vector<std::string> window = {"weft-menu.hide", "weft-menu.hide-others", "weft-menu.minimize",
                                           "weft-quit.quit"};
  for (Gate gate : {Gate{true, false, false}, Gate{false, true, false}}) {
    for (const auto& id : window) {
      EXPECT_TRUE(gate.allows_command(command(id))) << id;
      EXPECT_FALSE(gate.allows_command(CommandRef(id, nlohmann::json::array()))) << id;
    }
    EXPECT_FALSE(gate.allows_command(command("file.open")));
  }
  EXPECT_TRUE(Gate{}.allows_command(command("file.open")));
  EXPECT_TRUE((Gate{false, false, true}.allows_command(command("file.open"))));
}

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
  const auto& inner = std::get<Submenu>(nodes[5]).children;
  EXPECT_FALSE(std::get<Item>(inner[0]).enabled);
  EXPECT_TRUE(std::get<Item>(inner[1]).enabled);
  EXPECT_TRUE(enabled(6));
  EXPECT_FALSE(enabled(7));  // greying never enables
}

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
  std::vector<Event> take_events() override { return std::exchange(events, {}); }
  bool is_menu_open() override { return open; }
  void close_menus() override {
    ++closes;
    open = false;
  }
};

struct FakeWindow : WindowCommands {
  int closes = 0, minimizes = 0, pastes = 0;
  void close_root() override { ++closes; }
  void minimize() override { ++minimizes; }
  void request_paste() override { ++pastes; }
};

weft_menu::layout::Layout simple_layout() {
  weft_menu::layout::Layout l;
  l.bar.menus.push_back(Menu{"File", {item("file.open"), item("flag")}, MenuKind::File});
  return l;
}

TEST(NativeMenu, SyncHandsOverOnlyOnChange) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  menu.sync(simple_layout());
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 1);
  b->events.push_back(event::Changed{command("x")});
  std::vector<RawEvent> input;
  menu.raw_input(input);
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 2);
  menu.set_gate(Gate{false, false, true});
  menu.sync(simple_layout());
  EXPECT_EQ(b->pushes, 3);
  menu.set_gate(Gate{true});
  menu.sync(simple_layout());
  EXPECT_FALSE(std::get<Item>(b->last.menus[0].nodes[0]).enabled);  // greyed copy while modal
  EXPECT_EQ(menu.shared()->gate, (Gate{true}));
}

TEST(NativeMenu, ClashesAreReportedOncePerChange) {
  NativeMenu menu(std::make_unique<FakeBackend>());
  auto l = simple_layout();
  l.clashes.push_back({command("a"), "Hide", "Hide has no shortcut", ch(Key::H, true)});
  EXPECT_EQ(menu.sync(l).size(), 1u);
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
  menu.sync(simple_layout());
  EXPECT_EQ(std::get<Item>(b->last.menus[0].nodes[1]).mark, Mark(mark::Check{false}));
}

TEST(NativeMenu, AcceleratorsBecomeKeyEventsAndClipboardEvents) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  std::vector<RawEvent> input = {input::Key{TKey::S, false}};
  b->events = {event::KeyDown{ch(Key::C, true)}, event::KeyStroke{ch(Key::C, true, false, false, true)},
               event::KeyDown{ch(Key::S, true)}, event::KeyDown{ch(Key::V, true)}};
  menu.raw_input(input);
  ASSERT_EQ(input.size(), 5u);
  // The cmd+S press lands before the release of S that was already queued.
  EXPECT_EQ(std::get<input::Key>(input[0]).key, TKey::S);
  EXPECT_TRUE(std::get<input::Key>(input[0]).pressed);
  EXPECT_TRUE(std::get<input::Key>(input[0]).cmd);
  EXPECT_FALSE(std::get<input::Key>(input[1]).pressed);
  EXPECT_TRUE(std::holds_alternative<input::Copy>(input[2]));
  // With shift added, cmd+C stays a key press.
  EXPECT_EQ(std::get<input::Key>(input[3]).key, TKey::C);
  EXPECT_TRUE(std::get<input::Key>(input[3]).shift);
  EXPECT_FALSE(std::get<input::Key>(input[4]).pressed);
  FakeWindow window;
  menu.take_clicks(window);
  EXPECT_EQ(window.pastes, 1);
}

TEST(NativeMenu, ModalClicksKeepOnlyWindowCommands) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  menu.set_gate(Gate{true});
  b->events = {event::Clicked{command("weft-menu.hide")}, event::Clicked{command("weft-quit.quit")},
               event::Clicked{CommandRef("weft-quit.quit", 1)}, event::Clicked{command("file.open")},
               event::Clicked{command("weft-menu.minimize")}};
  std::vector<RawEvent> input;
  menu.raw_input(input);
  FakeWindow window;
  auto out = menu.take_clicks(window);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], command("weft-menu.hide"));
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(window.minimizes, 1);
}

TEST(NativeMenu, ThePressThatDismissesAMenuDoesNotReachTheWindow) {
  auto backend = std::make_unique<FakeBackend>();
  FakeBackend* b = backend.get();
  NativeMenu menu(std::move(backend));
  std::vector<RawEvent> none;
  menu.raw_input(none);  // arms while no menu is open
  b->open = true;
  std::vector<RawEvent> input = {input::PointerButton{0, true}, input::Other{1}};
  menu.raw_input(input);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<input::Other>(input[0]));
  EXPECT_FALSE(b->open);
}

}  // namespace
