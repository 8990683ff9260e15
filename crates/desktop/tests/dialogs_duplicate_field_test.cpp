// The pages the Duplicate Field dialog's OK sends copies to: every page, or
// the range with its last page raised to the first and limited to the page
// count, as 0-based indices in ascending order.

#include <gtest/gtest.h>

#include "quarn_desktop/dialogs/duplicate_field.hpp"

namespace QUARN_TEST_FILE {

using quarn_desktop::dialogs::DuplicateFieldRequest;

TEST(DuplicateFieldTargets, AllPagesOrTheRangeWithinTheDocument) {
  const struct {
    bool all;
    std::size_t first, last, count;
    std::vector<std::size_t> pages;
    std::size_t last_after;
  } cases[] = {
      // "All pages" ignores the range, reversed or not.
      {true, 3, 2, 4, {0, 1, 2, 3}, 3},
      {true, 1, 4, 1, {0}, 4},
      // A range 3 to 2 becomes 3 to 3: page 3 only.
      {false, 3, 2, 4, {2}, 3},
      {false, 2, 3, 4, {1, 2}, 3},
      // A last page above the page count is limited to it.
      {false, 2, 9, 4, {1, 2, 3}, 9},
      {false, 1, 1, 1, {0}, 1},
      // A document that lost pages since the range was chosen.
      {false, 5, 6, 4, {}, 6},
  };
  for (const auto& c : cases) {
    DuplicateFieldRequest request{"Name", c.all, c.first, c.last};
    EXPECT_EQ(quarn_desktop::dialogs::duplicate_targets(request, c.count), c.pages)
        << c.all << " " << c.first << "-" << c.last << " of " << c.count;
    EXPECT_EQ(request.last, c.last_after);
    EXPECT_EQ(request.name, "Name");
  }
}

}  // namespace QUARN_TEST_FILE
