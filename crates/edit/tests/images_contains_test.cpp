#include <gtest/gtest.h>

#include "images_fixture.hpp"
#include "quarn_edit/images.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::images::page_images;
using quarn_edit_test::image_page;

struct ContainsCase {
  const char* clip;
  double x, y;
  bool inside;
};

// A clip fills its path, so a subpath left open is closed by a straight
// line back to its start, whether or not another subpath follows.
TEST(PageImageContains, OpenSubpathsAreClosed) {
  const ContainsCase cases[] = {
      // Triangle (10,10) (60,10) (60,60) without h.
      {"10 10 m 60 10 l 60 60 l W n", 50, 20, true},
      {"10 10 m 60 10 l 60 60 l W n", 20, 50, false},
      {"10 10 m 60 10 l 60 60 l h W n", 20, 50, false},
      // On the closing line itself.
      {"10 10 m 60 10 l 60 60 l W n", 35, 35, true},
      // The open triangle followed by a second subpath.
      {"10 10 m 60 10 l 60 60 l 70 70 m 90 70 l 90 90 l W n", 20, 50, false},
      {"10 10 m 60 10 l 60 60 l 70 70 m 90 70 l 90 90 l W n", 85, 75, true},
      {"10 10 m 60 10 l 60 60 l 70 70 m 90 70 l 90 90 l W n", 75, 85, false},
      // An open curve: the chord closes it.
      {"0 0 m 0 100 100 100 100 0 c W n", 50, 50, true},
      {"0 0 m 0 100 100 100 100 0 c W n", 50, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clip << " at " << c.x << "," << c.y);
    auto doc = image_page(std::string(c.clip) + " q 100 0 0 100 0 0 cm /Im1 Do Q");
    auto images = page_images(doc, 0);
    ASSERT_TRUE(images) << images.error().message();
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ(images->front().contains(c.x, c.y), c.inside);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
