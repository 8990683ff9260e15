#include "quarn_edit/images.hpp"

#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::images::page_images;
using quarn_edit::images::reading_images;
using quarn_edit::images::Rect;
using quarn_edit_test::image_page;
using quarn_edit_test::open_pdf;

struct ClipCase {
  const char* content;
  std::optional<Rect> visible;
  std::size_t clips;
  bool editor_crop;
};

TEST(PageImages, PlacementClipsAndTheEditorsCrop) {
  const ClipCase cases[] = {
      {"q 100 0 0 50 10 20 cm /Im1 Do Q", Rect{10, 20, 110, 70}, 0, false},
      {"10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do", Rect{10, 10, 60, 60}, 1, false},
      {"q /QUARNImageCrop MP 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do Q", Rect{10, 10, 60, 60}, 1, true},
      {"/TessaryImageCrop MP 10 10 50 50 re W* n 100 0 0 100 0 0 cm /Im1 Do", Rect{10, 10, 60, 60}, 1, true},
      // Painting between the marker and the clip clears the marker.
      {"/QUARNImageCrop MP 0 0 1 1 re f 10 10 50 50 re W n 100 0 0 100 0 0 cm /Im1 Do", Rect{10, 10, 60, 60},
       1, false},
      // A clip that misses the image: listed, but nothing of it shows.
      {"300 300 10 10 re W n 100 0 0 100 0 0 cm /Im1 Do", std::nullopt, 1, false},
      // The clip is restored by Q; an unmatched Q is ignored.
      {"Q q 10 10 5 5 re W n Q 100 0 0 100 0 0 cm /Im1 Do", Rect{0, 0, 100, 100}, 0, false},
      // A curved clip is measured by the curve, not its control points.
      {"0 0 m 0 100 100 100 100 0 c h W n 200 0 0 200 0 0 cm /Im1 Do", Rect{0, 0, 100, 75}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    auto doc = image_page(c.content);
    auto images = page_images(doc, 0);
    ASSERT_TRUE(images) << images.error().message();
    ASSERT_EQ(images->size(), 1u);
    const auto& img = images->front();
    ASSERT_EQ(img.visible.has_value(), c.visible.has_value());
    if (c.visible) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR((*img.visible)[k], (*c.visible)[k], 1e-9);
    }
    EXPECT_EQ(img.clips.size(), c.clips);
    EXPECT_EQ(img.has_editor_crop(), c.editor_crop);
    EXPECT_EQ(img.name, "Im1");
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.height, 3u);
    EXPECT_FALSE(img.is_form);
    ASSERT_TRUE(img.object);
    EXPECT_EQ(img.image, img.object);
    EXPECT_EQ(img.clip_box.has_value(), true);
  }
}

TEST(PageImages, RecordsMatrixOperatorAndStream) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b, 4, 5);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
  auto page = b.add_page("");
  auto s1 = b.add_stream("", "q 100 0 0 50 10 20 cm");
  auto s2 = b.add_stream("", "/Im1 Do Q 1 0 0 1 5 5 cm /Im1 Do");
  b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                  " 0 R /MediaBox [0 0 612 792] /Contents [" + std::to_string(s1) + " 0 R " +
                  std::to_string(s2) + " 0 R] >>");
  auto doc = open_pdf(b.build());
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images) << images.error().message();
  ASSERT_EQ(images->size(), 2u);
  const auto& first = (*images)[0];
  EXPECT_EQ(first.matrix, (quarn_content::Matrix{100, 0, 0, 50, 10, 20}));
  EXPECT_EQ(first.ctm, first.matrix);
  EXPECT_EQ(first.bbox, (Rect{10, 20, 110, 70}));
  EXPECT_EQ(first.area, first.bbox);
  EXPECT_EQ(first.stream, 1u);
  EXPECT_EQ(first.op_index, 2u);
  EXPECT_EQ(first.width, 4u);
  // The second Do draws a 1 x 1 image: only the placement changed.
  EXPECT_EQ((*images)[1].op_index, 5u);
  EXPECT_EQ((*images)[1].bbox, (Rect{5, 5, 6, 6}));
}

// A placement that covers no area draws nothing anyone can pick, so the
// editing list leaves it out and keeps its positions; the list of what is
// drawn keeps it in its place, with nothing of it visible.
TEST(PageImages, FlatPlacementsAreDrawnButNotListed) {
  auto doc = image_page("q 0 0 0 72 100 100 cm /Im1 Do Q q 72 0 0 72 10 10 cm /Im1 Do Q q 72 0 0 0 5 5 cm /Im1 Do Q");
  auto listed = page_images(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().op_index, 6u);
  auto drawn = quarn_edit::images::drawn_images(doc, 0);
  ASSERT_TRUE(drawn) << drawn.error().message();
  ASSERT_EQ(drawn->size(), 3u);
  EXPECT_EQ((*drawn)[0].matrix, (quarn_content::Matrix{0, 0, 0, 72, 100, 100}));
  EXPECT_FALSE((*drawn)[0].visible);
  EXPECT_EQ((*drawn)[0].width, 2u);
  EXPECT_EQ((*drawn)[1].op_index, listed->front().op_index);
  EXPECT_TRUE((*drawn)[1].visible);
  EXPECT_FALSE((*drawn)[2].visible);
}

TEST(PageImages, OptionalContentLayers) {
  auto doc = image_page(
      "/OC /oc1 BDC /Span BDC /OC /oc1 BDC /Im1 Do EMC EMC EMC "
      "/OC <</Type /OCMD>> BDC /Im1 Do EMC /Span BMC /Im1 Do EMC /Im1 Do");
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images) << images.error().message();
  ASSERT_EQ(images->size(), 4u);
  EXPECT_EQ((*images)[0].layers, std::vector<std::string>{"oc1"});
  EXPECT_EQ((*images)[1].layers, std::vector<std::string>{"@7"});
  EXPECT_TRUE((*images)[2].layers.empty());
  EXPECT_TRUE((*images)[3].layers.empty());
}

TEST(PageImages, FormsAreListedWholeAndReadIntoForReading) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b);
  auto form = b.reserve();
  auto self = b.reserve();
  // The form draws the image over 0 0 200 200 but its BBox keeps 0 0 50 50,
  // and calls itself, which must be refused rather than followed.
  b.set_stream(form,
               "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 100 100] /Resources << "
               "/XObject << /Im1 " +
                   std::to_string(im) + " 0 R /Fm1 " + std::to_string(form) + " 0 R >> >>",
               "q 200 0 0 200 0 0 cm /Im1 Do Q /Fm1 Do");
  b.set_stream(self, "/Subtype /Form /BBox [10 10 0 0]", "");
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R /Fm1 " + std::to_string(form) +
                        " 0 R /Bad " + std::to_string(self) + " 0 R >>");
  b.add_page("/Fm1 Do /Bad Do");
  auto doc = open_pdf(b.build());

  auto listed = page_images(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 1u);  // the BBox given corners first-last reversed is not listed
  EXPECT_TRUE(listed->front().is_form);
  EXPECT_TRUE(listed->front().in_form);
  EXPECT_EQ(listed->front().bbox, (Rect{100, 100, 150, 150}));
  EXPECT_EQ(listed->front().width, 0u);
  EXPECT_TRUE(listed->front().contains(120, 120));

  auto read = reading_images(doc, 0);
  ASSERT_TRUE(read) << read.error().message();
  // The form's call of itself is refused, and then it is no image either.
  ASSERT_EQ(read->size(), 1u);
  for (const auto& img : *read) {
    EXPECT_FALSE(img.is_form);
    EXPECT_EQ(img.stream, 0u);
  }
  EXPECT_EQ(read->front().bbox, (Rect{100, 100, 300, 300}));
  ASSERT_TRUE(read->front().visible);
  EXPECT_EQ(*read->front().visible, (Rect{100, 100, 150, 150}));
}

TEST(PageImages, Failures) {
  std::string deep;
  for (int i = 0; i < 4097; ++i) deep += "q ";
  deep += "n";
  const std::pair<std::string, std::string> cases[] = {
      {"1e13 0 0 1 0 0 cm /Im1 Do", "the image path contains invalid coordinates"},
      {"0 0 m 10000000000000 0 l", "the image path contains invalid coordinates"},
      {deep, "the image clip or graphics state exceeds its complexity budget"},
  };
  for (const auto& [content, message] : cases) {
    SCOPED_TRACE(content.substr(0, 40));
    auto doc = image_page(content);
    for (auto listing : {page_images, reading_images}) {
      auto images = listing(doc, 0);
      ASSERT_FALSE(images);
      EXPECT_EQ(images.error().message(), message);
    }
  }
  // Large numbers outside path and placement operators are nobody's concern.
  auto text = image_page("BT 10000000000000 Tj ET /Im1 Do");
  EXPECT_TRUE(page_images(text, 0));
  auto missing = page_images(text, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
}

TEST(PageImages, ContainsFollowsPlacementAndClips) {
  auto doc = image_page(
      // 0: rotated by 45 degrees about the origin, 100 units wide.
      "q 70.71067811865476 70.71067811865476 -70.71067811865476 70.71067811865476 0 0 cm /Im1 Do Q "
      // 1: a flat (singular) placement.
      "q 100 0 0 0 0 0 cm /Im1 Do Q "
      // 2: even-odd ring clip: the hole does not show.
      "q 0 0 100 100 re 25 25 50 50 re W* n 100 0 0 100 200 200 cm /Im1 Do Q");
  auto images = page_images(doc, 0);
  ASSERT_TRUE(images) << images.error().message();
  ASSERT_EQ(images->size(), 2u);  // the flat placement has no area to list
  const auto& turned = (*images)[0];
  EXPECT_TRUE(turned.contains(0, 50));
  EXPECT_FALSE(turned.contains(60, 10));  // inside the box, outside the turned square
  EXPECT_FALSE(turned.contains(NAN, 50));

  quarn_edit::images::PageImage flat = turned;
  flat.matrix = {100, 0, 0, 0, 0, 0};
  EXPECT_FALSE(flat.contains(0, 0));
  flat.is_form = true;  // a form is judged by its visible box and clips alone
  EXPECT_TRUE(flat.contains(0, 50));

  auto ring = page_images(image_page("0 0 100 100 re 25 25 50 50 re W* n 100 0 0 100 0 0 cm /Im1 Do"), 0);
  ASSERT_TRUE(ring);
  const auto& r = ring->front();
  EXPECT_TRUE(r.contains(10, 10));
  EXPECT_FALSE(r.contains(50, 50));
  EXPECT_TRUE(r.contains(25, 50));  // on the hole's edge
  EXPECT_TRUE(r.contains(100, 100));
}

TEST(ImageHelpers, IntersectionAndCropTags) {
  using quarn_edit::images::intersection;
  EXPECT_EQ(intersection({0, 0, 10, 10}, {5, 5, 20, 20}), (Rect{5, 5, 10, 10}));
  EXPECT_EQ(intersection({0, 0, 10, 10}, {NAN, 5, NAN, 20}), (Rect{0, 5, 10, 10}));
  EXPECT_FALSE(intersection({0, 0, 10, 10}, {10, 0, 20, 10}));  // touching is not overlapping
  EXPECT_FALSE(intersection({0, 0, INFINITY, 10}, {0, 0, INFINITY, 10}));
  EXPECT_TRUE(quarn_edit::images::is_crop_tag("QUARNImageCrop"));
  EXPECT_TRUE(quarn_edit::images::is_crop_tag("TessaryImageCrop"));
  EXPECT_FALSE(quarn_edit::images::is_crop_tag("QuarnImageCrop"));
  auto marker = quarn_edit::images::crop_marker();
  EXPECT_EQ(marker.name, "MP");
  ASSERT_EQ(marker.operands.size(), 1u);
  EXPECT_EQ(marker.operands[0].as_name(), "QUARNImageCrop");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
