/*
 * Checks which rows of a long list fall within a clip span, first as plain arithmetic and then
 * through frames in a scroll area. In the frames, the returned range, the places of the drawn
 * rows, the cursor afterwards and the access nodes have to agree. A range runs from the first row
 * in sight to one past the last, and it is empty when the count, the height or the span is
 * unusable.
 */
#include "weft_ui/tk/list_clipper.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "harness.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

TEST(ListClipper, VisibleRowsMeetTheClipSpan) {
  struct Case {
    std::size_t count;
    float height, top, clip_top, clip_bottom;
    tk::RowRange want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The start rounds down and the end rounds up: from -5000 with a clip of 0 to 300, 5000 / 20 =
  // 250 and 5300 / 20 = 265. In the last case floats are 16 apart, so 179,998,720 + 900 has no
  // exact float, yet the end must be 179,999,620 / 18 = 9,999,978.9, rounded up to 9,999,979.
  const Case cases[] = {
      {100, 20, 0, 0, 100, {0, 5}},          // exactly five rows
      {100, 20, 0, 10, 95, {0, 5}},          // partly shown rows at both edges count
      {1000, 20, -5000, 0, 300, {250, 265}},  // scrolled into the middle
      {100, 20, 0, 1990, 3000, {99, 100}},   // the end
      {100, 20, 0, 2000, 3000, {}},          // past the end
      {100, 20, 500, 0, 400, {}},            // before the start
      {0, 20, 0, 0, 400, {}},
      {100, 0, 0, 0, 400, {}},
      {100, -20, 0, 0, 400, {}},
      {100, std::nanf(""), 0, 0, 400, {}},
      {100, 20, 0, 0, inf, {}},
      {100, 20, 0, 300, 100, {}},  // an empty clip
      {10'000'000, 18, -179'998'720.0f, 0, 900, {9'999'928, 9'999'979}},  // past what a float counts exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " rows of " << c.height << " from " << c.top << ", clip "
                                    << c.clip_top << "-" << c.clip_bottom);
    EXPECT_EQ(tk::visible_rows(c.count, c.height, c.top, c.clip_top, c.clip_bottom), c.want);
  }
}

TEST(ListClipper, DrawsOnlyTheRowsInSightWhereTheyBelongAndTakesTheWholeHeight) {
  Harness h;
  const tk::Id id = tk::Id::from("long");
  const tk::Rect area = tk::Rect::from_min_size({10, 40}, {300, 200});
  constexpr std::size_t kRows = 100000;
  std::vector<std::pair<std::size_t, tk::Rect>> drawn;
  tk::RowRange range;
  float after = 0;
  auto frame = [&](float offset) {
    drawn.clear();
    h.frame([&](tk::Ui& ui) {
      tk::ScrollAreaOptions o;
      o.offset_y = offset;
      o.content_size = {300, kRows * 20.0f};
      tk::scroll_area(ui, id, area, o, [&](tk::ScrollBody& body) {
        tk::Ui& list = body.ui();
        range = tk::list_clipper(list, kRows, 20, [&](tk::Ui& row, std::size_t i) {
          drawn.emplace_back(i, row.max_rect());
          row.label("row " + std::to_string(i));
        });
        after = list.cursor().y;
      });
    });
  };
  frame(0);
  // The area is 200 points high, so 200 / 20 = 10 rows fit; row 3 then lies at 40 + 3 * 20 = 100.
  EXPECT_EQ(range, (tk::RowRange{0, 10}));
  ASSERT_EQ(drawn.size(), 10u);
  EXPECT_EQ(drawn[3].second, tk::Rect::from_min_size({10, 100}, {300, 20}));
  EXPECT_GE(after, 40 + kRows * 20.0f) << "the list's full height is laid out";

  frame(5010);  // row 250 is cut at the top
  // 5010 / 20 = 250.5 and 5210 / 20 = 260.5, so both cut rows count, and row 250 begins at y 30,
  // ten points above the area.
  EXPECT_EQ(range, (tk::RowRange{250, 261}));
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front().first, 250u);
  EXPECT_FLOAT_EQ(drawn.front().second.min.y, 40 + 250 * 20.0f - 5010);
  const tk::AccessNode* label = nullptr;
  for (const auto& n : h.ctx.access().nodes())
    if (n.label == "row 255") label = &n;
  ASSERT_NE(label, nullptr);
  EXPECT_FLOAT_EQ(label->bounds.min.y, 40 + 255 * 20.0f - 5010);
  // Row 249 ends ten points above the area, and a row that is skipped leaves no access node.
  for (const auto& n : h.ctx.access().nodes()) EXPECT_NE(n.label, "row 249");
}

TEST(ListClipper, NoRowsOrABadHeightDrawAndTakeNothing) {
  Harness h;
  for (const float height : {20.0f, 0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
    // Height 20 is the valid one, so it is paired with no rows; the bad heights get 10 rows, so
    // that only the height can stop them.
    const std::size_t count = height == 20.0f ? 0 : 10;
    int rows = 0;
    float before = 0, after = 0;
    h.frame([&](tk::Ui& ui) {
      before = ui.cursor().y;
      tk::list_clipper(ui, count, height, [&](tk::Ui&, std::size_t) { ++rows; });
      after = ui.cursor().y;
    });
    EXPECT_EQ(rows, 0) << height;
    EXPECT_EQ(after, before) << height;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
