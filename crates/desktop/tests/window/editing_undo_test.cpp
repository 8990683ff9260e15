// Undo and redo of a page move in a real window: the keys go through the
// window's own event stream and the toast is read from the accessibility
// tree, as a person would see it.

#include <gtest/gtest.h>

#include <fstream>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "window_support.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"

namespace QUARN_TEST_FILE {

namespace ws = window_support;
namespace tk = weft_ui::tk;

namespace {

// Opens a real app window on a PDF and checks what the keyboard does to the document and the view.
// The undo tests queue a page move on the view, run frames until the view has handed it over, then
// press keys and compare the session's modified flag with the toast or palette text in the
// accessibility tree. ShortcutKeys starts with that move already made, so a stray undo shows up as
// a lost modified flag. CommentNudge builds its own one-page document and moves an annotation
// instead.
class EditingUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-undo");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder builder;
    for (int i = 0; i < 3; ++i) builder.add_page("");
    const auto bytes = builder.build();
    const auto file = dir_ / "three.pdf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file.string()}, {});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    // The tests index views[0] without checking, so exactly one view must exist from here on.
    ASSERT_EQ(w_.app->view_state.views.size(), 1u);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the app may be null and the
    // directory empty. The window goes before the directory that holds its open file.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The toast's text as the accessibility tree has it; empty without one.
  std::string toast_shown() {
    // Returns the first label with either prefix, so a toast about something else counts as no
    // toast.
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Label && (n.label.starts_with("Undid ") || n.label.starts_with("Redid ")))
        return n.label;
    return {};
  }
  // Gives up after 600 frames and returns false; callers then print the text that was there
  // instead.
  bool toast_becomes(const std::string& text) {
    return w_.frames_until([&] { return toast_shown() == text; }, 600);
  }

  std::filesystem::path dir_;
  ws::AppWindow w_;
};

TEST_F(EditingUndo, CtrlZAndCtrlShiftZUndoAndRedoAMovedPage) {
  const auto id = w_.app->view_state.views[0].doc;
  w_.app->view_state.views[0].requests.queue_edit(quarn_engine::edit::MovePages{{0}, 2});
  // Queuing changes nothing by itself: the edit is taken up while frames run. An empty queue
  // doesn't prove the edit succeeded, so the modified flag is checked next.
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views[0].requests.edit_waiting(); }, 60));
  ASSERT_TRUE(w_.app->docs.session.get(id)->is_modified());

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(toast_becomes("Undid Move page")) << toast_shown();
  // The move was the only edit, so undoing it brings the document back to unmodified, and the redo
  // below sets the flag again.
  EXPECT_FALSE(w_.app->docs.session.get(id)->is_modified());
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_undo_undid.png"));

  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  EXPECT_TRUE(toast_becomes("Redid Move page")) << toast_shown();
  EXPECT_TRUE(w_.app->docs.session.get(id)->is_modified());
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_undo_redid.png"));
}


// The palette offers Undo by the step it would take back, as the Edit menu does.
TEST_F(EditingUndo, ThePaletteNamesTheStepUndoTakesBack) {
  w_.app->view_state.views[0].requests.queue_edit(quarn_engine::edit::MovePages{{0}, 2});
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views[0].requests.edit_waiting(); }, 60));
  w_.press_key(tk::Key::K, tk::Modifiers::CTRL());
  // The text must not be sent before the palette is open, or it would have no search field to land
  // in.
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->palette.open; }, 60));
  w_.frame_with({tk::event::Text{"undo"}});
  // Only the top row counts: a matching entry further down the list would still fail the test.
  auto first_row = [&]() -> std::string {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::ListBoxOption) return n.label;
    return {};
  };
  EXPECT_TRUE(w_.frames_until([&] { return first_row() == "Undo Move page"; }, 60)) << first_row();
}

// An edit the keys below must leave alone.
class ShortcutKeys : public EditingUndo {
 protected:
  void SetUp() override {
    EditingUndo::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // lines below would go on to use an app or view that may not exist.
    if (HasFatalFailure()) return;
    doc_ = w_.app->view_state.views[0].doc;
    w_.app->view_state.views[0].requests.queue_edit(quarn_engine::edit::MovePages{{0}, 2});
    ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views[0].requests.edit_waiting(); }, 60));
    ASSERT_TRUE(w_.app->docs.session.get(doc_)->is_modified());
  }
  bool modified() { return w_.app->docs.session.get(doc_)->is_modified(); }
  quarn_engine::doc_state::DocId doc_;
};

TEST_F(ShortcutKeys, CtrlZInTheFindFieldLeavesTheDocument) {
  w_.press_key(tk::Key::F, tk::Modifiers::CTRL());
  // Waits for the find field to take the keyboard; otherwise the Ctrl+Z below would test the
  // document's shortcut, not the field's.
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 120));
  w_.inject({tk::event::Text{"x"}});
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  // The condition is never true, so all ten frames run and a wrongly triggered undo has time to
  // reach the document and its toast.
  w_.frames_until([] { return false; }, 10);
  EXPECT_TRUE(modified()) << "the field's Ctrl+Z undid the document's edit";
  EXPECT_EQ(toast_shown(), "");
}

TEST_F(ShortcutKeys, AChordBehindTheSavePromptDoesNothing) {
  w_.press_key(tk::Key::W, tk::Modifiers::CTRL());
  // The unsaved move is what makes Ctrl+W ask instead of closing the tab.
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().save_flow().close_flow.pending.has_value(); }, 120));
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  // Ctrl+L normally enters full screen, so the full-screen flag shows whether this chord got past
  // the prompt.
  w_.press_key(tk::Key::L, tk::Modifiers::CTRL());
  w_.frames_until([] { return false; }, 10);
  EXPECT_TRUE(modified());
  EXPECT_FALSE(w_.app->full_screen.on);
  EXPECT_TRUE(w_.app->parts().save_flow().close_flow.pending.has_value()) << "the prompt is still waiting for its answer";
}

TEST_F(ShortcutKeys, EscapeLeavesFullScreenCtrlEqualsZoomsAndShiftTurns) {
  w_.press_key(tk::Key::L, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.app->full_screen.on);
  w_.press_key(tk::Key::Escape);
  EXPECT_FALSE(w_.app->full_screen.on);

  // Ctrl with = zooms; with Shift+= (a plus, Shift held) it turns the view
  // and does not zoom as well.
  const float before = w_.app->view_state.views[0].zoom;
  w_.press_key(tk::Key::Equals, tk::Modifiers::CTRL());
  w_.frames_until([] { return false; }, 5);
  EXPECT_EQ(w_.app->view_state.views[0].rotation, 0u);
  const float zoomed = w_.app->view_state.views[0].zoom;
  EXPECT_GT(zoomed, before);
  w_.press_key(tk::Key::Equals, {.ctrl = true, .shift = true, .command = true});
  w_.frames_until([] { return false; }, 5);
  EXPECT_EQ(w_.app->view_state.views[0].rotation, 90u);
  // Exact equality is intended: turning the view must leave the zoom value untouched, not merely
  // close.
  EXPECT_EQ(w_.app->view_state.views[0].zoom, zoomed);
}

TEST_F(ShortcutKeys, VHAndTheHandHeldOnSpace) {
  namespace tool = quarn_desktop::state::tool;
  auto is_hand = [&] { return std::holds_alternative<tool::Hand>(w_.app->tools.quick_tool); };
  ASSERT_FALSE(is_hand());
  // Press and release are sent as separate events, with frames between them, so the tool can be
  // checked while the key is still down.
  w_.frame_with({tk::event::Key{tk::Key::Space, true, false, {}}});
  w_.frame();
  EXPECT_TRUE(is_hand()) << "Space held shows the hand";
  w_.frame_with({tk::event::Key{tk::Key::Space, false, false, {}}});
  w_.frame();
  EXPECT_TRUE(std::holds_alternative<tool::Select>(w_.app->tools.quick_tool)) << "and gives the tool back";

  w_.press_key(tk::Key::H);
  EXPECT_TRUE(is_hand());
  w_.press_key(tk::Key::V);
  EXPECT_TRUE(std::holds_alternative<tool::Select>(w_.app->tools.quick_tool));
  // V has just put Select back, so a hand here could only come from this chord.
  w_.press_key(tk::Key::H, tk::Modifiers::CTRL());
  EXPECT_FALSE(is_hand()) << "Ctrl+H is read mode, not the hand";
}


// A square comment on one page, selected, moved by the arrow keys.
TEST(CommentNudge, ArrowsMoveTheSelectedCommentByScreenPoints) {
  const auto dir = ws::temp_dir("quarn-nudge");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder builder;
  // The rectangle reads left, bottom, right, top, so rect[0] starts at 100 and rect[1] at 500.
  const auto annot = builder.add("<< /Type /Annot /Subtype /Square /Rect [100 500 200 600] /C [1 0 0] >>");
  builder.add_page("", 612, 792, "/Annots [" + std::to_string(annot) + " 0 R]");
  const auto bytes = builder.build();
  const auto file = dir / "square.pdf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ws::AppWindow w = ws::open_app(dir, {file.string()}, {});
  ASSERT_TRUE(w.window) << w.error;
  ASSERT_TRUE(w.show_page(0));
  const auto doc = w.app->view_state.views[0].doc;
  auto left_edge = [&] { return w.app->docs.session.get(doc)->info().annotations.at(0).rect[0]; };
  ASSERT_FLOAT_EQ(left_edge(), 100.0f);
  // Sets the selection directly in the view state, so the test doesn't depend on hitting the
  // square with a click.
  w.app->view_state.views[0].comments.selected = std::pair<std::size_t, std::size_t>{0, 0};

  w.press_key(tk::Key::ArrowRight, tk::Modifiers::CTRL());
  w.frames_until([] { return false; }, 5);
  EXPECT_FLOAT_EQ(left_edge(), 100.0f) << "Ctrl+Right is not a nudge";

  ASSERT_FALSE(w.app->view_state.views[0].pages_on_screen.empty());
  // The page is 612 units wide. Drawn 918 points wide, for example, it has a scale of 1.5, so a
  // nudge of ten screen points moves the edge about 6.67 units, to 106.67.
  const float scale =
      w.app->view_state.views[0].pages_on_screen[0].rect.width() / 612.0f;  // screen points per page unit
  w.press_key(tk::Key::ArrowRight, tk::Modifiers::SHIFT());
  ASSERT_TRUE(w.frames_until([&] { return left_edge() != 100.0f; }, 120));
  // Ten screen points, whatever the zoom.
  EXPECT_NEAR((left_edge() - 100.0f) * scale, 10.0f, 0.1f) << "scale " << scale;
  // A sideways nudge must leave the bottom edge where it was.
  EXPECT_FLOAT_EQ(w.app->docs.session.get(doc)->info().annotations.at(0).rect[1], 500.0f);
  w.app->shutdown();
  w = {};
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
