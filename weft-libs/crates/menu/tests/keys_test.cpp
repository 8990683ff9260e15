/*
 * Checks how the menu bar picks mnemonic letters, draws them and reacts to keys. Letters are
 * chosen from labels by assign, placed into translated texts by mnemonics_of and underlined by
 * append_underlined. The event tests work on the input list of a context: consume_letter removes
 * entries from it, while leave_for_shortcut reads it and leaves it whole. Focus and open menus are
 * represented by markers in the context's memory that hold a pass number, so a test has to write
 * them inside a frame.
 */
#include "weft_menu/bar.hpp"
#include "weft_menu/bar/keys.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_menu::bar;
using namespace weft_menu::bar::keys;
using TKey = weft_ui::tk::Key;
namespace tk = weft_ui::tk;
using Letters = std::vector<std::optional<char32_t>>;

// An unset letter becomes an underscore, so a whole result compares as one string. The cast to
// char keeps the value only for ASCII letters, which is all the cases expect.
std::string str(const Letters& letters) {
  std::string out;
  for (const auto& l : letters) out += l ? static_cast<char>(*l) : '_';
  return out;
}

TEST(Assign, FollowsPreferencesInitialsThenAnyLetter) {
  struct Case {
    std::vector<std::string> labels;
    Letters preferred;
    std::string want;
  };
  // Labels are served in order and a letter is used once. In the second case Options finds O taken
  // and gets P, so Print falls to I (R went to Open Recent), Print Preview to N and Properties to
  // E. A preference reserves nothing: in the third case Save As… takes S first, so Save gets A
  // although it prefers S, and Save All gets V. The preferred list may be shorter than the labels.
  const std::vector<Case> cases = {
      {{"File", "Edit", "View", "Window", "Help"}, {}, "FEVWH"},
      {{"Open", "Open Recent", "Options", "Print", "Print Preview", "Properties"}, {}, "ORPINE"},
      {{"Save As…", "Save", "Save All"}, {std::nullopt, U'S'}, "SAV"},
      {{"Open"}, {U'z'}, "O"},            // a preference missing from the label is ignored
      {{"Open"}, {U'p'}, "P"},            // lower case counts as upper case
      {{"…", "—"}, {}, "__"},             // nothing usable
      {{"ab", "ab", "ab"}, {}, "AB_"},    // duplicates get the next free letter, then none
      {{"Время Exit"}, {}, "E"},          // a non-ASCII initial is skipped
      {{"über alles"}, {}, "A"},          // word split is Unicode-aware; ü is not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(str(assign(c.labels, c.preferred)), c.want) << c.labels[0];
}

TEST(Mnemonics, TranslationsKeepEnglishLettersInParentheses) {
  BarStyle style;
  std::vector<std::pair<std::string, char32_t>> presets = {{"file.save", U'V'}};
  tk::Context ctx;
  Draw draw{ctx, std::nullopt, style, english, presets, nullptr, {}, Id(), true, true, false};
  // Supplies the English text by command id. It has to cope with rows that have no command, hence
  // the check before the id is read.
  draw.english = [](const Labeled& l) -> std::optional<std::string> {
    if (l.command && l.command->id == "file.open") return "Open…";
    if (l.command && l.command->id == "file.save") return "Save";
    return std::nullopt;
  };
  // The rows differ in what the shown text offers: no ASCII letter at all, a usable Latin letter,
  // and plain text without a command.
  std::vector<MnemonicSource> rows = {
      {"Открыть…", Labeled{"Открыть…", weft_menu::model::command("file.open")}, std::nullopt},
      {"Guardar", Labeled{"Guardar", weft_menu::model::command("file.save")}, std::nullopt},
      {"Help", std::nullopt, std::string("Help")},
  };
  auto [texts, letters] = draw.mnemonics_of(rows);
  // The O comes from the English "Open…". It goes before the ellipsis, so the label still ends in
  // one.
  EXPECT_EQ(texts[0], "Открыть(O)…");
  EXPECT_EQ(letters[0], U'O');
  EXPECT_EQ(texts[1], "Guardar");
  EXPECT_EQ(letters[1], U'G');  // the table's V is not in the translated label
  EXPECT_EQ(letters[2], U'H');

  // Switching mnemonics off must also remove the added "(O)" from the text, not just the letter.
  draw.mnemonics = false;
  auto [plain, none] = draw.mnemonics_of(rows);
  EXPECT_EQ(plain[0], "Открыть…");
  EXPECT_FALSE(none[0]);
}

TEST(AppendUnderlined, CutsAtTheFirstMatchingCharacter) {
  RichText job;
  // The match ignores case and stops at the first hit: the a in "Save", not the A in "As". The
  // label's own spelling is kept.
  append_underlined(job, "Save As", 5.0f, U'a');
  ASSERT_EQ(job.sections.size(), 3u);
  EXPECT_EQ(job.sections[0].text, "S");
  EXPECT_EQ(job.sections[0].leading_space, 5.0f);
  EXPECT_EQ(job.sections[1].text, "a");
  EXPECT_TRUE(job.sections[1].underline);
  // Only the first section carries the leading space; repeating it here would open a gap inside
  // the word.
  EXPECT_EQ(job.sections[1].leading_space, 0.0f);
  EXPECT_EQ(job.sections[2].text, "ve As");

  RichText lead;
  append_underlined(lead, "Open", 2.0f, U'O');
  // With a match on the first character there is no empty section in front, so the underlined one
  // takes the leading space.
  ASSERT_EQ(lead.sections.size(), 2u);
  EXPECT_TRUE(lead.sections[0].underline);
  EXPECT_EQ(lead.sections[0].leading_space, 2.0f);

  RichText empty;
  append_underlined(empty, "", 7.0f, U'X');
  // An empty label still yields a section, otherwise its 7 points of space would be lost.
  ASSERT_EQ(empty.sections.size(), 1u);
  EXPECT_EQ(empty.sections[0].leading_space, 7.0f);

  RichText missing;
  append_underlined(missing, "Open", 0.0f, U'Z');
  ASSERT_EQ(missing.sections.size(), 1u);
  EXPECT_FALSE(missing.sections[0].underline);
}

TEST(Marks, LabelsStartAtTheSameXWithOrWithoutAMark) {
  Marks marks{20.0f};
  // Counts 3 points per byte. The check mark is three bytes in UTF-8, so it measures 9 and the
  // label after it needs 11 more to start at 20.
  auto measure = [](std::string_view s) { return static_cast<float>(s.size()) * 3.0f; };
  const RichText plain = marks.text(std::nullopt, "Open", std::nullopt, measure);
  EXPECT_EQ(plain.sections[0].leading_space, 20.0f);
  const RichText marked = marks.text(std::string_view("✓"), "Open", std::nullopt, measure);
  ASSERT_EQ(marked.sections.size(), 2u);
  EXPECT_FLOAT_EQ(measure(marked.sections[0].text) + marked.sections[1].leading_space, 20.0f);
}

TEST(KeyChar, OnlyLettersAndDigits) {
  EXPECT_EQ(key_char(TKey::A), U'A');
  EXPECT_EQ(key_char(TKey::Num7), U'7');
  // Comma and Minus print a character too, yet they give none here.
  for (TKey k : {TKey::Enter, TKey::Space, TKey::F1, TKey::Comma, TKey::Minus}) EXPECT_FALSE(key_char(k));
}

TEST(ConsumeLetter, RemovesThePressAndOneCharacterTexts) {
  tk::Context ctx;
  const Modifiers alt = Modifiers::ALT();
  // Of these six events the Alt+F press and the texts "f" and "F" go. The text "ff" is longer than
  // one character, the second F has no Alt, and G is another key, so those three stay in their
  // order.
  ctx.input().events = {tk::event::Key{TKey::F, true, false, alt}, tk::event::Text{"f"}, tk::event::Text{"F"},
                        tk::event::Text{"ff"}, tk::event::Key{TKey::F, true, false, {}},
                        tk::event::Key{TKey::G, true, false, alt}};
  consume_letter(ctx, alt, TKey::F, U'F');
  const auto& ev = ctx.input().events;
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(std::get<tk::event::Text>(ev[0]).text, "ff");
  EXPECT_EQ(std::get<tk::event::Key>(ev[1]).key, TKey::F);  // other modifiers stay
  EXPECT_EQ(std::get<tk::event::Key>(ev[2]).key, TKey::G);
}

// One frame in which the bar had focus (and, when asked, a menu open) and `event` arrived.
bool leaves(tk::Event event, bool focused, bool menu_open, bool* flag) {
  tk::Context ctx;
  // The frame has to be open first, because the markers below store the current pass number and
  // count as live only for a few passes.
  ctx.begin_frame(tk::RawInput{});
  if (focused) ctx.memory().insert<std::uint64_t>(focus_marker_key(), ctx.pass());
  if (menu_open) ctx.memory().insert<std::uint64_t>(open_marker_key(), ctx.pass());
  ctx.input().events = {event};
  const bool out = leave_for_shortcut(ctx);
  *flag = ctx.memory().get<bool>(shortcut_flag_key()) != nullptr;
  EXPECT_EQ(ctx.input().events.size(), 1u);  // the key stays for the application
  // Leaving takes the focus away within the same frame; in the other cases the focus state is as
  // it was set up.
  EXPECT_EQ(is_focused(ctx), focused && !out);
  ctx.end_frame();
  return out;
}

TEST(LeaveForShortcut, OnlyWhileFocusedWithNoMenuOpen) {
  struct Case {
    tk::Event event;
    bool want;
  };
  // A plain function key or a letter with Ctrl leaves the bar. F10, Ctrl pressed by itself, an
  // unmodified letter and a key release do not.
  const std::vector<Case> cases = {
      {tk::event::Key{TKey::F5, true, false, {}}, true},
      {tk::event::Key{TKey::S, true, false, Modifiers::CTRL()}, true},
      {tk::event::Key{TKey::F10, true, false, {}}, false},
      {tk::event::Key{TKey::ControlLeft, true, false, Modifiers::CTRL()}, false},
      {tk::event::Key{TKey::S, true, false, {}}, false},
      {tk::event::Key{TKey::F5, false, false, {}}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool flag = false;
    EXPECT_EQ(leaves(cases[i].event, true, false, &flag), cases[i].want) << i;
    // The flag in memory is set exactly when the bar was left.
    EXPECT_EQ(flag, cases[i].want) << i;
  }
  bool flag = false;
  // F5 left the bar in the first case; here an open menu, and then missing focus, each prevent it.
  EXPECT_FALSE(leaves(tk::event::Key{TKey::F5, true, false, {}}, true, true, &flag));
  EXPECT_FALSE(leaves(tk::event::Key{TKey::F5, true, false, {}}, false, false, &flag));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
