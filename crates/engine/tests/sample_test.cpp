/*
 * Checks the paper and ink colours picked for a block of a page, and the choice of which text
 * block to sample. Each colour test builds a one-page PDF in memory, opens and inspects it, and
 * samples one rectangle; the pair that comes back holds the paper first and the ink second.
 */
#include "sample.hpp"

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "inspection.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;

namespace {

std::optional<std::pair<detail::Rgb, detail::Rgb>> sample(const std::string& content, std::array<double, 4> block) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(content);
  auto bytes = shared(b.build());
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
  auto info = detail::inspect(bytes).value();
  return detail::sample_colours(doc, block, info.pages[0], 0);
}

TEST(Sampling, BlackTextOnWhitePaper) {
  auto s = sample("BT /F1 24 Tf 72 700 Td (Hello world) Tj ET", {72, 695, 200, 720});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->first, (detail::Rgb{1, 1, 1}));
  for (double c : s->second) EXPECT_LT(c, 0.2);
}

TEST(Sampling, LightTextOnADarkBandGetsBlackInk) {
  // The band runs from y 650 to 750, so it surrounds the block at 695 to 720. The text is white,
  // yet the expected ink is exactly black.
  auto s = sample("0 0 0.5 rg 0 650 612 100 re f 1 1 1 rg BT /F1 24 Tf 72 700 Td (Hello) Tj ET", {72, 695, 150, 720});
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->first[0], 0, 0.02);
  EXPECT_NEAR(s->first[2], 0.5, 0.02);
  EXPECT_EQ(s->second, (detail::Rgb{0, 0, 0}));
}

TEST(Sampling, AnEmptyBlockGivesNothing) {
  // Left and right are both 100, so the block has no width.
  EXPECT_FALSE(sample("", {100, 100, 100, 200}));
}

// Only a paragraph the page lists at that index, and one offered for
// editing, is sampled; anything else leaves the edit's style as it was.
TEST(Sampling, OnlyAnEditableParagraphAtTheIndexIsSampled) {
  // Index 1 is in range but not editable, 3 is one past the end, and SIZE_MAX would wrap to 0 in a
  // bounds check that adds one.
  std::vector<quarn_edit::text::blocks::TextBlock> blocks(3);
  blocks[0].editable = true;
  blocks[2].editable = true;
  struct Case {
    std::size_t index;
    const quarn_edit::text::blocks::TextBlock* chosen;
  } cases[] = {{0, &blocks[0]}, {2, &blocks[2]}, {1, nullptr}, {3, nullptr}, {SIZE_MAX, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(detail::sampled_block(blocks, c.index), c.chosen);
  }
  EXPECT_EQ(detail::sampled_block({}, 0), nullptr);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
