/*
 * Checks how a list box lays out its rows and which row it shows first. list_rows_of derives the
 * metrics from the widget, an optional separate field dictionary and the field's default
 * appearance; top_showing then moves the top row to suit the selection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::appearance;
using quarn_cos::object::Dict;
using Form = quarn_testkit::FormBuilder;

TEST(AppearanceLists, RowLayout) {
  struct Case {
    std::string widget;
    std::string field;  // the separate field dictionary's entries; none when empty
    std::string field_da;
    ListRows rows;
  };
  // A font size of 0 becomes 12, and a row is 1.15 times the size: 1.15 * 12 = 13.8. A fractional
  // /TI such as 2.5 is passed over for the field's 5, and -4 becomes 0. In the last row /I doubles
  // the border of 2, so the pad is 2 + 4 = 6.
  const std::vector<Case> cases = {
      {"", "", "/Helv 0 Tf 0 g", {0, 2, 13.8, 12}},
      {"/DA (/Helv 10 Tf 0 g) /TI 3", "", "/Helv 0 Tf 0 g", {3, 2, 11.5, 10}},
      {"/TI 2.0", "/TI 5", "/Helv 8 Tf 0 g", {2, 2, 1.15 * 8, 8}},
      {"/TI 2.5", "/TI 5", "/Helv 8 Tf 0 g", {5, 2, 1.15 * 8, 8}},
      {"/TI -4", "", "/Helv 0 Tf 0 g", {0, 2, 13.8, 12}},
      {"/TI (x)", "/TI (y)", "/Helv 0 Tf 0 g", {0, 2, 13.8, 12}},
      {"/MK << /BC [0] >> /BS << /W 2 /S /I >>", "", "/Helv 0 Tf 0 g", {0, 6, 13.8, 12}},
  };
  for (const auto& c : cases) {
    Form form;
    const auto widget_num = form.raw("/T (l) /FT /Ch " + c.widget);
    const auto field_num = form.pdf.add("<< " + c.field + " >>");
    auto doc = form.open();
    const auto widget = quarn_cos::held::dict_of(doc.get({widget_num, 0}));
    const auto field = quarn_cos::held::dict_of(doc.get({field_num, 0}));
    const ListRows rows = list_rows_of(doc, c.field_da, c.field.empty() ? nullptr : field.get(), *widget);
    EXPECT_EQ(rows.top, c.rows.top) << c.widget;
    EXPECT_DOUBLE_EQ(rows.pad, c.rows.pad) << c.widget;
    EXPECT_DOUBLE_EQ(rows.row_height, c.rows.row_height) << c.widget;
    EXPECT_DOUBLE_EQ(rows.size, c.rows.size) << c.widget;
  }
}

TEST(AppearanceLists, TopRowKeepsTheSelectionInView) {
  struct Case {
    std::size_t top;
    std::vector<std::size_t> selected;
    std::size_t visible, options, expected;
  };
  // Option 7 with 5 visible rows needs top 7 - 5 + 1 = 3. With 2 and 9 selected, which cannot both
  // fit, the first one decides. Zero visible rows count as one, too few options give 0 instead of
  // wrapping below it, and the last case would overflow if the index and the visible count were
  // added.
  const std::vector<Case> cases = {
      {0, {7}, 5, 10, 3}, {0, {2, 9}, 5, 10, 2},
      {8, {}, 5, 10, 5},  {4, {5}, 5, 10, 4},
      {6, {2}, 5, 10, 2}, {0, {3}, 0, 10, 3},
      {0, {}, 20, 10, 0}, {0, {SIZE_MAX - 1}, 5, SIZE_MAX, SIZE_MAX - 5},
  };
  for (const auto& c : cases) {
    ListRows rows;
    rows.top = c.top;
    EXPECT_EQ(top_showing(rows, c.selected, c.visible, c.options), c.expected) << c.top << " " << c.visible;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
