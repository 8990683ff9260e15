/*
 * Takes the notice bars of a document view from choice to click: choose_bars turns a view's
 * NoticeState and the document's notes into the bars to show, press turns pressed buttons into
 * state changes and at most one BarAction, and carry_out performs such an action on the state or a
 * host. The state is the link between them, so what a press changed shows in the next choose_bars
 * call. The early tests call these functions directly; the last two draw the bars in a Harness and
 * find labels and buttons through its accessibility nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/bars.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace QUARN_TEST_FILE {

namespace bars = quarn_desktop::canvas::bars;
namespace i18n = quarn_desktop::i18n;
namespace tk = weft_ui::tk;
using quarn_render::inspect::model::FieldKind;
using bars::BarKind;
using bars::ButtonId;

namespace {

std::vector<BarKind> kinds(const std::vector<bars::Bar>& shown) {
  std::vector<BarKind> out;
  for (const auto& bar : shown) out.push_back(bar.kind);
  return out;
}

std::vector<ButtonId> buttons(const bars::Bar& bar) {
  std::vector<ButtonId> out;
  for (const auto& b : bar.buttons) out.push_back(b.id);
  return out;
}

// Stands for an open snapshot of revision 0 with earlier_revision set, the flag that picks between
// the two snapshot sentences.
bars::NoticeState snapshot_state() {
  bars::NoticeState s;
  s.snapshot_of = bars::SnapshotOf{"contract.pdf", 0, true};
  return s;
}

// One entry stands for one form field, so the length of the list is the number the form notice
// prints.
bars::DocumentNotes with_fields(std::vector<FieldKind> kinds) {
  bars::DocumentNotes n;
  n.field_kinds = std::move(kinds);
  return n;
}

// Three notices apply at once here: the disk change, the snapshot and the form field. The disk
// change holds the other two back, and they return in the order Snapshot, General once its flag is
// cleared.
TEST(NoticeBars, DiskChangeShowsAloneUntilDismissed) {
  bars::NoticeState s = snapshot_state();
  s.changed_on_disk = true;
  const auto notes = with_fields({FieldKind::Text});
  auto shown = bars::choose_bars(s, notes);
  ASSERT_EQ(kinds(shown), std::vector<BarKind>{BarKind::DiskChange});
  EXPECT_EQ(shown[0].icon, "rotate-cw");
  EXPECT_EQ(buttons(shown[0]), (std::vector<ButtonId>{ButtonId::DismissDiskChange, ButtonId::Reload}));
  // Dismissing is finished inside press, which clears the flag itself; the empty result means
  // there is nothing left for carry_out.
  EXPECT_EQ(bars::press(s, {ButtonId::DismissDiskChange}), std::nullopt);
  EXPECT_FALSE(s.changed_on_disk);
  EXPECT_EQ(kinds(bars::choose_bars(s, notes)), (std::vector<BarKind>{BarKind::Snapshot, BarKind::General}));
}

TEST(NoticeBars, SnapshotTexts) {
  bars::NoticeState s = snapshot_state();
  auto shown = bars::choose_bars(s, {});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message,
            "You are viewing revision 0 of “contract.pdf”. It is a snapshot: changes here won't affect the original.");
  // The same state is changed in place: without earlier_revision the sentence speaks of the signed
  // version and puts the revision number in brackets.
  s.snapshot_of->earlier_revision = false;
  s.snapshot_of->revision = 3;
  EXPECT_EQ(bars::choose_bars(s, {})[0].message,
            "You are viewing the signed version of “contract.pdf” (revision 3). It is a snapshot: changes here "
            "won't affect the original.");
  // Unlike a dismissal, closing is handed back as an action; close_requested is set later, by
  // carry_out.
  EXPECT_EQ(bars::press(s, {ButtonId::CloseSnapshot}), bars::BarAction::CloseSnapshot);
}

// A document gets a single general bar even when several notes apply, so the rows pin which note
// wins as well as its text, icon and buttons.
TEST(NoticeBars, GeneralMessageRules) {
  struct Case {
    const char* what;
    bars::DocumentNotes notes;
    std::string message;
    std::string_view icon;
    std::vector<ButtonId> buttons;
  };
  // These notes list no field kinds, yet their row expects HighlightToggle: the toggle comes with
  // the XFA notices too, not just with a counted form.
  bars::DocumentNotes scripts_static;
  scripts_static.scripts_off = true;
  scripts_static.xfa_dynamic = false;
  // Both a form and a repair are noted; the form sentence wins and counts the two kinds listed
  // here.
  bars::DocumentNotes repaired_fields = with_fields({FieldKind::CheckBox, FieldKind::Text});
  repaired_fields.repaired = true;
  bars::DocumentNotes repaired;
  repaired.repaired = true;
  bars::DocumentNotes warned;
  warned.warning = "The outline could not be read.";
  bars::DocumentNotes buttons_only = with_fields({FieldKind::PushButton, FieldKind::PushButton});
  bars::DocumentNotes laid_out;
  // The numbers become "1 page, 2 fields". The two remarks are joined by a semicolon, the first
  // gets a capital letter and a full stop ends the sentence.
  laid_out.xfa_layout = bars::XfaLayout{1, 2, {"a subform was left out", "the date picture is unknown"}};
  laid_out.xfa_dynamic = true;
  bars::DocumentNotes dynamic;
  dynamic.xfa_dynamic = true;

  const std::vector<ButtonId> toggle = {ButtonId::DismissGeneral, ButtonId::HighlightToggle};
  const std::vector<Case> cases = {
      {"scripts off wins over XFA", scripts_static,
       "This form's scripts are turned off because one ran too long. Reopen the document to run them again.",
       "triangle-alert", {ButtonId::DismissGeneral, ButtonId::HighlightToggle, ButtonId::JavaScriptConsole}},
      {"a form wins over the repair", repaired_fields, "This document contains 2 interactive form fields.",
       "text-cursor-input", toggle},
      {"repaired without fields", repaired,
       "This file was damaged and has been repaired. Saving keeps the repaired version.", "bandage",
       {ButtonId::DismissGeneral, ButtonId::Details}},
      {"the summary's warning", warned, "The outline could not be read.", "triangle-alert",
       {ButtonId::DismissGeneral}},
      {"laid out", laid_out,
       "Dynamic XFA form laid out from its template: 1 page, 2 fields. A subform was left out; the date picture "
       "is unknown.",
       "text-cursor-input", toggle},
      {"dynamic placeholder", dynamic,
       "This is a dynamic XFA form, which QUARN can't display yet. What you see is the file's placeholder page.",
       "triangle-alert", toggle},
  };
  // The default state has neither a disk change nor a snapshot, so the general bar stands alone.
  // The kinds are asserted first because the lines after it index shown[0].
  for (const Case& c : cases) {
    auto shown = bars::choose_bars({}, c.notes);
    ASSERT_EQ(kinds(shown), std::vector<BarKind>{BarKind::General}) << c.what;
    EXPECT_EQ(shown[0].message, c.message) << c.what;
    EXPECT_EQ(shown[0].icon, c.icon) << c.what;
    EXPECT_EQ(buttons(shown[0]), c.buttons) << c.what;
  }
  EXPECT_TRUE(bars::choose_bars({}, buttons_only).empty()) << "push buttons alone make no form notice";
  EXPECT_TRUE(bars::choose_bars({}, {}).empty());
}

TEST(NoticeBars, FormNoticeCountsEveryFieldOnceOneIsFillable) {
  // The result is dereferenced unchecked, so each list passed in needs at least one kind other
  // than PushButton.
  auto message = [](std::vector<FieldKind> kinds) { return bars::form_message(with_fields(std::move(kinds)))->text; };
  // Push buttons don't bring up the notice, but once the text field does, they are counted: 2 + 1
  // = 3.
  EXPECT_EQ(message({FieldKind::PushButton, FieldKind::Text, FieldKind::PushButton}),
            "This document contains 3 interactive form fields.");
  EXPECT_EQ(message({FieldKind::Radio, FieldKind::Signature}), "This document contains 2 interactive form fields.");
  // The count is the number of fields in decimal in the one fixed sentence.
  EXPECT_EQ(message({FieldKind::Text}), "This document contains 1 interactive form fields.");
}

TEST(NoticeBars, DismissAndToggleAreThisViewsOwn) {
  // Both views share these notes while each has its own state, so whatever differs between them
  // comes from the state alone.
  const auto notes = with_fields({FieldKind::Text});
  bars::NoticeState a;
  bars::NoticeState b;
  EXPECT_EQ(bars::choose_bars(a, notes)[0].buttons[1].label, "Highlight fields");
  // press flips highlight_fields in this view and also returns an action, by which carry_out can
  // pass the new value on to the host.
  EXPECT_EQ(bars::press(a, {ButtonId::HighlightToggle}), bars::BarAction::SetHighlightDefault);
  EXPECT_TRUE(a.highlight_fields);
  const auto toggled = bars::choose_bars(a, notes)[0].buttons[1];
  EXPECT_EQ(toggled.label, "Hide field highlights");
  EXPECT_TRUE(toggled.marked);
  EXPECT_EQ(bars::choose_bars(b, notes)[0].buttons[1].label, "Highlight fields");

  bars::press(a, {ButtonId::DismissGeneral});
  EXPECT_TRUE(bars::choose_bars(a, notes).empty());
  EXPECT_EQ(bars::choose_bars(b, notes).size(), 1u);
}

TEST(NoticeBars, OnePressOneActionDetailsFirst) {
  bars::NoticeState s;
  // Details wins although it stands second in the list, and the losing toggle must leave
  // highlight_fields as it was.
  EXPECT_EQ(bars::press(s, {ButtonId::HighlightToggle, ButtonId::Details}), bars::BarAction::Details);
  EXPECT_FALSE(s.highlight_fields);
  EXPECT_EQ(bars::press(s, {ButtonId::JavaScriptConsole, ButtonId::HighlightToggle}),
            bars::BarAction::JavaScriptConsole);
  EXPECT_EQ(bars::press(s, {}), std::nullopt);
}

// Records what carry_out asks of its host. The optional keeps "never called" apart from "called
// with false".
struct BarHost : quarn_desktop::canvas::RequestHost {
  std::vector<std::string> toasts;
  std::optional<bool> highlight_default;
  void notify(std::string text) override { toasts.push_back(std::move(text)); }
  void set_highlight_default(bool on) override { highlight_default = on; }
};

TEST(NoticeBars, ActionsAreCarriedOutOrRefused) {
  BarHost host;
  bars::NoticeState s;
  bars::carry_out(host, s, {}, bars::BarAction::CloseSnapshot);
  EXPECT_TRUE(s.close_requested);
  // The flag starts out false, so the true that reaches the host must have been read from the
  // state.
  s.highlight_fields = true;
  bars::carry_out(host, s, {}, bars::BarAction::SetHighlightDefault);
  EXPECT_EQ(host.highlight_default, true);
  bars::carry_out(host, s, {}, bars::BarAction::Reload);
  bars::carry_out(host, s, {}, bars::BarAction::JavaScriptConsole);
  // The whole list is compared, so the two earlier actions must have raised no toast. Reload is
  // announced under the name Revert.
  EXPECT_EQ(host.toasts, (std::vector<std::string>{"\u201cRevert\u201d is not available yet",
                                                   "\u201cJavaScript console\u201d is not available yet"}));
}

TEST(NoticeBars, DrawnBarsAnswerTheirButtons) {
  weft_ui::testing::Harness h;
  bars::NoticeState s;
  s.changed_on_disk = true;
  std::optional<bars::BarAction> action;
  auto draw = [&](tk::Ui& ui) {
    // Stores an action only when there is one, so a later frame without a press can't wipe out the
    // click's result.
    if (auto a = bars::notice_bars(ui, s, {})) action = a;
  };
  // The button's bounds come from the nodes of a drawn frame, so drawing has to precede the
  // search.
  h.frames(2, draw);
  std::optional<tk::Rect> reload;
  for (const auto& n : h.ctx.access().nodes())
    if (n.role == tk::Role::Button && n.label == "Reload") reload = n.bounds;
  ASSERT_TRUE(reload);
  EXPECT_GT(reload->min.x, 400.0f) << "the buttons sit at the right end";
  h.click(reload->center(), draw);
  EXPECT_EQ(action, bars::BarAction::Reload);
}

// The message's height at a screen width: wrapped while it has 120 points,
// one row cut short below that.
float message_height(float screen_width) {
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {screen_width, 600});
  bars::NoticeState s;
  s.changed_on_disk = true;
  h.frames(2, [&](tk::Ui& ui) { bars::notice_bars(ui, s, {}); });
  // Matching the start of the text finds the label wherever the message is wrapped or cut.
  for (const auto& n : h.ctx.access().nodes())
    if (n.role == tk::Role::Label && n.label.starts_with("This file changed on disk")) return n.bounds.height();
  // A height can't be negative, so a missing label fails the check that wide is above 0 instead of
  // passing as a flat row.
  return -1;
}

TEST(NoticeBars, NarrowMessagesAreCutShortRatherThanWrapped) {
  // The wide screen gives the height of a single row as the measure. At 420 the text needs more
  // rows, hence more than 1.5 times that height; at 200 it is back to exactly one row.
  const float wide = message_height(2000);
  const float wrapped = message_height(420);
  const float cut = message_height(200);
  ASSERT_GT(wide, 0);
  EXPECT_GT(wrapped, 1.5f * wide);
  EXPECT_FLOAT_EQ(cut, wide);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
