// What the page dialogs work out from their settings: the numbering
// preview and edit, the split count line and size budget, and the pages a
// replace takes; the grid of Rotate Pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/files/files.hpp"

namespace QUARN_TEST_FILE {

namespace qd = quarn_desktop;
namespace wf = quarn_desktop::files;
using quarn_organize::labels::LabelStyle;

TEST(PageDialogs, NumberingPreviewAndEdit) {
  const struct {
    std::string prefix;
    std::size_t from, to;
    std::uint32_t start;
    LabelStyle style;
    std::string preview;
    std::size_t first, last;
  } cases[] = {
      {"A-", 3, 6, 1, LabelStyle::Decimal, "A-1, A-2 \u2026 A-4", 2, 5},
      // Two pages still name three labels, the last repeating the second.
      {"", 3, 4, 1, LabelStyle::Decimal, "1, 2 \u2026 2", 2, 3},
      {"", 5, 5, 1, LabelStyle::Decimal, "1", 4, 4},
      {"Cover", 1, 3, 1, LabelStyle::PrefixOnly, "Cover, Cover \u2026 Cover", 0, 2},
      {"", 1, 4, 4, LabelStyle::LowerRoman, "iv, v \u2026 vii", 0, 3},
      // An end before the start is taken as the start.
      {"", 5, 2, 1, LabelStyle::UpperAlpha, "A", 4, 4},
      // The last number stops at the largest 32-bit value.
      {"", 1, 3, 4294967295u, LabelStyle::Decimal, "4294967295, 4294967295 \u2026 4294967295", 0, 2},
  };
  for (const auto& c : cases) {
    qd::dialogs::NumberSettings s{c.prefix, c.from, c.to, c.start, c.style};
    EXPECT_EQ(s.preview(), c.preview) << c.from << ".." << c.to;
    const auto e = s.edit();
    EXPECT_EQ(e.first, c.first) << c.preview;
    EXPECT_EQ(e.last, c.last) << c.preview;
    EXPECT_EQ(e.prefix, c.prefix);
    EXPECT_EQ(e.start, c.start);
    EXPECT_EQ(e.style, static_cast<std::uint8_t>(c.style));
  }
}

TEST(PageDialogs, SplitLineAndSizeBudget) {
  EXPECT_EQ(qd::dialogs::split_count_line(4, 10), "Creates 4 files from 10 pages.");
  EXPECT_EQ(qd::dialogs::split_count_line(1, 1), "Creates 1 file from 1 pages.");
  EXPECT_EQ(qd::dialogs::split_count_line(std::nullopt, 7), "Each file holds as many of the 7 pages as fit.");

  const std::pair<double, std::uint64_t> budgets[] = {
      {0.5, 524'288},
      {2.0, 2'097'152},
      {0.05, 52'428},  // truncated
      {-1.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& [mb, bytes] : budgets) EXPECT_EQ(wf::split_budget(mb), bytes) << mb;
}

TEST(PageDialogs, ReplaceTakesTheProposedPagesUntilTheRangeIsEdited) {
  wf::ReplaceDraft d;
  d.targets = {1, 4, 8};  // pages 2, 5 and 9
  d.from_page = 2;
  d.to_page = 9;
  d.file_pages = 10;
  EXPECT_EQ(d.count(), 3u);
  EXPECT_EQ(d.last_start(), 8u);
  d.source_first = 8;
  EXPECT_EQ(d.replaced(), (std::vector<std::size_t>{1, 4, 8}));
  EXPECT_EQ(d.replacements(), (std::vector<std::size_t>{7, 8, 9}));

  d.use_range = true;
  EXPECT_EQ(d.count(), 8u);
  EXPECT_EQ(d.replaced(), (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(d.last_start(), 3u);

  // A file too short for the pages: the start can only be 1.
  d.file_pages = 2;
  EXPECT_EQ(d.last_start(), 1u);
}

// Every drop-down of Rotate Pages stands in the grid's second column, the
// last one behind an empty label like the others behind theirs.
TEST(PageDialogs, RotateDropDownsShareTheSecondColumn) {
  auto app = qd::QuarnApp::create();
  const qd::dialogs::Entry* entry = app->registry()->find(qd::state::DialogKind::RotatePages);
  ASSERT_TRUE(entry && entry->body);
  weft_ui::testing::Harness h;
  qd::dialogs::Pending pending;
  h.frame([&](weft_ui::tk::Ui& ui) { entry->body(ui, qd::state::Dialog::of(qd::state::DialogKind::RotatePages), pending); });
  auto left_of = [&](std::string_view shown) -> std::optional<float> {
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == weft_ui::tk::Role::ComboBox && n.label == shown) return n.bounds.min.x;
    return std::nullopt;
  };
  const auto column = left_of("Clockwise 90 degrees");
  ASSERT_TRUE(column);
  for (const char* shown : {"Even and Odd Pages", "Landscape and Portrait Pages"}) {
    const auto x = left_of(shown);
    ASSERT_TRUE(x) << shown;
    EXPECT_FLOAT_EQ(*x, *column) << shown;
  }
}

}  // namespace QUARN_TEST_FILE
