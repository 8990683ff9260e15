/*
 * Checks that `to_rgb` picks the colour space by the number of components and gives no colour for
 * counts other than one, three and four.
 */
#include "quarn_model/colour.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace QUARN_TEST_FILE {

namespace {

using quarn_model::colour::Rgb;
using quarn_model::colour::to_rgb;

TEST(ColourArray, CountsGiveGreyRgbOrCmyk) {
  struct Case {
    std::vector<double> in;
    std::optional<Rgb> want;
  };
  // In the mixed CMYK row, red is (1 - 0.5) * (1 - 0.5) = 0.25 and blue (1 - 0.25) * (1 - 0.5) =
  // 0.375.
  const Case cases[] = {
      {{}, std::nullopt},
      {{0.25}, Rgb{0.25, 0.25, 0.25}},
      {{0.1, 0.2}, std::nullopt},
      {{0.1, 0.2, 0.3}, Rgb{0.1, 0.2, 0.3}},
      {{0, 0, 0, 0}, Rgb{1, 1, 1}},
      {{1, 0, 0, 0}, Rgb{0, 1, 1}},
      {{0, 0, 0, 1}, Rgb{0, 0, 0}},
      {{0.5, 0, 0.25, 0.5}, Rgb{0.25, 0.5, 0.375}},
      {{0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(to_rgb(c.in), c.want) << c.in.size() << " components";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
