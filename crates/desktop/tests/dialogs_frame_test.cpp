/*
 * Runs the dialog frame through a test harness and checks what it shows, how it closes and what it
 * keeps from the page beneath. Host stands in for the application and records the calls it gets,
 * while the harness takes keys and pointer events and exposes the accessibility tree in which
 * windows and buttons are found. Input is queued first and takes effect when the next frame is
 * drawn. An open dialog is a value in state.dialog, so a test sets that value or queues input,
 * draws, then reads the state and the host's records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "weft_ui/tk/popup.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace dlg = quarn_desktop::dialogs;
namespace st = quarn_desktop::state;
using quarn_desktop::persist::recovery::RecoveryMeta;
using weft_ui::testing::Harness;

namespace {

// The recovery calls add one entry each, so the size of a list counts calls and an entry shows the
// keys that were passed together.
struct Host : dlg::DialogHost {
  std::vector<RecoveryMeta> list;
  std::vector<std::vector<std::string>> recovered, discarded;
  int bodies = 0;
  const std::vector<RecoveryMeta>& offered() const override { return list; }
  void recover(const std::vector<std::string>& keys) override { recovered.push_back(keys); }
  void discard_recovered(const std::vector<std::string>& keys) override { discarded.push_back(keys); }
  // Other kinds draw an empty body and stay open.
  void draw_body(tk::Ui&, st::Dialog, dlg::Pending&) override { ++bodies; }
};

// Finds the first node with this role and exact label in the tree of the last drawn frame, or
// null. Callers use the pointer before they draw again, as it refers to the context's own nodes.
const tk::AccessNode* node(const tk::Context& ctx, tk::Role role, std::string_view label) {
  for (const auto& n : ctx.access().nodes())
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}

std::vector<std::string> labels(const tk::Context& ctx, tk::Role role) {
  std::vector<std::string> out;
  for (const auto& n : ctx.access().nodes())
    if (n.role == role) out.push_back(n.label);
  return out;
}

// One harness, host and dialog state per test or case. The recovery dialog is open from the start;
// tests of other kinds replace or reset state.dialog before they draw.
struct Fixture {
  Harness h;
  Host host;
  dlg::DialogState state;
  quarn_desktop::open::AppState app;
  // What lies beneath the dialog. It is empty by default, so a test sets it only when it checks
  // what reaches the page.
  std::function<void(tk::Ui&)> under = [](tk::Ui&) {};

  Fixture() {
    // Two offered documents, the second without a path, so that a choice has more than one key to
    // pass on.
    host.list = {{"k1", "report.pdf", "/tmp/report.pdf", 1000, std::nullopt},
                 {"k2", "notes.pdf", std::nullopt, 990, std::nullopt}};
    state.dialog = st::Dialog::of(st::DialogKind::Recovery);
  }
  // The page is drawn before the dialog, so whatever show() does to the cursor or the focus comes
  // after the page had its turn.
  tk::FrameOutput frame() {
    return h.frame([&](tk::Ui& ui) {
      under(ui);
      dlg::show(ui.ctx(), state, app, host);
    });
  }
  // Three frames let layout and focus come to rest. Tests that count drawn bodies rely on this
  // number.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  void activate(std::string_view label) {
    const tk::AccessNode* n = node(h.ctx, tk::Role::Button, label);
    ASSERT_NE(n, nullptr) << label;
    h.pending.push_back(tk::event::Access{n->id, tk::AccessAction::Click, std::nullopt});
    frame();
  }
  // Press and release go into separate frames, so the frame between them sees the button held
  // down.
  void click(tk::Vec2 p) {
    h.press(p);
    frame();
    h.release(p);
    frame();
  }
};

}  // namespace

TEST(DialogFrame, TreeShowsTheTitledWindowWithItsButtonsRightToLeft) {
  Fixture f;
  f.settle();
  const tk::AccessNode* win = node(f.h.ctx, tk::Role::Window, "Recover unsaved documents?");
  ASSERT_NE(win, nullptr);
  const tk::AccessNode* recover = node(f.h.ctx, tk::Role::Button, "Recover");
  const tk::AccessNode* discard = node(f.h.ctx, tk::Role::Button, "Discard");
  ASSERT_TRUE(recover && discard);
  // Both buttons must be direct children of the window in the tree, not merely drawn over it.
  EXPECT_EQ(recover->parent, win->id);
  EXPECT_EQ(discard->parent, win->id);
  EXPECT_GT(recover->bounds.min.x, discard->bounds.max.x) << "the primary button stands rightmost";
  EXPECT_TRUE(recover->focused) << "the primary button holds the keyboard";

  // 520 points of content inside 20-point margins, centred on the screen.
  auto rect = dlg::modal_rect(f.h.ctx, dlg::modal("dialog"));
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->width(), 560.0f);
  EXPECT_NEAR(rect->center().x, f.h.screen.center().x, 0.5f);
  EXPECT_NEAR(rect->center().y, f.h.screen.center().y, 0.5f);
  // The window's accessible bounds are the modal's whole rectangle, margins included.
  EXPECT_EQ(win->bounds, *rect);
}

// Escape and a click outside close the dialog without choosing: neither recover nor discard
// reaches the host, so the documents are left undecided.
TEST(DialogFrame, EachGestureGivesItsChoice) {
  enum class Gesture { Enter, Escape, ClickRecover, ClickDiscard, ClickOutside, ClickInside };
  struct Case {
    Gesture gesture;
    int recovered, discarded;
    bool open_after;
  };
  // A choice covers all offered documents in a single call, in the order they were offered.
  const std::vector<std::string> keys{"k1", "k2"};
  for (const Case& c : std::vector<Case>{{Gesture::Enter, 1, 0, false},
                                         {Gesture::Escape, 0, 0, false},
                                         {Gesture::ClickRecover, 1, 0, false},
                                         {Gesture::ClickDiscard, 0, 1, false},
                                         {Gesture::ClickOutside, 0, 0, false},
                                         {Gesture::ClickInside, 0, 0, true}}) {
    Fixture f;
    f.settle();
    // Read before the gesture, since the clicks outside and inside are placed relative to the open
    // window.
    auto rect = *dlg::modal_rect(f.h.ctx, dlg::modal("dialog"));
    switch (c.gesture) {
      case Gesture::Enter:
        f.h.key(tk::Key::Enter);
        f.frame();
        break;
      case Gesture::Escape:
        f.h.key(tk::Key::Escape);
        f.frame();
        break;
      case Gesture::ClickRecover:
        f.click(node(f.h.ctx, tk::Role::Button, "Recover")->bounds.center());
        break;
      case Gesture::ClickDiscard:
        f.click(node(f.h.ctx, tk::Role::Button, "Discard")->bounds.center());
        break;
      case Gesture::ClickOutside:
        f.click({rect.min.x - 10.0f, rect.min.y - 10.0f});
        break;
      case Gesture::ClickInside:
        // Five points in from the corner is still within the 20-point margin, so the click lands
        // on the window but on no button.
        f.click({rect.min.x + 5.0f, rect.min.y + 5.0f});
        break;
    }
    SCOPED_TRACE(static_cast<int>(c.gesture));
    EXPECT_EQ(f.host.recovered.size(), static_cast<std::size_t>(c.recovered));
    EXPECT_EQ(f.host.discarded.size(), static_cast<std::size_t>(c.discarded));
    if (c.recovered) {
      EXPECT_EQ(f.host.recovered[0], keys);
    }
    if (c.discarded) {
      EXPECT_EQ(f.host.discarded[0], keys);
    }
    EXPECT_EQ(f.state.dialog.has_value(), c.open_after);
  }
}

TEST(DialogFrame, NothingUnderTheModalSeesPointerOrKeys) {
  Fixture f;
  // The first frame has no dialog, so the corner button exists and can take the keyboard before
  // the modal appears.
  f.state.dialog.reset();
  int clicks = 0;
  tk::Id under_id;
  // A button under the middle of the window, and one at the screen's corner.
  f.under = [&](tk::Ui& ui) {
    for (tk::Rect r : {tk::Rect::from_min_size(f.h.screen.center() - tk::Vec2{30, 10}, {60, 20}),
                       tk::Rect::from_min_size({4, 4}, {60, 20})}) {
      tk::Ui cell = ui.child(r);
      tk::Response resp = cell.button("under");
      if (resp.clicked) ++clicks;
      // Both buttons write this, and the corner one is drawn last, so its id is the one that
      // remains.
      under_id = resp.id;
    }
  };
  f.frame();
  f.h.ctx.request_focus(under_id);                        // the corner button has the keyboard
  f.state.dialog = st::Dialog::of(st::DialogKind::Help);  // a body that stays open
  f.settle();
  EXPECT_FALSE(f.h.ctx.has_focus(under_id)) << "the modal takes the keyboard";

  // Either key could press a focused button. Here they must neither reach the page nor close the
  // dialog, which is checked after the next click.
  f.h.key(tk::Key::Enter);
  f.h.key(tk::Key::Space);
  f.frame();
  f.click(f.h.screen.center());
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(f.state.dialog) << "a click inside the window does not close it";
  // This point lies in the corner button, which spans 4 to 64 across and 4 to 24 down. The click
  // closes the dialog and must not also press the button.
  f.click({10, 10});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(f.state.dialog) << "the click outside the window closes it";

  f.frame();  // the backdrop is gone after a frame without it
  f.click({10, 10});
  EXPECT_EQ(clicks, 1);
}

TEST(DialogFrame, ContentWidthFollowsTheKind) {
  struct Case {
    st::DialogKind kind;
    float width;
  };
  for (Case c : {Case{st::DialogKind::WordCount, 520}, Case{st::DialogKind::Marks, 720},
                 Case{st::DialogKind::Properties, 640}, Case{st::DialogKind::ActionWizard, 620},
                 Case{st::DialogKind::PinTool, 540}, Case{st::DialogKind::Preferences, 610}}) {
    Fixture f;
    f.state.dialog = st::Dialog::of(c.kind);
    f.settle();
    auto rect = dlg::modal_rect(f.h.ctx, dlg::modal("dialog"));
    ASSERT_TRUE(rect);
    // The given width is that of the content; the window adds a margin on each side, so 720
    // becomes 760 with margins of 20.
    EXPECT_FLOAT_EQ(rect->width(), c.width + 2 * dlg::kModalMargin.x) << static_cast<int>(c.kind);
    // One body for each of the three frames that settle() draws.
    EXPECT_EQ(f.host.bodies, 3);
  }
}

TEST(DialogFrame, KindsWithoutContentCloseInTheFrameTheyOpen) {
  for (st::DialogKind kind : {st::DialogKind::Protect, st::DialogKind::Sign}) {
    Fixture f;
    f.state.dialog = st::Dialog::of(kind);
    // A single frame is enough: the state is cleared while it is drawn, and no window enters the
    // tree even for that frame.
    f.frame();
    EXPECT_FALSE(f.state.dialog);
    EXPECT_EQ(f.host.bodies, 0);
    EXPECT_TRUE(labels(f.h.ctx, tk::Role::Window).empty());
  }
}

TEST(DialogFrame, CursorIsResetOnlyWhileSomethingModalShows) {
  Fixture f;
  f.state.dialog.reset();
  // The page asks for its cursor before show() runs, so a Default result means the dialog replaced
  // it within the same frame.
  f.under = [](tk::Ui& ui) { ui.ctx().set_cursor(tk::CursorIcon::Grab); };
  EXPECT_EQ(f.frame().cursor, tk::CursorIcon::Grab);
  f.state.dialog = st::Dialog::of(st::DialogKind::Help);
  EXPECT_EQ(f.frame().cursor, tk::CursorIcon::Default);
  f.state.dialog.reset();
  EXPECT_EQ(f.frame().cursor, tk::CursorIcon::Default) << "the modal layer of the last frame still counts";
  EXPECT_EQ(f.frame().cursor, tk::CursorIcon::Grab);
}

// A dialog that draws itself in a floating window is no modal: nothing dims
// the page, which keeps its pointer and its cursor, and the window's close
// request closes the dialog as the modal's would.
TEST(DialogFrame, ADialogInAWindowOfItsOwnLeavesThePageItsPointer) {
  // Registers a window callback for one kind. Its return value tells the frame whether the window
  // asked to close. Both callbacks capture this, so the host must stay where it was built.
  struct WindowHost : Host {
    dlg::Registry registry_;
    bool close = false;
    int windows = 0, closed = 0;
    WindowHost() {
      dlg::Entry entry;
      entry.window = [this](tk::Context&, st::Dialog, dlg::Pending&) {
        ++windows;
        return close;
      };
      entry.closed = [this] { ++closed; };
      registry_.add(st::DialogKind::FieldTable, entry);
    }
    const dlg::Registry* registry() const override { return &registry_; }
  };
  Fixture f;
  WindowHost host;
  int clicks = 0;
  f.under = [&](tk::Ui& ui) {
    ui.ctx().set_cursor(tk::CursorIcon::Grab);
    tk::Ui cell = ui.child(tk::Rect::from_min_size(f.h.screen.center() - tk::Vec2{30, 10}, {60, 20}));
    if (cell.button("under").clicked) ++clicks;
  };
  f.state.dialog = st::Dialog::of(st::DialogKind::FieldTable);
  // Fixture's own frame() passes the plain host, which has no such registry entry, so this one
  // draws with the local host instead.
  auto frame = [&] {
    return f.h.frame([&](tk::Ui& ui) {
      f.under(ui);
      dlg::show(ui.ctx(), f.state, f.app, host);
    });
  };
  EXPECT_EQ(frame().cursor, tk::CursorIcon::Grab);
  frame();
  EXPECT_FALSE(dlg::modal_rect(f.h.ctx, dlg::modal("dialog"))) << "no modal frame";
  f.h.press(f.h.screen.center());
  frame();
  f.h.release(f.h.screen.center());
  frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(f.state.dialog);
  // The window callback takes the place of draw_body, which is not called for this kind.
  EXPECT_EQ(host.bodies, 0);
  host.close = true;
  frame();
  EXPECT_FALSE(f.state.dialog);
  EXPECT_EQ(host.closed, 1);
  // Two frames before the press, one each for press and release, and the one in which the window
  // asks to close make five.
  EXPECT_EQ(host.windows, 5) << "drawn in every frame it was open";
}

// Properties offers OK and Cancel only when the draft has changes, and OK then sets apply. PinTool
// shows Done with changes pending and leaves apply unset. Cancel, Done and Close do nothing but
// close.
TEST(DialogFooter, ButtonsAndTheirEffectsPerKind) {
  struct Case {
    st::DialogKind kind;
    bool draft_changes;
    std::vector<std::string> buttons;  // right to left
    std::string press;
    bool apply, number_pages;
    dlg::RecoveryChoice recovery;
  };
  const auto none = dlg::RecoveryChoice::None;
  for (const Case& c : std::vector<Case>{
           {st::DialogKind::NumberPages, false, {"OK", "Cancel"}, "OK", false, true, none},
           {st::DialogKind::NumberPages, false, {"OK", "Cancel"}, "Cancel", false, false, none},
           {st::DialogKind::Recovery,
            false,
            {"Recover", "Discard"},
            "Discard",
            false,
            false,
            dlg::RecoveryChoice::Discard},
           {st::DialogKind::PinTool, true, {"Done"}, "Done", false, false, none},
           {st::DialogKind::Properties, true, {"OK", "Cancel"}, "OK", true, false, none},
           {st::DialogKind::Properties, false, {"Close"}, "Close", false, false, none},
           {st::DialogKind::Help, false, {"Close"}, "Close", false, false, none},
       }) {
    SCOPED_TRACE(c.press + " of kind " + std::to_string(static_cast<int>(c.kind)));
    Harness h;
    dlg::Pending pending;
    auto draw = [&](tk::Ui& ui) {
      // Started afresh in each frame, so the checks see what the last frame's footer asked for and
      // nothing left from an earlier one.
      pending = dlg::Pending{};
      dlg::show_modal(ui.ctx(), dlg::modal("footer"), 520.0f,
                      [&](tk::Ui& inner) { dlg::dialog_footer(inner, c.kind, c.draft_changes, pending); });
    };
    h.frames(2, draw);
    std::vector<std::pair<float, std::string>> shown;
    // The left edge is negated so that an ascending sort puts the rightmost button first: edges at
    // 300 and 400 become -300 and -400, and -400 leads.
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == tk::Role::Button) shown.emplace_back(-n.bounds.min.x, n.label);
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> order;
    for (auto& [x, label] : shown) order.push_back(label);
    EXPECT_EQ(order, c.buttons);
    // Drawing the footer alone must not ask to close; only the press below may.
    EXPECT_FALSE(pending.close);

    const tk::AccessNode* b = node(h.ctx, tk::Role::Button, c.press);
    ASSERT_NE(b, nullptr);
    h.pending.push_back(tk::event::Access{b->id, tk::AccessAction::Click, std::nullopt});
    h.frame(draw);
    EXPECT_TRUE(pending.close);
    EXPECT_EQ(pending.apply, c.apply);
    EXPECT_EQ(pending.number_pages, c.number_pages);
    EXPECT_EQ(pending.recovery_choice, c.recovery);
  }
}

TEST(DialogFrame, EscapeClosesAPopupOfTheDialogBeforeTheDialog) {
  struct PopupHost : Host {
    tk::Popup popup{tk::Id::from("menu")};
    void draw_body(tk::Ui& ui, st::Dialog, dlg::Pending&) override {
      // The anchor follows the button's place in the current frame, so it is set before the popup
      // is shown.
      popup.anchor = ui.button("More").rect;
      popup.show(ui.ctx(), [](tk::Ui& menu) { menu.label("item"); });
    }
  };
  Harness h;
  PopupHost host;
  dlg::DialogState state;
  state.dialog = st::Dialog::of(st::DialogKind::Help);
  quarn_desktop::open::AppState app;
  auto draw = [&](tk::Ui& ui) { dlg::show(ui.ctx(), state, app, host); };
  h.frames(2, draw);
  // The context keeps whether the popup is open, by its id, so it can be opened from outside the
  // body.
  h.ctx.open_popup(host.popup.id);
  h.frames(2, draw);
  // One Escape closes one layer. The first goes to the popup and must not pass on to the dialog in
  // the same frame; the second closes the dialog.
  h.key(tk::Key::Escape);
  h.frame(draw);
  EXPECT_FALSE(h.ctx.is_popup_open(host.popup.id));
  EXPECT_TRUE(state.dialog);
  h.key(tk::Key::Escape);
  h.frame(draw);
  EXPECT_FALSE(state.dialog);
}

}  // namespace QUARN_TEST_FILE
