// scale_at answers as scale_at_or with one PDF point to 1/72 inch.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_measure/scale.hpp"

namespace QUARN_TEST_FILE {

using quarn_measure::Point;

// Asks both functions about the same document and point and holds the whole answers equal, then
// checks the unit by itself, so the two cannot agree on a wrong one. The viewport covers 0 to 100
// on both axes: (10, 10) takes its m1, while (250, 10) lies outside and falls back to in.
TEST(ScaleAt, TheInchDefaultWhereNoViewportCovers) {
  const std::string vp =
      "/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure << /Type /Measure /Subtype /RL "
      "/X [<< /U (m1) /C 1 >>] /D [<< /U (m1) /C 1 >>] /A [<< /U (a1) /C 1 >>] >> >>]";
  const struct {
    const char* page_entries;
    Point at;
    const char* unit;  // or the error
  } cases[] = {
      {"", {10, 10}, "in"},
      {"/UserUnit 2", {10, 10}, "in"},
      {vp.c_str(), {10, 10}, "m1"},
      {vp.c_str(), {250, 10}, "in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_entries);
    const auto doc = measure_test::one_page("", c.page_entries);
    auto short_form = quarn_measure::scale_at(doc, 0, c.at);
    auto general = quarn_measure::scale_at_or(doc, 0, c.at, 1.0 / 72, "in");
    ASSERT_TRUE(short_form) << short_form.error().message();
    ASSERT_TRUE(general);
    EXPECT_EQ(*short_form, *general);
    EXPECT_EQ(short_form->unit, c.unit);
  }
  const auto doc = measure_test::one_page("", "");
  // The document has one page, index 0, so index 1 is the first past the end and must give an
  // error, not the inch default.
  auto missing = quarn_measure::scale_at(doc, 1, {0, 0});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "measurement page does not exist");
}

}  // namespace QUARN_TEST_FILE
