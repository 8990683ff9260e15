/*
 * Checks how the recovery dialog words a snapshot's age and how it lays out the offered documents.
 * The age test calls the formatter directly; the layout test draws the dialog inside a modal,
 * finds labels by their text among the access nodes and compares their bounds. Both work from a
 * fixed time, so the expected ages don't depend on when they run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace dlg = quarn_desktop::dialogs;
using quarn_desktop::persist::recovery::RecoveryMeta;
using weft_ui::testing::Harness;

TEST(RecoveryAge, MinutesAndHoursRoundDown) {
  struct Case {
    std::uint64_t age;
    const char* text;
  };
  const std::uint64_t now = 1'700'000'000;
  // The ages sit on both sides of each limit: 59 s is still "just now" but 60 s is a minute, and
  // 3599 s is 59 whole minutes but 3600 s an hour. Two days stay in hours, 172800 / 3600 = 48.
  for (Case c : {Case{0, "just now"}, Case{59, "just now"}, Case{60, "1 min ago"}, Case{3599, "59 min ago"},
                 Case{3600, "1 h ago"}, Case{2 * 86400, "48 h ago"}})
    EXPECT_EQ(dlg::recovery_age(now, now - c.age), c.text) << c.age;
  // The values are unsigned, so subtracting the later time from the earlier would wrap to a huge
  // age instead of going negative.
  EXPECT_EQ(dlg::recovery_age(now, now + 500), "just now") << "a snapshot from the future";
  EXPECT_EQ(dlg::recovery_age(0, 120), "just now") << "a clock before 1970 counts as 0";
}

TEST(RecoveryDialog, ListsEachSnapshotsNameBesideItsAge) {
  const std::uint64_t now = 1'700'000'000;
  const std::string long_name(300, 'x');
  // 300 s reads as 5 minutes and 7300 s, a little over two hours, as 2 h. The three ages must
  // differ, because labels are looked up by text and the first match wins.
  std::vector<RecoveryMeta> offered{{"a", "report.pdf", "/tmp/report.pdf", now - 300, std::nullopt},
                                    {"b", "notes.pdf", std::nullopt, now - 7300, std::nullopt},
                                    {"c", long_name + ".pdf", std::nullopt, now, std::nullopt}};
  Harness h;
  auto draw = [&](tk::Ui& ui) {
    dlg::show_modal(ui.ctx(), dlg::modal("dialog"), 520.0f,
                    [&](tk::Ui& in) { dlg::dialog_recovery(in, offered, now); });
  };
  h.frames(2, draw);

  auto label = [&](std::string_view text) -> const tk::AccessNode* {
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == tk::Role::Label && n.label == text) return &n;
    return nullptr;
  };
  ASSERT_TRUE(label("QUARN didn't shut down normally. These documents had changes that were autosaved:"));
  struct Row {
    std::string name, age;
  };
  // Starts above the window so the first row passes, then holds the bottom of the last name: rows
  // may not even overlap.
  float last_y = -1.0f;
  for (const Row& r :
       {Row{"report.pdf", "5 min ago"}, Row{"notes.pdf", "2 h ago"}, Row{long_name + ".pdf", "just now"}}) {
    // Found by its full 304 characters: the access label keeps the whole name even where the drawn
    // text is cut.
    const tk::AccessNode* name = label(r.name);
    const tk::AccessNode* age = label(r.age);
    ASSERT_TRUE(name && age) << r.name;
    EXPECT_GT(name->bounds.min.y, last_y) << "rows in list order";
    EXPECT_NEAR(name->bounds.center().y, age->bounds.center().y, 1.0f) << "one row";
    EXPECT_GE(age->bounds.min.x, name->bounds.max.x + 18.0f) << "the age column follows the names";
    last_y = name->bounds.max.y;
  }
  // The long name is cut to leave room for the ages; the window keeps its width.
  auto rect = dlg::modal_rect(h.ctx, dlg::modal("dialog"));
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->width(), 560.0f);
  EXPECT_LE(label("just now")->bounds.max.x, rect->max.x - dlg::kModalMargin.x + 0.5f);
}

}  // namespace QUARN_TEST_FILE
