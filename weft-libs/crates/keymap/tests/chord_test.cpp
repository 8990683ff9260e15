/*
 * Checks key parsing, the conversion to toolkit keys, display texts, hashing and debug output
 * against literal expectations. Parsing and display run from case tables, while two loops walk the
 * full range of chord keys to compare the name tables with the parser and with each other.
 */
#include "weft_keymap/chord.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_keymap::chord;

TEST(KeyParse, NamesAliasesAndRefusals) {
  struct Case {
    std::string text;
    std::optional<Key> want;
  };
  // The refusals at the end mark the limits of the parser: F36 is one past the last function key,
  // a chord text or a lone modifier is not a key, and surrounding spaces are not trimmed.
  const Case cases[] = {
      {"a", Key::A},
      {"num7", Key::Num7},
      {"7", Key::Num7},
      {"f12", Key::F12},
      {"F35", Key::F35},
      {"ESC", Key::Escape},
      {"⎋", Key::Escape},
      {"Page Up", Key::PageUp},
      {"pgup", Key::PageUp},
      {"PGDN", Key::PageDown},
      {"page down", Key::PageDown},
      {"return", Key::Enter},
      {"↩", Key::Enter},
      {"⌦", Key::Delete},
      {"⌫", Key::Backspace},
      {"ArrowLeft", Key::Left},
      {"→", Key::Right},
      {"spacebar", Key::Space},
      {"ins", Key::Insert},
      {"equal", Key::Equals},
      {"grave", Key::Backtick},
      {"Backquote", Key::Backtick},
      {"apostrophe", Key::Quote},
      {"−", Key::Minus},  // U+2212 MINUS SIGN
      {"-", Key::Minus},
      {"openbracket", Key::OpenBracket},
      {"}", Key::CloseCurlyBracket},
      {"QUESTIONMARK", Key::Questionmark},
      {"F36", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+S", std::nullopt},
      {"ctrl", std::nullopt},
      {" a", std::nullopt},
      {"PageUp ", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes in the message make an empty text or a stray space visible when a case fails.
    EXPECT_EQ(parse_key(c.text), c.want) << "text: '" << c.text << "'";
  }
}

TEST(KeyParse, EveryKeyReadsBackFromBothNames) {
  for (int i = 0; i < key_count; ++i) {
    const auto key = static_cast<Key>(i);
    // If two rows shared a name, the later key would read back as the earlier one and fail here.
    EXPECT_EQ(parse_key(name(key)), key) << i;
    EXPECT_EQ(parse_key(long_name(key)), key) << i;
  }
  // Two swapped rows would still pass the loop, since names and parser use the same table. These
  // checks pin its end independently: the last key has this long name and the value 103.
  EXPECT_EQ(long_name(Key::CloseCurlyBracket), "CloseCurlyBracket");
  EXPECT_EQ(static_cast<int>(Key::CloseCurlyBracket), 103);
}

TEST(KeyToToolkit, SameMeaning) {
  EXPECT_EQ(to_toolkit(Key::Up), weft_keymap::toolkit::Key::ArrowUp);
  EXPECT_EQ(to_toolkit(Key::Left), weft_keymap::toolkit::Key::ArrowLeft);
  // Letters, digits, function and punctuation keys carry the same name on
  // both sides.
  for (int i = 0; i < key_count; ++i) {
    const auto key = static_cast<Key>(i);
    // The arrows have consecutive values, 82 to 85, so one range test skips them.
    if (key >= Key::Up && key <= Key::Right) continue;
    // The conversion keeps the value, so this compares the two separate name tables entry by
    // entry; a row shifted in just one of them shows up.
    EXPECT_EQ(weft_keymap::toolkit::name(to_toolkit(key)), name(key)) << long_name(key);
  }
}

TEST(ChordDisplay, WordsAndSymbols) {
  struct Case {
    Chord chord;
    std::optional<std::string_view> label;
    std::string words;
    std::string symbols;
  };
  // Among the cases, "Ctrl++" is the separator followed by the plus key, cmd with ctrl collapses
  // to one "Ctrl" in words but keeps both symbols, and the label "Bild ab" replaces the key text
  // in both styles.
  const Case cases[] = {
      {{{.cmd = true, .shift = true}, Key::S}, {}, "Ctrl+Shift+S", "⇧⌘S"},
      {{{.alt = true}, Key::F4}, {}, "Alt+F4", "⌥F4"},
      {{{.cmd = true}, Key::Plus}, {}, "Ctrl++", "⌘+"},
      {{{.cmd = true, .ctrl = true}, Key::H}, {}, "Ctrl+H", "⌃⌘H"},
      {{{.cmd = true, .ctrl = true, .alt = true, .shift = true}, Key::Num1}, {}, "Ctrl+Alt+Shift+1", "⌃⌥⇧⌘1"},
      {{{}, Key::PageDown}, {}, "Page Down", "Page Down"},
      {{{.shift = true}, Key::PageDown}, "Bild ab", "Shift+Bild ab", "⇧Bild ab"},
      {{{}, Key::Escape}, {}, "Escape", "⎋"},
      {{{}, Key::Tab}, {}, "Tab", "⇥"},
      {{{}, Key::Backspace}, {}, "Backspace", "⌫"},
      {{{}, Key::Enter}, {}, "Enter", "⏎"},
      {{{}, Key::Delete}, {}, "Delete", "⌦"},
      {{{.cmd = true}, Key::Up}, {}, "Ctrl+Up", "⌘↑"},
      {{{}, Key::Right}, {}, "Right", "→"},
      {{{.alt = true}, Key::Comma}, {}, "Alt+,", "⌥,"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.chord.display_key(Style::Words, c.label), c.words);
    EXPECT_EQ(c.chord.display_key(Style::Symbols, c.label), c.symbols);
  }
  // The parentheses around the chord keep the preprocessor from splitting the macro argument at
  // the comma inside the braces.
  EXPECT_EQ((Chord{{.cmd = true}, Key::Z}).display(Style::Words), "Ctrl+Z");
}

TEST(ChordMap, EqualityAndHashCoverAllFiveParts) {
  std::unordered_map<Chord, int> map;
  // The entries differ in single parts of the chord. The hash packs the key above four modifier
  // bits: Z is 25, so cmd gives 25 * 16 + 1 = 401, ctrl 402, alt 404 and cmd with shift 409, while
  // cmd with Y gives 385.
  map[{{.cmd = true}, Key::Z}] = 1;
  map[{{.cmd = true, .shift = true}, Key::Z}] = 2;
  map[{{.ctrl = true}, Key::Z}] = 3;
  map[{{.alt = true}, Key::Z}] = 4;
  map[{{.cmd = true}, Key::Y}] = 5;
  EXPECT_EQ(map.size(), 5u);
  // operator[] would insert 0 for a chord it cannot find, so reading 2 shows that an equal chord
  // built anew reaches the stored entry.
  EXPECT_EQ((map[{{.cmd = true, .shift = true}, Key::Z}]), 2);
}

TEST(ChordDebug, CompactAndAlternateForms) {
  EXPECT_EQ(fmt::format("{}", Chord{{.cmd = true, .shift = true}, Key::Z}),
            "Chord { mods: Mods { cmd: true, ctrl: false, alt: false, shift: true }, key: Z }");
  EXPECT_EQ(fmt::format("{}", Chord{{.ctrl = true}, Key::F10}),
            "Chord { mods: Mods { cmd: false, ctrl: true, alt: false, shift: false }, key: F10 }");
  EXPECT_EQ(fmt::format("{}", Chord{{.cmd = true}, Key::Comma}),
            "Chord { mods: Mods { cmd: true, ctrl: false, alt: false, shift: false }, key: Comma }");
  EXPECT_EQ(fmt::format("{}", Mods{.alt = true}),
            "Mods { cmd: false, ctrl: false, alt: true, shift: false }");
  // A key formats by its long name, "Num0", not the "0" shown in menus.
  EXPECT_EQ(fmt::format("{}", Key::Num0), "Num0");
  // The "#" reaches both levels: the modifiers' fields sit at eight spaces, their brace and the
  // key at four.
  EXPECT_EQ(fmt::format("{:#}", Chord{{.cmd = true}, Key::Comma}),
            "Chord {\n"
            "    mods: Mods {\n"
            "        cmd: true,\n"
            "        ctrl: false,\n"
            "        alt: false,\n"
            "        shift: false,\n"
            "    },\n"
            "    key: Comma,\n"
            "}");
  // On their own the modifiers start at depth 0, so the fields move to four spaces and the brace
  // to the margin.
  EXPECT_EQ(fmt::format("{:#}", Mods{.shift = true}),
            "Mods {\n    cmd: false,\n    ctrl: false,\n    alt: false,\n    shift: true,\n}");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
