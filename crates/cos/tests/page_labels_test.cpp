/*
 * Checks page labels in letters and in Roman numerals against tables of number, length limit and
 * expected text, where nullopt means the label would exceed the given limit or 1024 letters.
 */
#include "quarn_cos/page_labels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace QUARN_TEST_FILE {

namespace labels = quarn_cos::page_labels;

namespace {
struct Case {
  std::uint64_t number;
  std::size_t limit;
  std::optional<std::string> expected;
};
}  // namespace

TEST(PageLabels, Alpha) {
  // Past z the letter repeats: 27 is "aa", 52 is "zz" and 53 is "aaa". 0 reads like 1.
  const Case cases[] = {
      {1, 100, "a"},   {26, 100, "z"},   {27, 100, "aa"},   {52, 100, "zz"},
      {53, 100, "aaa"}, {0, 100, "a"},   {28, 1, std::nullopt},
      {26 * 1024, 5000, std::string(1024, 'z')},
      {26 * 1024 + 1, 5000, std::nullopt},  // 1025 letters: above the fixed cap
      {UINT64_MAX, SIZE_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(labels::alpha(c.number, c.limit), c.expected) << c.number;
}

TEST(PageLabels, Roman) {
  // Nothing stands above m, so 4000 is "mmmm" and 1024000 fills the cap exactly.
  const Case cases[] = {
      {1994, 100, "mcmxciv"}, {3999, 100, "mmmcmxcix"}, {4000, 100, "mmmm"}, {0, 100, ""},
      {8, 3, std::nullopt},   {8, 4, "viii"},
      {1024000, 5000, std::string(1024, 'm')},
      {1025000, 5000, std::nullopt},  // 1025 letters
      {1024001, 5000, std::nullopt},  // 1024 m's then one i too many
      {UINT64_MAX, SIZE_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(labels::roman(c.number, c.limit), c.expected) << c.number;
}

}  // namespace QUARN_TEST_FILE
