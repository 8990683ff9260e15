#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn_desktop/notify/notice_ui.hpp"
#include "quarn_desktop/notify/notify.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace nt = quarn_desktop::notify;

TEST(Toast, EachToastReplacesTheLastAndCountsScriptMessagesLeftOut) {
  nt::Notices n;
  n.notify("first");
  n.toast->shown_since = 12.5;
  n.toast->help = nt::HelpLink{"Help", std::nullopt, 1};
  n.script_messages = 2;
  n.notify_fmt("Couldn't open {name}: {e}", {{"name", "a {e}.pdf"}, {"e", "broken"}});
  EXPECT_EQ(n.toast, (nt::Toast{"Couldn't open a {e}.pdf: broken", 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(n.script_messages, 0u);
  EXPECT_EQ(n.script_left_out, 2u);

  n.script_messages = 5;
  n.script_left_out = std::numeric_limits<std::uint64_t>::max() - 1;
  n.notify_tr("Saved");
  EXPECT_EQ(n.script_left_out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(n.toast->text, "Saved");

  struct E {
    std::string message() const { return "the edit failed"; }
  };
  n.notify_error(E{});
  EXPECT_EQ(n.toast->text, "the edit failed");
}

TEST(Toast, ALeftOutSummaryReplacedBeforeItIsReadIsReportedAgain) {
  nt::Notices n;
  std::deque<quarn_js::model::Message> queue;
  n.script_left_out = 10;
  ASSERT_TRUE(nt::next_script_message(n, queue));
  EXPECT_EQ(n.toast->text, "10 more messages from the form's scripts were left out.");
  EXPECT_EQ(n.script_left_out, 0u);
  // Another toast takes its place: the ten are owed to the next summary,
  // which reports them once, and nothing more is owed after it.
  n.notify("Saved");
  ASSERT_TRUE(nt::next_script_message(n, queue));
  EXPECT_EQ(n.toast->text, "10 more messages from the form's scripts were left out.");
  n.script_messages = 0;  // the toast ran its time
  EXPECT_FALSE(nt::next_script_message(n, queue));
  n.script_left_out = 1;
  ASSERT_TRUE(nt::next_script_message(n, queue));
  EXPECT_EQ(n.toast->text, "1 more message from the form's scripts was left out.");

  // A screen that clears the slot takes the summary away unread: the widget
  // finding the slot empty owes its count to the next summary.
  n.script_messages = 0;  // the last summary ran its time
  n.script_left_out = 7;
  ASSERT_TRUE(nt::next_script_message(n, queue));
  n.toast.reset();
  const auto next = [&] { return nt::next_script_message(n, queue); };
  ASSERT_TRUE(nt::refill_toast(n, next));
  EXPECT_EQ(n.toast->text, "7 more messages from the form's scripts were left out.");
  EXPECT_EQ(n.script_messages, 7u);
  EXPECT_FALSE(nt::refill_toast(n, next));  // a toast is showing
}

// While a batch of files is read, the toast's message is followed by a
// Cancel button that stops the batch; otherwise the toast has no button.
TEST(Toast, OffersCancelOnlyWhileABatchRuns) {
  namespace tk = weft_ui::tk;
  tk::Context ctx;
  double time = 1.0;
  auto frame = [&](std::vector<tk::Event> events, const std::function<void()>& cancel, nt::Notices& n) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    nt::toast(ui, n, {}, cancel);
    ctx.end_frame();
  };
  auto cancel_button = [&]() -> const tk::AccessNode* {
    for (const auto& node : ctx.access().nodes())
      if (node.role == tk::Role::Button && node.label == "Cancel") return &node;
    return nullptr;
  };

  nt::Notices n;
  n.notify("Saved");
  frame({}, {}, n);
  EXPECT_FALSE(cancel_button());

  int cancels = 0;
  const std::function<void()> cancel = [&] { ++cancels; };
  n.notify("Reading 2 of 5 files");
  frame({}, cancel, n);
  const tk::AccessNode* button = cancel_button();
  ASSERT_TRUE(button);
  const tk::Vec2 at = button->bounds.center();
  frame({tk::event::PointerMoved{at}, tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}}, cancel, n);
  frame({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}}, cancel, n);
  frame({}, cancel, n);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(n.toast->text, "Reading 2 of 5 files");  // the toast stays for its time
}

// A toast stands at the centre of the window, not of the room a side panel
// leaves: it floats over the panels.
TEST(Toast, StandsOnTheWindowWhateverThePanelsTake) {
  namespace tk = weft_ui::tk;
  tk::Context ctx;
  tk::RawInput raw;
  raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
  raw.time = 1.0;
  ctx.begin_frame(std::move(raw));
  ctx.set_content_rect(tk::Rect::from_min_size({300, 40}, {500, 500}));
  nt::Notices n;
  n.notify("Saved");
  tk::Ui ui = ctx.root_ui();
  nt::toast(ui, n, {}, {});
  ctx.end_frame();
  const tk::AccessNode* label = nullptr;
  for (const auto& node : ctx.access().nodes())
    if (node.label == "Saved") label = &node;
  ASSERT_TRUE(label);
  EXPECT_NEAR(label->bounds.center().x, 400.0f, 0.5f);
  EXPECT_NEAR(label->bounds.max.y, 600.0f - 28.0f - 10.0f, 0.5f);  // the card's bottom margin of 10
}

TEST(ProgressNotice, BarClampsAndMovesOnlyWhileAnimating) {
  EXPECT_EQ(nt::bar_target(1.7f), 1.0f);
  EXPECT_EQ(nt::bar_target(-0.2f), 0.0f);
  EXPECT_EQ(nt::bar_target(std::nanf("")), 0.0f);
  EXPECT_EQ(nt::bar_target(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(nt::bar_target(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(nt::bar_target(0.25f), 0.25f);

  EXPECT_EQ(nt::bar_step(0.0f, 0.8f, 0.016f, 0.0f), 0.8f);  // animations off: at once
  float shown = 0.0f;
  int frames = 0;
  while (shown != 1.0f && frames < 100) shown = nt::bar_step(shown, 1.0f, 0.03f, 0.1f), ++frames;
  EXPECT_EQ(frames, 10);  // 0.3 s of 30 ms frames for the whole bar

  EXPECT_EQ(nt::notice_anchor({0, 0, 800, 600}), (nt::Point{400, 572}));
  // The toast sits 28 above the bottom, or 10 above a shown notice's top.
  EXPECT_EQ(nt::toast_anchor({0, 0, 800, 600}, std::nullopt), (nt::Point{400, 572}));
  EXPECT_EQ(nt::toast_anchor({0, 0, 800, 600}, 50.0f), (nt::Point{400, 512}));
  // Inverted against the theme: a dark card on the light theme.
  EXPECT_EQ(nt::notice_fill(false), (nt::Rgb{42, 42, 47}));
  EXPECT_EQ(nt::notice_fill(true), (nt::Rgb{236, 236, 239}));
  EXPECT_EQ(nt::notice_text(false), (nt::Rgb{255, 255, 255}));
  EXPECT_EQ(nt::notice_text(true), (nt::Rgb{34, 34, 38}));
}

}  // namespace QUARN_TEST_FILE
