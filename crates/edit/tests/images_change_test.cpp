/*
 * Checks changes to a placed image by reading the page's content back after change_image has
 * rewritten it. A typical test builds a small page, applies one change, and then compares the
 * operator names with an expected string and the new image listing with expected geometry. The
 * operator string pins the structure, such as which q and Q pairs are added, while operands and
 * matrices are compared separately with a small tolerance. Refused changes are checked for their
 * exact message and for leaving the operators as they were.
 */
#include "quarn_edit/images/change.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "images_edit_fixture.hpp"
#include "images_fixture.hpp"
#include "quarn_edit/images.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace change = quarn_edit::images::change;
using quarn_content::Matrix;
using quarn_edit::images::change_image;
using quarn_edit::images::page_images;
using quarn_edit::images::Rect;
using quarn_edit::images::turn_about_centre;
using quarn_edit::images::turn_by_degrees;
using quarn_edit_test::image_page;
using quarn_edit_test::op_names;
using quarn_edit_test::operands;
using quarn_edit_test::page_ops;

// Placements are products of matrices in floating point, so entries are compared within a
// tolerance and not for equality.
void expect_matrix(const Matrix& got, const Matrix& want) {
  EXPECT_NEAR(got.a, want.a, 1e-9);
  EXPECT_NEAR(got.b, want.b, 1e-9);
  EXPECT_NEAR(got.c, want.c, 1e-9);
  EXPECT_NEAR(got.d, want.d, 1e-9);
  EXPECT_NEAR(got.e, want.e, 1e-9);
  EXPECT_NEAR(got.f, want.f, 1e-9);
}

// The size check comes first because the loop indexes both vectors by the length of got. A failed
// ASSERT leaves only this helper; the calling test goes on.
void expect_numbers(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9);
}

// The comparison adds 1 for a match and 0 otherwise.
std::size_t count(const std::vector<quarn_content::Op>& ops, std::string_view name) {
  std::size_t n = 0;
  for (const auto& op : ops) n += op.name == name;
  return n;
}

// ---- transform ----

TEST(ChangeImage, TransformChangesThePlacementCmOrWrapsTheDo) {
  struct Case {
    const char* content;
    const char* after;
  };
  // The first image has a q of its own, so its cm can be changed in place. In the second nothing
  // encloses the cm, and changing it would also move whatever is drawn later, so only the Do gets
  // a new q, cm and Q. In the last two the new cm stands before the clip, so the clip moves along
  // with the picture.
  const Case cases[] = {
      {"q 100 0 0 50 10 20 cm /Im1 Do Q", "q cm Do Q"},
      {"100 0 0 50 10 20 cm /Im1 Do", "cm q cm Do Q"},
      // A clipped image: its clean unit is wrapped with the clip.
      {"q 10 10 50 50 re W n q 100 0 0 50 10 20 cm /Im1 Do Q Q", "q cm q re W n q cm Do Q Q Q"},
      {"q /QUARNImageCrop MP 10 10 50 50 re W n 100 0 0 50 10 20 cm /Im1 Do Q",
       "q cm q MP re W n cm Do Q Q"},
  };
  // Doubles x, triples y, then shifts by -5 and 7. The placement 100 0 0 50 10 20 becomes 200 0 0
  // 150 15 67.
  const Matrix resize{2, 0, 0, 3, -5, 7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = image_page(c.content);
    auto before = page_images(doc, 0);
    ASSERT_TRUE(before);
    auto changed = change_image(doc, 0, 0, change::Transform{resize});
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(op_names(doc), c.after);
    auto after = page_images(doc, 0);
    ASSERT_TRUE(after);
    // The change applies in page space, after the image's own placement. The other order would
    // scale the shift by the image's size.
    expect_matrix(after->front().matrix, before->front().matrix.then(resize));
    // Wrapping must neither lose a clip nor add one.
    EXPECT_EQ(after->front().clips.size(), before->front().clips.size());
  }
}

TEST(ChangeImage, TurnsAboutTheCentre) {
  const Rect box{10, 20, 110, 70};
  // The centre of this box is (60, 45), the one point a turn must leave in place.
  const Matrix quarter = turn_about_centre(box, 1, false, false);
  auto [cx, cy] = quarter.apply(60, 45);
  EXPECT_NEAR(cx, 60, 1e-12);
  EXPECT_NEAR(cy, 45, 1e-12);
  // Up on the page goes to the right: a clockwise turn.
  auto [ux, uy] = quarter.apply(60, 55);
  EXPECT_NEAR(ux, 70, 1e-12);
  EXPECT_NEAR(uy, 45, 1e-12);
  // Four quarters must give the identity exactly, with no rounding left over, hence EXPECT_EQ
  // here.
  EXPECT_EQ(turn_about_centre(box, 0, false, false), Matrix{});
  EXPECT_EQ(turn_about_centre(box, 4, false, false), Matrix{});
  EXPECT_EQ(turn_about_centre(box, 0, true, false).a, -1);
  EXPECT_EQ(turn_about_centre(box, 0, false, true).d, -1);
  // A horizontal flip about x = 60 sends x to 120 - x, so the edges 10 and 110 change places.
  expect_matrix(turn_about_centre(box, 0, true, false), Matrix{-1, 0, 0, 1, 120, 0});

  // An angle that isn't finite gives no matrix at all, so callers have to check the result before
  // using it.
  EXPECT_FALSE(turn_by_degrees(box, NAN));
  EXPECT_FALSE(turn_by_degrees(box, INFINITY));
  expect_matrix(*turn_by_degrees(box, 90), quarter);
  // Whole turns drop out: 450 is 360 + 90. Positive degrees run the same way as quarters, so -90
  // equals three quarters.
  expect_matrix(*turn_by_degrees(box, 450), quarter);
  expect_matrix(*turn_by_degrees(box, -90), turn_about_centre(box, 3, false, false));
}

// ---- crop ----

TEST(ChangeImage, CropWritesOneMarkerAndClip) {
  auto doc = image_page("q 100 0 0 100 0 0 cm /Im1 Do Q");
  // The corners are given in reverse; the crop has to sort them into 10, 10, 60, 50.
  ASSERT_TRUE(change_image(doc, 0, 0, change::Crop{Rect{60, 50, 10, 10}}));
  auto ops = page_ops(doc);
  EXPECT_EQ(op_names(ops), "q cm q MP re W n Do Q Q");
  // The clip is written after the image's cm, so its numbers are in the unit square of the image:
  // 10 / 100 = 0.1 for the corner, 50 / 100 = 0.5 wide and 40 / 100 = 0.4 high. Index 4 is the re.
  expect_numbers(operands(ops[4]), {0.1, 0.1, 0.5, 0.4});
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images);
  EXPECT_TRUE(images->front().has_editor_crop());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((*images->front().visible)[k], (Rect{10, 10, 60, 50})[k], 1e-9);

  // A second crop replaces the first; a box larger than the image is drawn
  // at its full size.
  ASSERT_TRUE(change_image(doc, 0, 0, change::Crop{Rect{-50, 20, 150, 30}}));
  // The operators are read again, since the earlier list describes the page before the second
  // crop.
  ops = page_ops(doc);
  EXPECT_EQ(op_names(ops), "q cm q MP re W n Do Q Q");
  EXPECT_EQ(count(ops, "MP"), 1u);
  // The box isn't trimmed to the image: x starts at -50 / 100 = -0.5 and the width is 200 / 100 =
  // 2.
  expect_numbers(operands(ops[4]), {-0.5, 0.2, 2, 0.1});
}

TEST(ChangeImage, CropPathFollowsTheImagesTurn) {
  // 30 degrees: the crop is a general quadrilateral in the image's space.
  auto turned = image_page("q 86.6025 50 -50 86.6025 100 100 cm /Im1 Do Q");
  // An upright box on the page is tilted when seen from the turned image, so re can't describe it
  // and the path needs four corners and a close.
  ASSERT_TRUE(change_image(turned, 0, 0, change::Crop{Rect{60, 110, 120, 160}}));
  EXPECT_EQ(op_names(turned), "q cm q MP m l l l h W n Do Q Q");
  // 90 degrees: still a rectangle.
  auto quarter = image_page("q 0 100 -100 0 200 100 cm /Im1 Do Q");
  ASSERT_TRUE(change_image(quarter, 0, 0, change::Crop{Rect{120, 110, 180, 160}}));
  EXPECT_EQ(op_names(quarter), "q cm q MP re W n Do Q Q");
}

// Either marker name is recognised as a crop. Everything from the marker to the n goes, even a
// path of several parts with W*, while the surrounding q and Q stay balanced.
TEST(ChangeImage, RemovingTheCropLeavesTheUnit) {
  for (const char* tag : {"QUARNImageCrop", "TessaryImageCrop"}) {
    SCOPED_TRACE(tag);
    auto doc = image_page(std::string("q 100 0 0 100 0 0 cm q /") + tag + " MP 0 0 1 1 re 0.5 0.5 m 1 1 l h W* n /Im1 Do Q Q");
    auto removed = change_image(doc, 0, 0, change::RemoveCrop{});
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(op_names(doc), "q cm q Do Q Q");
    EXPECT_TRUE(page_images(doc, 0)->front().clips.empty());
  }
}

// ---- replace and delete ----

TEST(ChangeImage, ReplaceGivesThePageItsOwnResources) {
  // Both pages draw the same name from the same resources, so a replacement written into the
  // shared dictionary would change the second page too.
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto other = quarn_edit_test::add_image(b, 5, 7);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
  b.add_page("q 100 0 0 100 0 0 cm /Im1 Do Q");
  b.add_page("q 100 0 0 100 0 0 cm /Im1 Do Q");
  auto doc = quarn_edit_test::open_pdf(b.build());
  auto replaced = change_image(doc, 0, 0, change::Replace{{other, 0}});
  ASSERT_TRUE(replaced) << replaced.error().message();
  // The new resource name is built from the object number of the replacement, so object 5 would be
  // TQImg5.
  const std::string name = "TQImg" + std::to_string(other);
  auto first = page_images(doc, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->front().name, name);
  EXPECT_EQ(first->front().width, 5u);
  // The inherited resources stay shared and unchanged; the other entry is
  // kept on the changed page.
  auto second = page_images(doc, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->front().name, "Im1");
  auto page = quarn_edit::text::lines::page_dict(doc, 0);
  ASSERT_TRUE(page);
  // Read without resolve on purpose: the changed page must hold its resources directly, not
  // through a reference another page could share.
  const auto* own = page->dict.get("Resources");
  ASSERT_TRUE(own);
  ASSERT_TRUE(own->as_dict());
  const auto* xobjects = own->as_dict()->get("XObject");
  ASSERT_TRUE(xobjects && xobjects->as_dict());
  EXPECT_TRUE(xobjects->as_dict()->get("Im1"));
  EXPECT_TRUE(xobjects->as_dict()->get(name));
  auto pages = quarn_edit::text::lines::page_dict(doc, 1);
  ASSERT_TRUE(pages);
  auto shared = doc.resolve(*pages->dict.get("Resources"));
  ASSERT_TRUE(shared->as_dict());
  auto shared_xobjects = doc.resolve(*shared->as_dict()->get("XObject"));
  ASSERT_TRUE(shared_xobjects->as_dict());
  EXPECT_FALSE(shared_xobjects->as_dict()->get(name));
}

TEST(ChangeImage, ArrangeMovesTheImageInPaintingOrder) {
  auto doc = image_page("q 100 0 0 100 0 0 cm /Im1 Do Q 0 0 50 50 re f");
  // Direction 0 brings the image to the front, which here means past the fill that follows it.
  auto arranged = change_image(doc, 0, 0, change::Arrange{0});
  ASSERT_TRUE(arranged) << arranged.error().message();
  auto ops = page_ops(doc);
  ASSERT_FALSE(ops.empty());
  // The rectangle is painted first now, the picture over it.
  std::size_t fill = 0, draw = 0;
  // An absent Do would leave draw at 0, and the comparison below would then fail.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].name == "f") fill = i;
    if (ops[i].name == "Do") draw = i;
  }
  EXPECT_LT(fill, draw);
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 1u);
  // Changing the order must not change where the picture lies.
  expect_matrix(images->front().matrix, Matrix{100, 0, 0, 100, 0, 0});
}

TEST(ChangeImage, DeleteRemovesOnlyTheDo) {
  auto doc = image_page("q 100 0 0 100 0 0 cm /Im1 Do Q q 100 0 0 100 200 0 cm /Im1 Do Q");
  // Images are counted from 0, so this is the second one. Its q, cm and Q stay behind, paint
  // nothing and keep the nesting balanced.
  ASSERT_TRUE(change_image(doc, 0, 1, change::Delete{}));
  EXPECT_EQ(op_names(doc), "q cm Do Q q cm Q");
  EXPECT_EQ(page_images(doc, 0)->size(), 1u);
}

// ---- refusals ----

TEST(ChangeImage, Refusals) {
  // The image index counts from 0 while messages count from 1: index 1 on page 0 is reported as
  // image 2 of page 1.
  struct Refusal {
    const char* content;
    std::size_t image;
    quarn_edit::images::ImageChange change;
    const char* message;
  };
  // Limits are tested on the input and on its effect. A crop edge of 1e12 is within the input
  // limit, but divided by an image size of 1e-7 it becomes 1e19 in the image's space. A clip
  // without the marker belongs to the page and does not count as a removable crop.
  const Refusal cases[] = {
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 1, change::Delete{}, "page 1 has no image 2"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Crop{Rect{NAN, 0, 10, 10}},
       "the crop box must be finite and no larger than 1e12"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Crop{Rect{0, 0, 2e12, 10}},
       "the crop box must be finite and no larger than 1e12"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Crop{Rect{10, 10, 10, 50}}, "the crop box has no area"},
      // Touching the edge only.
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Crop{Rect{100, 0, 150, 50}},
       "the crop box does not intersect the image"},
      {"q 1e-7 0 0 1e-7 0 0 cm /Im1 Do Q", 0, change::Crop{Rect{-1e12, -1e12, 1e12, 1e12}},
       "the crop box is too large for the image's placement"},
      {"q 100 0 0 100 0 0 cm 0 0 200 200 re W n /Im1 Do Q", 0, change::RemoveCrop{},
       "the image has no QUARN crop to remove"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::RemoveCrop{}, "the image has no QUARN crop to remove"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Transform{Matrix{1, 0, 0, 1, INFINITY, 0}},
       "the image transform must be finite and no larger than 1e12"},
      {"q 1e-6 0 0 1e-6 0 0 cm /Im1 Do Q", 0, change::Transform{Matrix{1, 0, 0, 1, 1e12, 0}},
       "the image transform is too large"},
      {"BT q 100 0 0 100 0 0 cm /Im1 Do Q ET", 0, change::Crop{Rect{0, 0, 50, 50}},
       "an image inside a text object cannot be cropped"},
      {"BT q 100 0 0 100 0 0 cm /Im1 Do Q ET", 0, change::Transform{Matrix{1, 0, 0, 1, 5, 5}},
       "an image inside a text object cannot be transformed"},
      {"0 0 50 50 re f q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Arrange{0}, "the image is already in front"},
      {"q 100 0 0 100 0 0 cm /Im1 Do Q", 0, change::Arrange{4}, "the stacking direction 4 is not known"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto doc = image_page(c.content);
    const std::string before = op_names(doc);
    auto changed = change_image(doc, 0, c.image, c.change);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message(), c.message);
    // A refusal must come before the content is rewritten, so the operators have to match those
    // read beforehand.
    EXPECT_EQ(op_names(doc), before);
  }
}

// Forms are listed along with images, so index 0 is the form here even though the page also has an
// image among its resources.
TEST(ChangeImage, FormsCannotBeCroppedOrReplaced) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 10 10 re f");
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R /Fm1 " + std::to_string(fm) + " 0 R >>");
  b.add_page("q 1 0 0 1 10 10 cm /Fm1 Do Q");
  auto doc = quarn_edit_test::open_pdf(b.build());
  auto crop = change_image(doc, 0, 0, change::Crop{Rect{0, 0, 30, 30}});
  ASSERT_FALSE(crop);
  EXPECT_EQ(crop.error().message(), "cropping grouped Form artwork is not supported");
  // The replacement is a real image, so the refusal can only come from the target being a form.
  auto replace = change_image(doc, 0, 0, change::Replace{{im, 0}});
  ASSERT_FALSE(replace);
  EXPECT_EQ(replace.error().message(),
            "grouped Form artwork can be moved, resized, rotated, flipped or deleted; replacing it with a bitmap is "
            "not supported");
  // Moving, turning and deleting a form work.
  ASSERT_TRUE(change_image(doc, 0, 0, change::Transform{turn_about_centre(Rect{10, 10, 60, 60}, 1, false, false)}));
  ASSERT_TRUE(change_image(doc, 0, 0, change::Delete{}));
  EXPECT_TRUE(page_images(doc, 0)->empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
