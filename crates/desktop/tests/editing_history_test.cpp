// Typing steps through a field's own undo history in the toolkit's memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/editing/history.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using quarn_desktop::editing::has_typing_to_redo;
using quarn_desktop::editing::typing_step;
using State = tk::UndoHistory::State;

namespace {

const tk::Id kField = tk::Id::from("typing-step-test");

// A field that was typed through `texts` in separate steps (each one a
// paste, so no two join), with the cursor at the end of the last.
void typed(tk::Context& ctx, const std::vector<std::string>& texts) {
  tk::TextEditState st;
  double time = 0;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    st.history.record({texts[i - 1], tk::CursorRange::at(texts[i - 1].size())}, texts[i].size(),
                      tk::UndoHistory::Kind::Other, time += 5);
  }
  st.cursor = tk::CursorRange::at(texts.back().size());
  st.store(ctx, kField);
}

}  // namespace

TEST(TypingStep, UndoStepsBackThroughTheFieldsPoints) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // the states typed, the last one current
    std::vector<std::string> undone;  // the texts successive undos give, then nothing
  };
  const Case cases[] = {
      {"no points", {"a"}, {}},
      {"one point", {"", "a"}, {""}},
      {"two points", {"", "a", "ab"}, {"a", ""}},
      {"a point that equals the text is passed over", {"a", "a", "ab"}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::Context ctx;
    typed(ctx, c.texts);
    std::string text = c.texts.back();
    for (const std::string& want : c.undone) {
      auto got = typing_step(ctx, kField, text, true);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->text, want);
      // The field's cursor is stored with the state stepped to.
      EXPECT_EQ(tk::TextEditState::load(ctx, kField)->cursor, got->cursor);
      text = got->text;
    }
    EXPECT_FALSE(typing_step(ctx, kField, text, true));
  }
}

TEST(TypingStep, RedoOnlyFitsTheStateTheUndoGaveBack) {
  struct Case {
    const char* name;
    bool change_text;    // the text handed in differs from the undone state
    bool move_cursor;    // the field's cursor moved since
    bool redo_fits;
  };
  const Case cases[] = {
      {"unchanged", false, false, true},
      {"text changed since", true, false, false},
      {"cursor moved since", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::Context ctx;
    typed(ctx, {"", "a", "ab"});
    auto back = typing_step(ctx, kField, "ab", true);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->text, "a");
    std::string text = c.change_text ? "ax" : back->text;
    if (c.move_cursor) {
      auto st = *tk::TextEditState::load(ctx, kField);
      st.cursor = tk::CursorRange{0, 1};
      st.store(ctx, kField);
    }
    EXPECT_EQ(has_typing_to_redo(ctx, kField, text), c.redo_fits);
    auto forward = typing_step(ctx, kField, text, false);
    EXPECT_EQ(forward.has_value(), c.redo_fits);
    if (forward) {
      EXPECT_EQ(forward->text, "ab");
    }
    // A redo that did not fit emptied the redo list: it stays empty even
    // for the state the undo gave back.
    if (!c.redo_fits) {
      EXPECT_FALSE(has_typing_to_redo(ctx, kField, back->text));
      EXPECT_FALSE(typing_step(ctx, kField, back->text, false));
    }
  }
}

TEST(TypingStep, UndoAndRedoRoundTripAndAFieldWithoutStateHasNone) {
  tk::Context ctx;
  EXPECT_FALSE(typing_step(ctx, kField, "a", true));
  EXPECT_FALSE(typing_step(ctx, kField, "a", false));
  EXPECT_FALSE(has_typing_to_redo(ctx, kField, "a"));

  typed(ctx, {"", "a", "ab"});
  EXPECT_FALSE(has_typing_to_redo(ctx, kField, "ab"));
  ASSERT_EQ(typing_step(ctx, kField, "ab", true)->text, "a");
  ASSERT_EQ(typing_step(ctx, kField, "a", true)->text, "");
  EXPECT_TRUE(has_typing_to_redo(ctx, kField, ""));
  ASSERT_EQ(typing_step(ctx, kField, "", false)->text, "a");
  const auto last = typing_step(ctx, kField, "a", false);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->text, "ab");
  EXPECT_EQ(last->cursor, tk::CursorRange::at(2));
  EXPECT_FALSE(has_typing_to_redo(ctx, kField, "ab"));
  EXPECT_FALSE(typing_step(ctx, kField, "ab", false));
  // New typing after an undo leaves nothing to redo.
  ASSERT_EQ(typing_step(ctx, kField, "ab", true)->text, "a");
  auto st = *tk::TextEditState::load(ctx, kField);
  st.history.record({"a", tk::CursorRange::at(1)}, 2, tk::UndoHistory::Kind::Typing, 100);
  st.cursor = tk::CursorRange::at(2);
  st.store(ctx, kField);
  EXPECT_FALSE(has_typing_to_redo(ctx, kField, "az"));
  EXPECT_FALSE(typing_step(ctx, kField, "az", false));
}

}  // namespace QUARN_TEST_FILE
