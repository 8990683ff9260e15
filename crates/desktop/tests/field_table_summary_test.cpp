// The name summary beside the field table dialog's count of fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/tools/field_table_ui.hpp"

namespace QUARN_TEST_FILE {

namespace {

TEST(FieldTableSummary, NamesTheFirstTwoCellsAndTheLast) {
  namespace table = quarn_forms::table;
  // Names count from 1, so the last cell's name also gives the number of cells: 12 cells end in
  // c12.
  auto cells = [](std::size_t n) {
    std::vector<table::Cell> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({"c" + std::to_string(i + 1), {}});
    return out;
  };
  struct Case {
    std::size_t cells;
    std::string summary;
  };
  // Three cells is the smallest count that gets the ellipsis, although no name is left out there;
  // two cells are simply listed.
  const std::vector<Case> cases{
      {0, ""}, {1, "c1"}, {2, "c1, c2"}, {3, "c1, c2 \u2026 c3"}, {12, "c1, c2 \u2026 c12"}};
  for (const Case& c : cases)
    EXPECT_EQ(quarn_desktop::tools::field_table_ui::name_summary(cells(c.cells)), c.summary) << c.cells;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
