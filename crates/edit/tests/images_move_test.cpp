#include "quarn_edit/images/move.hpp"

#include <gtest/gtest.h>

#include "images_edit_fixture.hpp"
#include "images_fixture.hpp"
#include "quarn_edit/images.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::images::page_images;
using quarn_edit::images::translate_images;
using quarn_edit_test::image_page;
using quarn_edit_test::op_names;

struct MoveCase {
  const char* content;
  const char* after;  // the operator names after the move
};

// Every way an image can stand in the content moves it, its visible part
// and its clips by the offset, and changes only cm operators.
TEST(TranslateImages, MovesImageWithItsClip) {
  const MoveCase cases[] = {
      {"q 100 0 0 50 10 20 cm /Im1 Do Q", "q cm Do Q"},
      {"100 0 0 50 10 20 cm /Im1 Do", "cm q cm Do Q"},
      {"q 0 100 -100 0 200 100 cm /Im1 Do Q", "q cm Do Q"},
      // The editor's crop: the whole unit moves.
      {"q /QUARNImageCrop MP 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do Q", "q cm q MP re W n cm Do Q Q"},
      {"q 2 0 0 2 0 0 cm q /QUARNImageCrop MP 5 5 25 25 re W n 50 0 0 50 0 0 cm /Im1 Do Q Q",
       "q cm q MP re W n cm Do Q Q"},
      {"q 3 0 0 3 0 0 cm /TessaryImageCrop MP 5 5 15 15 re W n 30 0 0 30 0 0 cm /Im1 Do Q",
       "q cm MP re W n cm Do Q"},
      // A clip rectangle of the image's own.
      {"q 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do Q", "q cm re W n cm Do Q"},
      {"q 1 0 0 1 5 5 cm 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do Q", "q cm re W n cm Do Q"},
      // A cm whose operands are no matrix is ignored by the page: before the
      // clip it is not the clip's matrix to shift, and as the image's own
      // the clip still moves with the image.
      {"q 9 1 0 0 1 5 5 cm 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do Q", "q cm cm re W n cm Do Q"},
      {"q 1 0 0 1 0 10 cm 0 0 50 50 re W n 100 0 0 100 cm /Im1 Do Q", "q cm re W n cm Do Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = image_page(c.content);
    auto before = page_images(doc, 0);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 1u);
    auto moved = translate_images(doc, 0, {0, 0}, 10, -4);
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(op_names(doc), c.after);
    auto after = page_images(doc, 0);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 1u);
    const auto& b = before->front();
    const auto& a = after->front();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.bbox[k], b.bbox[k] + (k % 2 ? -4 : 10), 1e-6);
    ASSERT_EQ(a.visible.has_value(), b.visible.has_value());
    if (b.visible) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR((*a.visible)[k], (*b.visible)[k] + (k % 2 ? -4 : 10), 1e-6);
    }
    EXPECT_EQ(a.clips.size(), b.clips.size());
    EXPECT_EQ(a.has_editor_crop(), b.has_editor_crop());
    EXPECT_NEAR(a.ctm.a, b.ctm.a, 1e-9);
    EXPECT_NEAR(a.ctm.b, b.ctm.b, 1e-9);
    EXPECT_NEAR(a.ctm.c, b.ctm.c, 1e-9);
    EXPECT_NEAR(a.ctm.d, b.ctm.d, 1e-9);
  }
}

TEST(TranslateImages, PlacedImageKeepsItsOperatorsAndFormMovesWhole) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Im1 " +
                             std::to_string(im) + " 0 R >> >>",
                         "0 0 10 10 re f 50 0 0 50 0 0 cm /Im1 Do");
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R /Fm1 " + std::to_string(fm) + " 0 R >>");
  b.add_page("q 100 0 0 50 10 20 cm /Im1 Do Q q 1 0 0 1 200 200 cm /Fm1 Do Q");
  auto doc = quarn_edit_test::open_pdf(b.build());
  ASSERT_TRUE(translate_images(doc, 0, {0, 1}, 10, 0));
  auto ops = quarn_edit_test::page_ops(doc);
  EXPECT_EQ(op_names(ops), "q cm Do Q q cm Do Q");
  EXPECT_EQ(quarn_edit_test::operands(ops[1]), (std::vector<double>{100, 0, 0, 50, 20, 20}));
  EXPECT_EQ(quarn_edit_test::operands(ops[5]), (std::vector<double>{1, 0, 0, 1, 210, 200}));
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 2u);
  EXPECT_TRUE((*images)[1].is_form);
  EXPECT_NEAR((*images)[1].bbox.x0, 210, 1e-9);
}

TEST(TranslateImages, SelectionRules) {
  // The same image twice moves once.
  auto twice = image_page("q 100 0 0 50 10 20 cm /Im1 Do Q");
  ASSERT_TRUE(translate_images(twice, 0, {0, 0, 0}, 10, 0));
  EXPECT_NEAR(page_images(twice, 0)->front().bbox.x0, 20, 1e-9);

  // An empty selection reads nothing, not even the page.
  auto empty = image_page("q 100 0 0 50 10 20 cm /Im1 Do Q");
  EXPECT_TRUE(translate_images(empty, 7, {}, 10, 0));
}

TEST(TranslateImages, RefusesAndLeavesThePageAlone) {
  struct Refusal {
    const char* content;
    std::vector<std::size_t> selection;
    double dx;
    const char* message;
  };
  const Refusal cases[] = {
      {"q 100 0 0 50 10 20 cm /Im1 Do Q", {1}, 10, "a selected image no longer exists"},
      // A singular placement whose box is not empty.
      {"q 100 100 100 100 0 0 cm /Im1 Do Q", {0}, 10, "a selected image has no area"},
      {"q 100 0 0 50 10 20 cm /Im1 Do Q BT /Im1 Do ET", {0, 1}, 10,
       "an image inside a text object cannot be moved in a group"},
      {"q 1e-9 0 0 1e-9 0 0 cm /Im1 Do Q", {0}, 1e9, "the image move is too large"},
      // A crop whose clip is in no clean unit.
      {"/QUARNImageCrop MP 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do", {0}, 10,
       "the image crop cannot be moved independently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = image_page(c.content);
    const std::string before = op_names(doc);
    auto moved = translate_images(doc, 0, c.selection, c.dx, 0);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), c.message);
    EXPECT_EQ(op_names(doc), before);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
