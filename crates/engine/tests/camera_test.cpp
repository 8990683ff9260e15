// Photographed sheets: finding their corners in generated photos, the
// perspective warp, and straightening a page as one undo step.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "camera_photos.hpp"
#include "helpers.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/camera_edges.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;
using namespace engine_test::camera_photos;
using quarn_geom::perspective::Point;
using quarn_geom::perspective::Quad;
using Bytes = std::vector<std::uint8_t>;

TEST(CameraDetection, FindsTheSheetInGeneratedPhotos) {
  const std::size_t w = 600, h = 800;
  int tried = 0;
  for (int i = 0; i < 20; ++i) {
    const Quad sheet = skewed_sheet(i);
    auto p = photo(w, h, sheet, static_cast<std::uint32_t>(i));
    auto found = camera_edges::detect_document(p.rgba, w, h);
    ++tried;
    ASSERT_TRUE(found) << "photo " << i;
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_NEAR((*found)[c].x, sheet[c].x, 0.01 * h) << "photo " << i << " corner " << c;
      EXPECT_NEAR((*found)[c].y, sheet[c].y, 0.01 * h) << "photo " << i << " corner " << c;
    }
  }
  EXPECT_EQ(tried, 20);
}

TEST(CameraDetection, NothingWithoutASheet) {
  const std::size_t w = 400, h = 400;
  // Blank paper.
  auto blank = photo(w, h, Quad{}, 1, false);
  EXPECT_FALSE(camera_edges::detect_document(blank.rgba, w, h));
  // Rules only: horizontal lines, no vertical edge.
  Photo rules{w, h, Bytes(w * h * 4, 255)};
  for (std::size_t y : {100u, 200u, 300u})
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t t = 0; t < 3; ++t) std::fill_n(rules.rgba.begin() + static_cast<std::ptrdiff_t>(((y + t) * w + x) * 4), 3, 0);
  EXPECT_FALSE(camera_edges::detect_document(rules.rgba, w, h));
  // A sheet covering 11 % of the picture.
  const double side = std::sqrt(0.11) * w;
  const Quad small{Point{100, 100}, Point{100 + side, 100}, Point{100 + side, 100 + side}, Point{100, 100 + side}};
  auto tiny = photo(w, h, small, 2);
  EXPECT_FALSE(camera_edges::detect_document(tiny.rgba, w, h));
  // A sheet whose right side is mostly hidden: that side finds too few edge
  // cells, however well the other three match. Unhidden it is found.
  EXPECT_FALSE(camera_edges::detect_document(hand_over_right_side(4).rgba, 400, 400));
  EXPECT_TRUE(camera_edges::detect_document(hand_over_right_side(4, false).rgba, 400, 400));
  // Too small a picture, or samples that do not fit.
  Bytes narrow(15 * 100 * 4, 255);
  EXPECT_FALSE(camera_edges::detect_document(narrow, 15, 100));
  EXPECT_FALSE(camera_edges::detect_document(narrow, 16, 100));
}

TEST(CameraWarp, CopiesAnUprightRectangleAndRefusesBadCorners) {
  const std::size_t w = 5, h = 4;
  Bytes rgba(w * h * 4);
  for (std::size_t i = 0; i < w * h; ++i) {
    rgba[4 * i] = static_cast<std::uint8_t>(i * 10), rgba[4 * i + 1] = 100, rgba[4 * i + 2] = 7;
    rgba[4 * i + 3] = 255;
  }
  rgba[3] = 0, rgba[0] = rgba[1] = rgba[2] = 0;  // a transparent pixel turns white
  // Any order of the corners, a bow tie included.
  auto copy = camera::warp(rgba, w, h, Quad{Point{5, 4}, Point{0, 0}, Point{0, 4}, Point{5, 0}});
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->width, 5u);
  EXPECT_EQ(copy->height, 4u);
  for (std::size_t i = 1; i < w * h; ++i) EXPECT_EQ(copy->rgb[3 * i], i * 10) << i;
  EXPECT_EQ(copy->rgb[0], 255);
  const std::pair<Quad, std::string> bad[] = {
      {Quad{Point{0, 0}, Point{1, 1}, Point{2, 2}, Point{3, 3}},
       "the four corners must enclose an area (a convex quadrilateral)"},
      {Quad{Point{0, 0}, Point{4, 0}, Point{1, 1}, Point{0, 4}},
       "the four corners must enclose an area (a convex quadrilateral)"},
  };
  for (const auto& [q, message] : bad) {
    auto r = camera::warp(rgba, w, h, q);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
  auto wrong = camera::warp(Bytes(7), w, h, Quad{Point{0, 0}, Point{5, 0}, Point{5, 4}, Point{0, 4}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "the page could not be read as a picture");
}

// One 300 × 400 pt page drawing a 600 × 800 photo, with a link on it.
SharedBytes photo_page() {
  const Quad sheet{Point{90, 100}, Point{510, 80}, Point{530, 720}, Point{70, 700}};
  auto p = photo(600, 800, sheet, 3);
  std::string rgb;
  for (std::size_t i = 0; i < 600 * 800; ++i) rgb.append(reinterpret_cast<const char*>(&p.rgba[4 * i]), 3);
  quarn_testkit::PdfBuilder b;
  auto image = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 600 /Height 800 /ColorSpace /DeviceRGB", rgb);
  b.add_resources_entry("/XObject << /Photo " + std::to_string(image) + " 0 R >>");
  b.add_page("q 300 0 0 400 0 0 cm /Photo Do Q", 300, 400,
             "/Annots [<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] >>]");
  return shared(b.build());
}

TEST(CameraStraightening, ReplacesThePageAsOneStep) {
  session::Session s;
  auto id = s.open("photo.pdf", std::nullopt, photo_page()).value();
  auto before = s.get(id)->current_bytes();
  auto corners = camera::detect_camera_corners(s, id, 0);
  ASSERT_TRUE(corners);
  // The sheet's top-left corner on screen is (45, 50) in points: y up in user space.
  EXPECT_NEAR((*corners)[0].x, 45, 4);
  EXPECT_NEAR((*corners)[0].y, 350, 4);
  EXPECT_FALSE(camera::detect_camera_corners(s, id, 1));

  // Black and white is stored losslessly (the creator may pick CCITT for
  // two-level pictures), the other looks as JPEG.
  for (auto [look, expected] : {std::pair{camera_clean::Look::BlackAndWhite, "gray lossless"},
                                std::pair{camera_clean::Look::Colour, "rgb jpeg"}}) {
    auto done = camera::enhance_camera_page_at(s, id, 0, *corners, look, 40);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(s.get(id)->undo_label(), "Enhance camera image");
    EXPECT_EQ(s.get(id)->links().size(), 1u);  // the page keeps its link
    if (installed("pdfimages")) {
      quarn_testkit::TempDir tmp;
      auto path = tmp.write("straight.pdf", *s.get(id)->current_bytes());
      auto list = shell_output("pdfimages -list '" + path.string() +
                               "' | awk 'NR>2 {print $6, ($9 == \"jpeg\" ? \"jpeg\" : \"lossless\")}'");
      EXPECT_EQ(list, std::string(expected) + "\n");
    }
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  }
  auto far = camera::enhance_camera_page_at(s, id, 3, *corners, camera_clean::Look::Colour, 0);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "there is no page 4");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
