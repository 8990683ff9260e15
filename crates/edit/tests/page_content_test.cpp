#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"
#include "quarn_content/interpret.hpp"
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

// The readings of a page may share one font store with the text reading
// before them (and other workers' readings): the pictures and the
// background read with the fonts it holds as with fonts of their own.
TEST(SharedPageContent, ReadingsOnOneFontStoreReadAsOnTheirOwn) {
  const auto doc = mixed_page();
  auto content = page_content(doc, 0);
  ASSERT_TRUE(content) << content.error().message();
  quarn_content::FontStore store;
  auto blocks = quarn_edit::text::blocks::reading_blocks_checked(doc, *content, &store);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->first.size(), 2u);

  auto own = quarn_edit::images::reading_images(doc, *content);
  auto shared = quarn_edit::images::reading_images(doc, *content, &store);
  ASSERT_TRUE(own && shared);
  ASSERT_EQ(own->size(), 2u);
  ASSERT_EQ(shared->size(), own->size());
  for (std::size_t i = 0; i < own->size(); ++i) {
    EXPECT_EQ((*shared)[i].bbox, (*own)[i].bbox);
    EXPECT_EQ((*shared)[i].op_index, (*own)[i].op_index);
    EXPECT_EQ((*shared)[i].object, (*own)[i].object);
  }
  auto own_background = quarn_edit::background::page_background(doc, *content);
  auto shared_background = quarn_edit::background::page_background(doc, *content, &store);
  ASSERT_TRUE(own_background && shared_background && *own_background && *shared_background);
  EXPECT_EQ(**shared_background, **own_background);
}

// A page longer than a batch, read as it is parsed, reads as its parse read
// whole: a line whose position was set before a batch's end and is shown
// after it, a clip whose path is built in one batch and closed in the next,
// and the operator numbers of what is drawn after both.
TEST(SharedPageContent, ContentReadInBatchesReadsAsItsWholeParse) {
  namespace lines = quarn_edit::text::lines;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto image = quarn_edit_test::add_image(b);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // Operators 0 to 7, then fillers to 510: T* at 511 ends the first batch
  // and its string is shown by the second's first operator.
  std::string page = "0.9 g 0 0 612 792 re f BT /F1 12 Tf 14 TL 72 700 Td (Before the batch ends) Tj ";
  for (std::size_t i = 8; i <= 510; ++i) page += "0 Tc ";
  page += "T* (After the batch ends) Tj ET ";
  // Operator 514 on: fillers to 1022, whose path the second batch ends with
  // and the third clips with.
  for (std::size_t i = 514; i <= 1021; ++i) page += "1 w ";
  page += "100 100 300 300 re W n q 400 0 0 400 50 50 cm /Im1 Do Q";
  b.add_page(page);
  const auto doc = quarn_edit_test::open_pdf(b.build());

  auto whole = lines::page_content(doc, 0);
  auto unparsed = lines::page_content_unparsed(doc, 0);
  ASSERT_TRUE(whole && unparsed);
  ASSERT_TRUE(unparsed->parsed.ops.empty());
  ASSERT_EQ(whole->parsed.ops.size(), 1029u);
  ASSERT_GT(whole->parsed.ops.size(), 2 * lines::kReadBatch);

  auto read = lines::reading_lines(doc, *unparsed, nullptr);
  auto read_whole = lines::reading_lines(doc, *whole, nullptr);
  ASSERT_TRUE(read && read_whole);
  ASSERT_EQ(read->first.size(), 2u);
  ASSERT_EQ(read_whole->first.size(), 2u);
  EXPECT_EQ(read->second, read_whole->second);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->first[i].text, read_whole->first[i].text);
    EXPECT_EQ(read->first[i].start.x, read_whole->first[i].start.x);
    EXPECT_EQ(read->first[i].start.y, read_whole->first[i].start.y);
  }
  EXPECT_EQ(read->first[1].text, "After the batch ends");
  // T* moved the line down by the leading set in the first batch.
  EXPECT_NEAR(read->first[0].start.y - read->first[1].start.y, 14, 1e-9);

  auto blocks = quarn_edit::text::blocks::reading_blocks_checked(doc, *unparsed, nullptr);
  auto blocks_whole = quarn_edit::text::blocks::reading_blocks_checked(doc, *whole, nullptr);
  ASSERT_TRUE(blocks && blocks_whole);
  ASSERT_EQ(blocks->first.size(), blocks_whole->first.size());
  for (std::size_t i = 0; i < blocks->first.size(); ++i) {
    EXPECT_EQ(blocks->first[i].text, blocks_whole->first[i].text);
    EXPECT_EQ(blocks->first[i].rect, blocks_whole->first[i].rect);
  }

  auto images = quarn_edit::images::reading_images(doc, *unparsed);
  auto images_whole = quarn_edit::images::reading_images(doc, *whole);
  ASSERT_TRUE(images && images_whole);
  ASSERT_EQ(images->size(), 1u);
  ASSERT_EQ(images_whole->size(), 1u);
  const auto& im = images->front();
  EXPECT_EQ(im.op_index, 1027u);
  EXPECT_EQ(im.op_index, images_whole->front().op_index);
  EXPECT_EQ(im.bbox, images_whole->front().bbox);
  // The clip built across the batches bounds the picture.
  ASSERT_TRUE(im.visible && im.clip_box);
  EXPECT_EQ(*im.visible, (quarn_edit::images::Rect{100, 100, 400, 400}));
  EXPECT_EQ(im.visible, images_whole->front().visible);
  EXPECT_EQ(im.clips.size(), images_whole->front().clips.size());

  auto background = quarn_edit::background::page_background(doc, *unparsed);
  auto background_whole = quarn_edit::background::page_background(doc, *whole);
  ASSERT_TRUE(background && *background && background_whole && *background_whole);
  EXPECT_EQ(**background, **background_whole);
}

// A form longer than a batch, read as it is parsed, reads as the same
// operators drawn by the page itself: the line whose leading was set in the
// form's first batch and moved by T* in its second, and the text after a
// clip whose path spans the batches.
TEST(SharedPageContent, FormReadInBatchesReadsAsThePageDrawingItsOperators) {
  namespace lines = quarn_edit::text::lines;
  std::string text = "BT /F1 12 Tf 14 TL 72 700 Td (Before the batch ends) Tj ";
  for (std::size_t i = 6; i <= 510; ++i) text += "0 Tc ";
  text += "T* (After the batch ends) Tj ET ";
  for (std::size_t i = 0; i < 600; ++i) text += "1 w ";
  text += "100 100 300 300 re W n BT /F1 10 Tf 72 500 Td (Past the clip) Tj ET";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", text);
  b.add_resources_entry("/XObject << /Fm1 " + std::to_string(form) + " 0 R >>");
  b.add_page(text);
  b.add_page("q /Fm1 Do Q");
  const auto doc = quarn_edit_test::open_pdf(b.build());

  auto direct = lines::reading_lines(doc, 0);
  auto drawn = lines::reading_lines(doc, 1);
  ASSERT_TRUE(direct && drawn);
  ASSERT_EQ(drawn->first.size(), 3u);
  ASSERT_EQ(direct->first.size(), drawn->first.size());
  for (std::size_t i = 0; i < drawn->first.size(); ++i) {
    EXPECT_EQ(drawn->first[i].text, direct->first[i].text);
    EXPECT_EQ(drawn->first[i].start.x, direct->first[i].start.x);
    EXPECT_EQ(drawn->first[i].start.y, direct->first[i].start.y);
    EXPECT_EQ(drawn->first[i].size, direct->first[i].size);
  }
  EXPECT_EQ(drawn->first[1].text, "After the batch ends");
  EXPECT_NEAR(drawn->first[0].start.y - drawn->first[1].start.y, 14, 1e-9);
  EXPECT_EQ(drawn->first[2].text, "Past the clip");
}

TEST(SharedPageContent, AMissingPageIsTheReadingsError) {
  const auto doc = mixed_page();
  auto content = page_content(doc, 3);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "page 4 does not exist");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
