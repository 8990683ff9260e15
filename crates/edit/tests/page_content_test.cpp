#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::text::lines::page_content;

// A page with a background fill, text on it and in a form, and an image
// drawn by the page and by the form.
quarn_cos::document::Document mixed_page() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto image = quarn_edit_test::add_image(b);
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im1 " +
                               std::to_string(image) + " 0 R >> >>",
                           "q 20 0 0 30 300 300 cm /Im1 Do Q");
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R /Fm1 " + std::to_string(form) +
                        " 0 R >>");
  b.add_page(
      "0.9 g 0 0 612 792 re f 0 g BT /F1 12 Tf 72 700 Td (First paragraph) Tj ET "
      "q 50 0 0 40 72 500 cm /Im1 Do Q /Fm1 Do BT /F1 10 Tf 72 400 Td (Second one) Tj ET");
  return quarn_edit_test::open_pdf(b.build());
}

// One reading of a page's content serves its text, pictures and background
// as reading each by the page's number does.
TEST(SharedPageContent, ServesEveryReadingAsItsOwnReadingDoes) {
  const auto doc = mixed_page();
  auto content = page_content(doc, 0);
  ASSERT_TRUE(content) << content.error().message();

  auto blocks = quarn_edit::text::blocks::reading_blocks_checked(doc, *content, nullptr);
  auto by_index = quarn_edit::text::blocks::reading_blocks_checked(doc, 0, nullptr);
  ASSERT_TRUE(blocks && by_index);
  ASSERT_EQ(blocks->first.size(), 2u);
  ASSERT_EQ(blocks->first.size(), by_index->first.size());
  EXPECT_EQ(blocks->second, by_index->second);
  for (std::size_t i = 0; i < blocks->first.size(); ++i) {
    EXPECT_EQ(blocks->first[i].text, by_index->first[i].text);
    EXPECT_EQ(blocks->first[i].rect, by_index->first[i].rect);
  }
  EXPECT_EQ(blocks->first[0].text, "First paragraph");

  auto images = quarn_edit::images::reading_images(doc, *content);
  auto images_by_index = quarn_edit::images::reading_images(doc, 0);
  ASSERT_TRUE(images && images_by_index);
  ASSERT_EQ(images->size(), 2u);
  ASSERT_EQ(images->size(), images_by_index->size());
  for (std::size_t i = 0; i < images->size(); ++i) {
    EXPECT_EQ((*images)[i].bbox, (*images_by_index)[i].bbox);
    EXPECT_EQ((*images)[i].op_index, (*images_by_index)[i].op_index);
    EXPECT_EQ((*images)[i].stream, (*images_by_index)[i].stream);
    EXPECT_EQ((*images)[i].object, (*images_by_index)[i].object);
  }

  auto background = quarn_edit::background::page_background(doc, *content);
  ASSERT_TRUE(background && *background);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR((**background)[k], 0.9, 1e-12);

  // The one reading may serve them in any order, and again.
  auto again = quarn_edit::text::blocks::reading_blocks_checked(doc, *content, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first.size(), blocks->first.size());
}

TEST(SharedPageContent, AMissingPageIsTheReadingsError) {
  const auto doc = mixed_page();
  auto content = page_content(doc, 3);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "page 4 does not exist");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
