/*
 * Runs a masked text field through simulated frames and checks that typed text lands in the
 * caller's string but not in the drawn text, the accessibility value, the clipboard or the undo
 * history. Two tests share a scene that queues input, draws a frame and keeps the outputs, so an
 * event shows its effect only once the next frame has run. The others check the minimum height and
 * the wiping of a string.
 */
#include "weft_ui/tk/masked_field.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

// A masked field above a plain one.
struct Prompt {
  Harness h;
  std::string secret, other;
  // Read anew by each frame, so a test sets it before the first one.
  bool keep = true;
  tk::MaskedFieldOutput out;
  tk::TextEditOutput out_other;
  tk::FrameOutput last;
  const tk::Id id = tk::Id::from("secret");

  void frame() {
    last = h.frame([&](tk::Ui& ui) {
      out = tk::MaskedField(secret, id).hint_text("Password").desired_width(200).keep_focus(keep).show(ui);
      ui.add_space(20);
      out_other = tk::TextEdit::single_line(other).id(tk::Id::from("other")).desired_width(200).show(ui);
    });
  }
  // The text goes to whichever of the two fields has the keyboard when the frame runs.
  void type(std::string_view text) {
    h.pending.push_back(tk::event::Text{std::string(text)});
    frame();
  }
};

TEST(MaskedField, AMinimumHeightGrowsAFieldButNeverShrinksIt) {
  for (const float least : {0.0f, 30.0f, 5.0f}) {
    Harness h;
    std::string secret;
    tk::MaskedFieldOutput out;
    h.frame([&](tk::Ui& ui) {
      out = tk::MaskedField(secret, tk::Id::from("s")).margin({10, 6}).min_height(least).show(ui);
    });
    // The natural height is measured in a second context, so the expected value depends on no font
    // metrics and the two fields never share an id.
    Harness plain;
    tk::MaskedFieldOutput base;
    plain.frame([&](tk::Ui& ui) { base = tk::MaskedField(secret, tk::Id::from("s")).margin({10, 6}).show(ui); });
    EXPECT_FLOAT_EQ(out.response.rect.height(), std::max(least, base.response.rect.height())) << least;
  }
}

TEST(MaskedField, TypedTextReachesOnlyTheCallersString) {
  Prompt p;
  p.frame();
  p.frame();  // the first frame asked for the keyboard
  ASSERT_TRUE(p.h.ctx.has_focus(p.id));
  p.type("s3");
  p.type("cret");
  EXPECT_EQ(p.secret, "s3cret");
  ASSERT_TRUE(p.out.galley);
  EXPECT_EQ(p.out.galley->job.text.find("s3cret"), std::string::npos) << "drawn as bullets";
  const tk::AccessNode* node = p.h.ctx.access().find(p.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value, "");
  EXPECT_EQ(node->label, "Password");

  // Neither the clipboard nor an undo history gets a copy.
  p.h.key(tk::Key::A, tk::Modifiers::CTRL());
  // Ctrl+A is sent before the copy, so an empty clipboard cannot be put down to an empty
  // selection.
  p.h.pending.push_back(tk::event::Copy{});
  p.frame();
  EXPECT_FALSE(p.last.copied_text);
  p.h.pending.push_back(tk::event::Cut{});
  p.frame();
  EXPECT_FALSE(p.last.copied_text);
  EXPECT_EQ(p.secret, "s3cret") << "a cut that copies nothing removes nothing";
  const auto state = tk::TextEditState::load(p.h.ctx, p.id);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->history.can_undo());
  p.h.key(tk::Key::Z, tk::Modifiers::CTRL());
  p.frame();
  EXPECT_EQ(p.secret, "s3cret");
}

TEST(MaskedField, KeepingTheFocusTakesItBackAndEnterSubmits) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keeps the focus" : "lets the focus go");
    Prompt p;
    p.keep = keep;
    p.frame();
    p.frame();
    EXPECT_EQ(p.h.ctx.has_focus(p.id), keep);
    p.h.ctx.request_focus(tk::Id::from("other"));
    // Two frames again: the field can ask for the keyboard in one and hold it in the next.
    p.frame();
    p.frame();
    EXPECT_EQ(p.h.ctx.has_focus(p.id), keep) << "after the other field took the keyboard";
    p.type("x");
    EXPECT_EQ(p.secret, keep ? "x" : "");
    EXPECT_EQ(p.other, keep ? "" : "x");

    p.h.key(tk::Key::Enter);
    p.frame();
    EXPECT_EQ(p.out.submitted, keep) << "Enter submits only while the field has the keyboard";
    // A frame without input, since the flag describes one frame and must not stay set.
    p.frame();
    EXPECT_FALSE(p.out.submitted) << "once";
  }
}

TEST(MaskedField, WipeEmptiesTheSecret) {
  std::string secret = "correct horse battery staple";
  tk::wipe(secret);
  EXPECT_TRUE(secret.empty());
  std::string none;
  tk::wipe(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
