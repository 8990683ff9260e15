#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

namespace {

const tk::Modifiers ctrl = tk::Modifiers::CTRL();
const tk::Modifiers shift = tk::Modifiers::SHIFT();
const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};

// Two single-line fields, "a" above "b", each 200 points wide.
struct Fields {
  Harness h;
  std::string a, b;
  tk::TextEditOutput out_a, out_b;
  tk::FrameOutput last;

  void frame() {
    last = h.frame([&](tk::Ui& ui) {
      out_a = tk::TextEdit::single_line(a).id(tk::Id::from("a")).desired_width(200).show(ui);
      ui.add_space(20);
      out_b = tk::TextEdit::single_line(b).id(tk::Id::from("b")).desired_width(200).show(ui);
    });
  }
  void click(const tk::TextEditOutput& field) {
    tk::Vec2 p = field.response.rect.center();
    p.x = field.response.rect.max.x - 2;
    h.press(p);
    frame();
    h.release(p);
    frame();
  }
  void type(std::string_view text) {
    h.pending.push_back(tk::event::Text{std::string(text)});
    frame();
  }
  void key(tk::Key k, tk::Modifiers m = {}) {
    h.key(k, m);
    frame();
  }
  // The point in field a at the caret before byte `i`.
  tk::Vec2 point_a(std::size_t i) {
    return {out_a.text_origin.x + out_a.galley->cursor_x(0, i), out_a.response.rect.center().y};
  }
};

}  // namespace

TEST(TextEdit, TypingDeletingAndMovingTheCaret) {
  Fields f;
  f.frame();
  f.type("x");
  EXPECT_EQ(f.a, "") << "nothing is typed before the field has focus";
  f.click(f.out_a);
  EXPECT_TRUE(f.h.ctx.has_focus(tk::Id::from("a")));
  EXPECT_TRUE(f.h.ctx.wants_keyboard_input());
  f.type("Helo");
  f.key(tk::Key::ArrowLeft);
  f.type("l");
  EXPECT_EQ(f.a, "Hello");
  EXPECT_TRUE(f.out_a.response.changed);
  f.key(tk::Key::End);
  f.type(" w\xC3\xB6rld");
  f.key(tk::Key::Backspace);
  f.key(tk::Key::ArrowLeft);
  f.key(tk::Key::ArrowLeft);
  f.key(tk::Key::Backspace);  // the two-byte ö goes whole
  EXPECT_EQ(f.a, "Hello wrl");
  f.key(tk::Key::End);
  f.key(tk::Key::Backspace, ctrl);
  EXPECT_EQ(f.a, "Hello ");
  f.key(tk::Key::Home);
  f.key(tk::Key::Delete);
  EXPECT_EQ(f.a, "ello ");
  f.type("line\nbreak\x07");
  EXPECT_EQ(f.a, "line breakello ") << "a single-line field keeps no line breaks or controls";
  f.key(tk::Key::Escape);
  EXPECT_FALSE(f.h.ctx.has_focus(tk::Id::from("a")));
  EXPECT_FALSE(f.h.ctx.wants_keyboard_input());
  EXPECT_TRUE(f.h.ctx.wanted_keyboard_input_at_frame_start()) << "the Escape was the field's key";
  f.frame();
  EXPECT_FALSE(f.h.ctx.wanted_keyboard_input_at_frame_start());
  EXPECT_EQ(f.b, "");
}

// A press elsewhere takes the focus from a field that held it, but not from
// one handed the focus in the same frame (a menu entry tapped, its press
// and release in one frame, opening an editor).
TEST(TextEdit, APressElsewhereTakesOnlyFocusHeldBeforeIt) {
  Fields f;
  f.frame();
  const tk::Vec2 away{600, 500};
  f.click(f.out_a);
  f.h.press(away);
  f.frame();
  EXPECT_FALSE(f.h.ctx.has_focus(tk::Id::from("a"))) << "the field held the focus before the press";
  f.h.release(away);
  f.frame();

  f.h.press(away);
  f.h.release(away);
  f.last = f.h.frame([&](tk::Ui& ui) {
    f.h.ctx.request_focus(tk::Id::from("b"));
    f.out_a = tk::TextEdit::single_line(f.a).id(tk::Id::from("a")).desired_width(200).show(ui);
    ui.add_space(20);
    f.out_b = tk::TextEdit::single_line(f.b).id(tk::Id::from("b")).desired_width(200).show(ui);
  });
  EXPECT_TRUE(f.h.ctx.has_focus(tk::Id::from("b"))) << "the focus came after the press";
  f.type("typed");
  EXPECT_EQ(f.b, "typed");
}

TEST(TextEdit, DraggingSelectsAndTypingReplacesTheSelection) {
  Fields f;
  f.a = "Hello brave world";
  f.frame();
  // Press before "brave", drag to after it, release.
  f.h.press(f.point_a(6));
  f.frame();
  f.h.move(f.point_a(8));
  f.frame();
  f.h.move(f.point_a(11));
  f.frame();
  EXPECT_EQ(f.out_a.cursor.min(), 6u);
  EXPECT_EQ(f.out_a.cursor.max(), 11u);
  f.h.release(f.point_a(11));
  f.frame();
  f.h.pending.push_back(tk::event::Copy{});
  f.frame();
  ASSERT_TRUE(f.last.copied_text);
  EXPECT_EQ(*f.last.copied_text, "brave");
  f.type("bold");
  EXPECT_EQ(f.a, "Hello bold world");

  // Shift extends from the caret; Ctrl+A takes everything.
  f.key(tk::Key::ArrowLeft, shift);
  f.key(tk::Key::ArrowLeft, shift);
  f.h.pending.push_back(tk::event::Cut{});
  f.frame();
  EXPECT_EQ(*f.last.copied_text, "ld");
  EXPECT_EQ(f.a, "Hello bo world");
  f.key(tk::Key::A, ctrl);
  f.type("new");
  EXPECT_EQ(f.a, "new");
}

// A double click selects the word under the pointer (a word's end counts
// as the word), a triple click the whole line, and a drag after a double
// click extends by whole words either way; typing then replaces the word.
TEST(TextEdit, DoubleAndTripleClicksSelectAWordAndALine) {
  struct Case {
    std::size_t at;
    int clicks;
    std::size_t from, to;
  };
  const Case cases[] = {
      {8, 2, 6, 11},   // inside "brave"
      {11, 2, 6, 11},  // just after it
      {0, 2, 0, 5},    // the first word
      {17, 2, 12, 17}, // the end of the text
      {8, 3, 0, 17},   // the line
  };
  for (const Case& c : cases) {
    Fields f;
    f.a = "Hello brave world";
    f.frame();
    for (int i = 0; i < c.clicks; ++i) {
      f.h.press(f.point_a(c.at));
      f.frame();
      f.h.release(f.point_a(c.at));
      f.frame();
    }
    EXPECT_EQ(f.out_a.cursor.min(), c.from) << c.at << " " << c.clicks;
    EXPECT_EQ(f.out_a.cursor.max(), c.to) << c.at << " " << c.clicks;
  }
  Fields f;
  f.a = "Hello brave world";
  f.frame();
  f.h.press(f.point_a(8));
  f.frame();
  f.h.release(f.point_a(8));
  f.frame();
  f.h.press(f.point_a(8));
  f.frame();
  f.h.move(f.point_a(2));
  f.frame();
  EXPECT_EQ(f.out_a.cursor.min(), 0u);
  EXPECT_EQ(f.out_a.cursor.max(), 11u);
  f.h.move(f.point_a(13));
  f.frame();
  f.h.release(f.point_a(13));
  f.frame();
  EXPECT_EQ(f.out_a.cursor.min(), 6u);
  EXPECT_EQ(f.out_a.cursor.max(), 17u);
  f.type("calm");
  EXPECT_EQ(f.a, "Hello calm");
}

TEST(TextEdit, EachFieldUndoesItsOwnTyping) {
  Fields f;
  f.frame();
  f.click(f.out_a);
  f.type("one");
  f.type(" two");  // joins the step: typing went on where it ended
  f.key(tk::Key::Home);
  f.type(">");  // the caret moved: a new step
  EXPECT_EQ(f.a, ">one two");

  f.click(f.out_b);
  f.type("bee");
  f.key(tk::Key::Z, ctrl);
  EXPECT_EQ(f.b, "");
  EXPECT_EQ(f.a, ">one two") << "undo in b leaves a alone";

  f.click(f.out_a);  // a got focus back and still has its history
  f.key(tk::Key::Z, ctrl);
  EXPECT_EQ(f.a, "one two");
  f.key(tk::Key::Z, ctrl);
  EXPECT_EQ(f.a, "");
  f.key(tk::Key::Z, ctrl);
  EXPECT_EQ(f.a, "") << "nothing more to undo";
  auto state = tk::TextEditState::load(f.h.ctx, tk::Id::from("a"));
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->history.redo_changes(f.a));
  f.key(tk::Key::Z, ctrl_shift);
  EXPECT_EQ(f.a, "one two");
  f.key(tk::Key::Y, ctrl);
  EXPECT_EQ(f.a, ">one two");
  f.type("!");  // a new edit drops what could be redone
  EXPECT_FALSE(tk::TextEditState::load(f.h.ctx, tk::Id::from("a"))->history.can_redo());

  f.click(f.out_b);
  f.key(tk::Key::Y, ctrl);
  EXPECT_EQ(f.b, "bee") << "b redoes its own undone typing";
}

TEST(TextEdit, UndoStepsJoinWithinASecondAndSplitEveryThirtySeconds) {
  using Kind = tk::UndoHistory::Kind;
  auto steps_after = [](double gap, int keys) {
    tk::UndoHistory history;
    std::string text;
    for (int i = 0; i < keys; ++i) {
      const tk::UndoHistory::State before{text, tk::CursorRange::at(text.size())};
      text += 'x';
      history.record(before, text.size(), Kind::Typing, i * gap);
    }
    int steps = 0;
    tk::UndoHistory::State now{text, tk::CursorRange::at(text.size())};
    while (auto back = history.undo(now)) {
      now = *back;
      ++steps;
    }
    return steps;
  };
  EXPECT_EQ(steps_after(0.5, 20), 1) << "steady typing is one step";
  EXPECT_EQ(steps_after(0.5, 80), 2) << "40 seconds of typing: a new step after 30";
  EXPECT_EQ(steps_after(1.5, 5), 5) << "each pause of a second starts a step";
  EXPECT_EQ(steps_after(1.5, 150), 100) << "at most 100 steps are kept";
}

TEST(TextEdit, AMultiLineFieldKeepsTheTabsAndLineBreaksTypedIntoIt) {
  Harness h;
  std::string text;
  tk::TextEditOutput out;
  auto draw = [&](tk::Ui& ui) { out = tk::TextEdit::multiline(text).id(tk::Id::from("many")).show(ui); };
  h.frame(draw);
  h.click(out.response.rect.center(), draw);
  h.pending.push_back(tk::event::Text{"a\tb\r\nc\x07"});
  h.frame(draw);
  EXPECT_EQ(text, "a\tb\nc") << "carriage returns and other controls go";
  h.pending.push_back(tk::event::Paste{"\td"});
  h.frame(draw);
  EXPECT_EQ(text, "a\tb\nc\td");
}

TEST(TextEdit, AFieldWithItsOwnLayoutIsAsTallAsWhatItLaysOut) {
  Harness h;
  std::string text = "one\ntwo\nthree";
  tk::TextEditOutput out;
  auto layouter = [&](std::string_view t, float wrap) {
    return h.ctx.fonts().layout(tk::LayoutJob::simple(t, {tk::FontId::proportional(30), tk::Color32::black()}, wrap));
  };
  h.frame([&](tk::Ui& ui) {
    out = tk::TextEdit::multiline(text).id(tk::Id::from("laid")).layouter(layouter).frame(false).margin({0, 0})
              .desired_width(300).show(ui);
  });
  ASSERT_TRUE(out.galley);
  EXPECT_EQ(out.galley->rows.size(), 3u);
  EXPECT_FLOAT_EQ(out.response.rect.height(), out.galley->size().y);
  EXPECT_FLOAT_EQ(out.response.rect.width(), 300.0f);
}

// However a single-line field gets its height (the style's minimum widget
// height, a minimum of its own, or just its line and margins), its line sits
// in the middle of it. Heights the desktop gives its fields.
TEST(TextEdit, ASingleLineFieldCentresItsLineInItsHeight) {
  struct Case {
    const char* what;
    float interact, min_height, margin_y, font, height;
  };
  const Case cases[] = {
      {"the plain style", 18, 0, 2, 13, 18},
      {"a field as tall as its line and margins", 22, 0, 4.5f, 13, 22},
      {"a cell that raises widgets to 28", 28, 0, 2, 13, 28},
      {"a panel that raises widgets to 30", 30, 0, 6, 13, 30},
      {"a minimum height of its own", 18, 30, 6, 13, 30},
      {"both at 30", 30, 30, 6, 14, 30},
      {"a line taller than the style's minimum", 18, 0, 2, 24, 28},
  };
  for (const Case& c : cases) {
    Harness h;
    std::string text = "Centred";
    tk::TextEditOutput out;
    h.frame([&](tk::Ui& ui) {
      ui.style_mut().spacing.interact_size.y = c.interact;
      tk::TextEdit field = tk::TextEdit::single_line(text);
      field.id(tk::Id::from("centred")).desired_width(200).margin({4, c.margin_y}).font(tk::FontId::proportional(c.font));
      if (c.min_height > 0) field.min_height(c.min_height);
      out = field.show(ui);
    });
    EXPECT_FLOAT_EQ(out.response.rect.height(), c.height) << c.what;
    EXPECT_NEAR(out.text_origin.y + c.font / 2, out.response.rect.center().y, 0.01f) << c.what;
  }
}

// A drag-number field clicked to be typed into becomes a text field of the
// same size, its number's line in the same middle.
TEST(TextEdit, ADragNumberTypedIntoKeepsItsSizeAndMiddle) {
  Harness h;
  double value = 10;
  const weft_ui::drag_number::Field field{.min = 4, .max = 300, .suffix = " pt"};
  const tk::Id id = tk::Id::from("number");
  weft_ui::drag_number::Output out;
  const auto draw = [&](tk::Ui& ui) { out = weft_ui::drag_number::show(ui, id, value, field, {96, 22}); };
  h.frame(draw);
  const tk::Rect shown = out.response.rect;
  h.click(shown.center(), draw);
  h.frames(2, draw);
  ASSERT_TRUE(weft_ui::drag_number::editing(h.ctx, id));
  EXPECT_FLOAT_EQ(out.response.rect.height(), shown.height());
  EXPECT_FLOAT_EQ(out.response.rect.center().y, shown.center().y);
}

TEST(TextEdit, PasswordFieldsShowBulletsAndCopyNothing) {
  Harness h;
  std::string secret = "pa55";
  tk::TextEditOutput out;
  tk::FrameOutput last;
  auto draw = [&](tk::Ui& ui) {
    out = tk::TextEdit::single_line(secret).id(tk::Id::from("pw")).password(true).show(ui);
  };
  h.frame(draw);
  h.click(out.response.rect.center(), draw);
  h.key(tk::Key::A, ctrl);
  h.pending.push_back(tk::event::Copy{});
  last = h.frame(draw);
  EXPECT_FALSE(last.copied_text);
  EXPECT_EQ(out.galley->job.text, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(h.ctx.access().find(tk::Id::from("pw"))->value, "");
}

}  // namespace QUARN_TEST_FILE
