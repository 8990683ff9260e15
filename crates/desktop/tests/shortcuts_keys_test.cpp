/*
 * Checks how key presses become commands, dialog answers, tool changes and movements, and how a
 * drag on screen becomes a zone on a page. A FrameKeys holds one frame's presses;
 * command_shortcuts and nudge take out the presses they use and leave the rest for the widgets, so
 * the tests build a fresh frame for each case. Shortcuts are tried in trial_order, which matters
 * because matching tolerates an extra Shift or Alt. The temporary hand instead keeps its memory
 * between calls, so the order of the calls in that test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/shortcuts/shortcuts.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop;
using namespace quarn_desktop::shortcuts;

// The flags are Alt, Ctrl and Shift, in that order.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kShift{false, false, true};
constexpr Modifiers kCtrlShift{false, true, true};
constexpr Modifiers kAlt{true, false, false};

FrameKeys presses(std::vector<KeyPress> p) { return FrameKeys(std::move(p)); }

// A command that is not in the order gets the position one past the end, so it compares as later
// than any command that is there.
std::size_t position_of(const std::vector<Shortcut>& order, std::string_view id) {
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i].command == id) return i;
  return order.size();
}

TEST(ShortcutsTable, LookupsAndOrder) {
  struct Case {
    const char* command;
    Key key;
    Modifiers mods;
  };
  const Case cases[] = {
      {"file.save_as", Key::S, kCtrlShift}, {"view.read_mode", Key::H, kCtrl},  {"view.fit_visible", Key::Num3, kCtrl},
      {"view.previous_view", Key::OpenBracket, kCtrl}, {"app.preferences", Key::Comma, kCtrl},
      {"page.rotate", Key::Plus, kCtrlShift},   {"page.rotate_ccw", Key::Minus, kCtrlShift},
      {"view.tools_pane", Key::F4, kShift},     {"help.guide", Key::F1, kNone},
  };
  for (const Case& c : cases) {
    // The pointer is used after the loop, so table() must hand out entries that live on and not a
    // temporary copy.
    const Shortcut* s = nullptr;
    for (const Shortcut& x : table())
      if (x.command == c.command) s = &x;
    ASSERT_NE(s, nullptr) << c.command;
    auto chord = chord_of(*s);
    ASSERT_TRUE(chord) << c.command;
    EXPECT_EQ(chord->key, c.key) << c.command;
    EXPECT_EQ(chord->mods, c.mods) << c.command;
  }
  EXPECT_EQ(table().size(), 28u);

  // Most modifier flags first, table order among equals.
  const auto order = trial_order();
  // The order decides which command gets a chord. Ctrl+Shift+Z also matches the chord Ctrl+Z, so
  // edit.redo has to be tried before edit.undo or redo could never run.
  EXPECT_EQ(order.front().command, "file.save_as");
  EXPECT_LT(position_of(order, "view.read_mode"), position_of(order, "file.open"));
  auto position = [&](std::string_view id) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i].command == id) return i;
    return order.size();
  };
  EXPECT_LT(position("edit.redo"), position("edit.undo"));
  EXPECT_LT(position("file.save_as"), position("file.open"));
  EXPECT_LT(position("file.open"), position("file.save"));
  EXPECT_EQ(order.back().command, "help.guide");
  // The name is not accepted even though Key::Comma exists and app.preferences uses it.
  EXPECT_FALSE(key_from_name("Comma"));
}

TEST(ShortcutsTable, ChordMatching) {
  EXPECT_TRUE(matches(kCtrl, kCtrlShift));  // extra Shift does not prevent a match
  // An extra Alt is tolerated just as an extra Shift is.
  EXPECT_TRUE(matches(kCtrl, Modifiers{true, true, false}));
  EXPECT_FALSE(matches(kNone, kCtrl));  // Ctrl must match exactly
  // The tolerance works one way: a Shift the shortcut asks for must be held, and so must an Alt,
  // as the last check shows.
  EXPECT_FALSE(matches(kCtrlShift, kCtrl));
  EXPECT_FALSE(matches(kAlt, kNone));
}

TEST(ShortcutsKeys, CommandShortcuts) {
  struct Case {
    const char* what;
    std::vector<KeyPress> keys;
    TypingState typing;
    std::vector<std::string> run;
  };
  TypingState page_text;
  page_text.focused_field = std::string(kEditTextField);
  // Copied before shift_held is set below, because its row presses plain Ctrl+Z. The order of
  // these copies decides which flags each state carries.
  TypingState page_text_changed = page_text;
  page_text_changed.field_text_changed = true;
  page_text.shift_held = true;  // as while pressing Ctrl+Shift+Z
  TypingState page_text_redo = page_text;
  page_text_redo.field_typing_to_redo = true;
  TypingState page_text_undo = page_text;
  page_text_undo.shift_held = false;
  TypingState field;
  field.focused_field = std::string("search-box");
  TypingState no_history;
  // Refuses a single command, which stands for a view history with nothing later in it.
  no_history.command_enabled = [](std::string_view c) { return c != "view.next_view"; };

  // In the undo row the second press has its third member set and must not run the command again.
  // In the rows with a focused field, saving still works while undo is left to the field, except
  // in the page text field as long as its text is unchanged.
  const Case cases[] = {
      {"redo only", {{Key::Z, kCtrlShift}}, {}, {"edit.redo"}},
      {"undo", {{Key::Z, kCtrl}, {Key::Z, kCtrl, true}}, {}, {"edit.undo"}},
      {"two chords", {{Key::S, kCtrl}, {Key::K, kCtrl}}, {}, {"file.save", "view.palette"}},
      {"save while typing", {{Key::S, kCtrl}}, field, {"file.save"}},
      {"no undo in a plain field", {{Key::Z, kCtrl}}, field, {}},
      {"field text changed", {{Key::Z, kCtrl}}, page_text_changed, {}},
      {"page text unchanged redoes", {{Key::Z, kCtrlShift}}, page_text, {"edit.redo"}},
      {"page text undoes", {{Key::Z, kCtrl}}, page_text_undo, {"edit.undo"}},
      // Redo stays with the field; undo must not take the left-over chord.
      {"field redoes its own typing", {{Key::Z, kCtrlShift}}, page_text_redo, {}},
      {"no later view", {{Key::CloseBracket, kCtrl}}, no_history, {}},
      {"plain F1", {{Key::F1, kNone}}, {}, {"help.guide"}},
      {"ctrl F1 is no shortcut", {{Key::F1, kCtrl}}, {}, {}},
  };
  for (const Case& c : cases) {
    FrameKeys keys = presses(c.keys);
    EXPECT_EQ(command_shortcuts(keys, c.typing), c.run) << c.what;
  }

  // A key left to the widgets stays in the frame.
  FrameKeys keys = presses({{Key::CloseBracket, kCtrl}});
  // The command is disabled, so its press must not be taken out: the frame still holds one press
  // afterwards.
  command_shortcuts(keys, no_history);
  EXPECT_EQ(keys.presses().size(), 1u);
}

TEST(ShortcutsKeys, ClosePrompt) {
  struct Case {
    std::vector<KeyPress> keys;
    int focused;
    int focus;
    std::optional<CloseChoice> choice;
  };
  // Tab goes round, from 2 to 0 and with Shift from 0 to 2, while arrows stop at the ends: Left
  // and then Up from 1 reach 0 and stay there. Enter on 2 saves and Space on 0 does not save. N
  // needs Alt, so a plain N gives no choice.
  const Case cases[] = {
      {{{Key::Tab, kNone}}, 2, 0, std::nullopt},
      {{{Key::Tab, kShift}}, 0, 2, std::nullopt},
      {{{Key::Right, kNone}}, 2, 2, std::nullopt},
      {{{Key::Left, kNone}, {Key::Up, kNone}}, 1, 0, std::nullopt},
      {{{Key::Enter, kNone}}, 2, 2, CloseChoice::Save},
      {{{Key::Space, kNone}}, 0, 0, CloseChoice::DontSave},
      {{{Key::Escape, kNone}}, 2, 2, CloseChoice::Cancel},
      {{{Key::N, kAlt}}, 2, 2, CloseChoice::DontSave},
      {{{Key::D, kCtrl}}, 1, 1, CloseChoice::DontSave},
      {{{Key::N, kNone}}, 1, 1, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FrameKeys keys = presses(cases[i].keys);
    const auto out = close_prompt_keys(keys, cases[i].focused);
    EXPECT_EQ(out.focus, cases[i].focus) << i;
    EXPECT_EQ(out.choice, cases[i].choice) << i;
  }
}

TEST(ShortcutsKeys, TemporaryHand) {
  namespace t = state::tool;
  state::QuickTool quick = t::Comment{quarn_desktop::state::comments::CommentTool::Ink};
  std::optional<state::QuickTool> remembered;
  const FrameKeys none;

  tool_keys(quick, remembered, true, none, true);  // Space held: the hand
  EXPECT_EQ(quick, state::QuickTool(t::Hand{}));
  // A second frame with Space held must not remember the hand itself, or the release would have no
  // ink tool to go back to.
  tool_keys(quick, remembered, true, none, true);
  tool_keys(quick, remembered, false, none, true);  // released: back to ink
  EXPECT_EQ(quick, state::QuickTool(t::Comment{quarn_desktop::state::comments::CommentTool::Ink}));
  EXPECT_FALSE(remembered);

  // V while Space is held: the hand stays, Select returns on release.
  tool_keys(quick, remembered, true, none, true);
  // While the hand is lent, a tool key changes the remembered tool and not the current one.
  tool_keys(quick, remembered, true, presses({{Key::V, kNone}}), true);
  EXPECT_EQ(quick, state::QuickTool(t::Hand{}));
  tool_keys(quick, remembered, false, none, true);
  EXPECT_EQ(quick, state::QuickTool(t::Select{}));

  // H while Space is held: Hand stays after release.
  tool_keys(quick, remembered, true, none, true);
  tool_keys(quick, remembered, true, presses({{Key::H, kNone}}), true);
  tool_keys(quick, remembered, false, none, true);
  EXPECT_EQ(quick, state::QuickTool(t::Hand{}));

  // A tool chosen meanwhile is kept and the memory dropped.
  quick = t::Crop{};
  tool_keys(quick, remembered, true, none, true);
  quick = t::Redact{};
  // On release the current tool is no longer the hand, so the remembered Crop must not replace
  // Redact.
  tool_keys(quick, remembered, false, none, true);
  EXPECT_EQ(quick, state::QuickTool(t::Redact{}));
  EXPECT_FALSE(remembered);

  // Keys taken by something else leave V alone; Ctrl+V is no tool key.
  tool_keys(quick, remembered, false, presses({{Key::V, kNone}}), false);
  tool_keys(quick, remembered, false, presses({{Key::V, kCtrl}}), true);
  EXPECT_EQ(quick, state::QuickTool(t::Redact{}));
}

TEST(ShortcutsKeys, Nudge) {
  FrameKeys keys = presses({{Key::Right, kShift},
                            {Key::Right, kNone, true},
                            {Key::Up, kNone},
                            {Key::Right, kCtrl},
                            {Key::A, kNone}});
  // Right with Shift moves 10 and the other Right moves 1, which makes 11. Up moves -1, as y grows
  // downwards. The press with its third member set counts here, unlike for commands.
  EXPECT_EQ(nudge(keys), (std::array<float, 2>{11, -1}));
  ASSERT_EQ(keys.presses().size(), 2u);  // Ctrl+Right and A stay
  EXPECT_EQ(keys.presses()[0].key, Key::Right);
}

TEST(ShortcutsKeys, ZonePicking) {
  // Page 3 covers y 100 to 300 and page 4 covers y 300 to 500, so they share the edge at 300.
  const std::vector<VisiblePage> pages = {{3, {100, 100, 500, 300}}, {4, {100, 300, 500, 500}}};
  EXPECT_EQ(page_under(pages, {500, 300})->index, 3u);  // edges included, first wins
  EXPECT_EQ(page_under(pages, {300, 301})->index, 4u);
  EXPECT_FALSE(page_under(pages, {99, 200}));

  // Each page is 200 by 100 units and is shown 400 by 200 pixels large, so one unit takes two
  // pixels.
  auto size = [](std::size_t) { return std::array<float, 2>{200, 100}; };
  // The drag ends far outside the page and is cut at its edge: (900, 900) becomes (500, 300),
  // which is the corner (200, 100) in page units.
  auto zone = zone_from_drag(pages, {100, 100}, {900, 900}, size);
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->page, 3u);
  EXPECT_EQ((std::array<float, 4>{zone->x0, zone->y0, zone->x1, zone->y1}), (std::array<float, 4>{0, 0, 200, 100}));
  EXPECT_FALSE(zone_from_drag(pages, {200, 200}, {201, 250}, size));  // half a pixel wide
  // The page comes from where the drag starts. (50, 50) lies on no page, so there is no zone
  // although the drag ends on page 3.
  EXPECT_FALSE(zone_from_drag(pages, {50, 50}, {300, 300}, size));
  // A rectangle without width or height has no scale to divide by. The result must still be
  // finite, here the full 10 by 10.
  EXPECT_EQ(point_to_pixels({0, 0, 0, 0}, 10, 10, {5, 5}), (std::array<float, 2>{10, 10}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
