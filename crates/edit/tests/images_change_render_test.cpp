// Image changes judged by an independent renderer and image lister: a turn
// or flip draws the turned or flipped picture, a crop shows only the kept
// part and its removal gives back the same pixels, a resize keeps the same
// image object at a new resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "images_edit_fixture.hpp"
#include "images_fixture.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/images/change.hpp"
#include "quarn_edit/images/move.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace change = quarn_edit::images::change;
using quarn_content::Matrix;
using quarn_edit::images::change_image;
using quarn_edit::images::Rect;
using quarn_edit::images::turn_about_centre;
using quarn_edit_test::near_pixel;
using quarn_edit_test::Raster;
using quarn_edit_test::render;

constexpr int kPage = 200;

// A 4 x 4 picture of sixteen different colours, 100 points square in the
// middle of a 200-point page.
quarn_cos::document::Document picture_page() {
  quarn_testkit::PdfBuilder b;
  std::string pixels;
  for (int i = 0; i < 16; ++i) {
    pixels.push_back(static_cast<char>(i * 16));
    pixels.push_back(static_cast<char>(255 - i * 16));
    pixels.push_back(static_cast<char>((i % 4) * 80));
  }
  auto im = b.add_stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                         pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
  b.add_page("q 100 0 0 100 50 50 cm /Im1 Do Q", kPage, kPage);
  return quarn_edit_test::open_pdf(b.build());
}

// Share of pixels where `got` differs from `want` seen through `map` (the
// pixel of `want` that lands at x, y). Pixels within a few of the picture's
// 25-pixel tile edges are left out: renderers round those either way.
template <class Map>
double mismatch(const Raster& got, const Raster& want, Map map) {
  int bad = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      if (x % 25 < 3 || x % 25 > 21 || y % 25 < 3 || y % 25 > 21) continue;
      auto [sx, sy] = map(x, y);
      if (!near_pixel(got.at(x, y), want.at(sx, sy))) ++bad;
    }
  return static_cast<double>(bad) / (got.width * got.height);
}

class ChangeImageRender : public testing::Test {
 protected:
  void SetUp() override {
    if (!quarn_edit_test::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    auto doc = picture_page();
    auto r = render(doc, "original");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->width, kPage);
    original_ = std::move(*r);
  }
  Raster original_;
};

TEST_F(ChangeImageRender, TurnsAndFlipsDrawTheTurnedPicture) {
  struct Case {
    const char* name;
    std::uint32_t quarters;
    bool flip_h, flip_v;
    // The pixel of the original that a pixel of the result shows; the page
    // centre is the picture's centre, so the whole raster turns.
    std::pair<int, int> (*source)(int x, int y);
  };
  const Case cases[] = {
      {"quarter", 1, false, false, [](int x, int y) { return std::pair{y, kPage - 1 - x}; }},
      {"half", 2, false, false, [](int x, int y) { return std::pair{kPage - 1 - x, kPage - 1 - y}; }},
      {"three", 3, false, false, [](int x, int y) { return std::pair{kPage - 1 - y, x}; }},
      {"flip_h", 0, true, false, [](int x, int y) { return std::pair{kPage - 1 - x, y}; }},
      {"flip_v", 0, false, true, [](int x, int y) { return std::pair{x, kPage - 1 - y}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = picture_page();
    auto turn = turn_about_centre(Rect{50, 50, 150, 150}, c.quarters, c.flip_h, c.flip_v);
    ASSERT_TRUE(change_image(doc, 0, 0, change::Transform{turn}));
    auto r = render(doc, std::string("turned_") + c.name);
    ASSERT_TRUE(r);
    // Untouched, the picture is not symmetric: the comparison can fail.
    EXPECT_GT(mismatch(original_, original_, c.source), 0.1);
    EXPECT_EQ(mismatch(*r, original_, c.source), 0);
  }
}

TEST_F(ChangeImageRender, CropShowsTheKeptPartAndUncropRestoresEveryPixel) {
  auto doc = picture_page();
  ASSERT_TRUE(change_image(doc, 0, 0, change::Crop{Rect{60, 70, 120, 140}}));
  auto cropped = render(doc, "cropped");
  ASSERT_TRUE(cropped);
  const unsigned char white[3] = {255, 255, 255};
  int bad = 0;
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) {
      // Raster rows run down from the page's top edge; one pixel of slack
      // at the crop's edges.
      const double px = x + 0.5, py = kPage - (y + 0.5);
      const bool inside = px > 61 && px < 119 && py > 71 && py < 139;
      const bool outside = px < 59 || px > 121 || py < 69 || py > 141;
      if (inside && !near_pixel(cropped->at(x, y), original_.at(x, y))) ++bad;
      if (outside && !near_pixel(cropped->at(x, y), white, 0)) ++bad;
    }
  EXPECT_EQ(bad, 0);

  ASSERT_TRUE(change_image(doc, 0, 0, change::RemoveCrop{}));
  auto restored = render(doc, "uncropped");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->rgb, original_.rgb);
}

TEST_F(ChangeImageRender, MovedCropStaysOnThePicture) {
  auto doc = picture_page();
  ASSERT_TRUE(change_image(doc, 0, 0, change::Crop{Rect{60, 70, 120, 140}}));
  auto cropped = render(doc, "crop_before_move");
  ASSERT_TRUE(cropped);
  ASSERT_TRUE(quarn_edit::images::translate_images(doc, 0, {0}, 20, -10));
  auto moved = render(doc, "crop_moved");
  ASSERT_TRUE(moved);
  // Moved 20 right and 10 down on the page: 10 rows further down the raster.
  EXPECT_LT(mismatch(*moved, *cropped,
                     [](int x, int y) {
                       return std::pair{std::clamp(x - 20, 0, kPage - 1), std::clamp(y - 10, 0, kPage - 1)};
                     }),
            0.001);
}

// pdfimages -list: the image's object number, pixel size and resolution.
struct Listed {
  int object = 0, width = 0, height = 0, x_ppi = 0, y_ppi = 0;
};

std::vector<Listed> list_images(const std::string& pdf) {
  std::istringstream in(quarn_edit_test::command_output("pdfimages -list " + pdf));
  std::string line;
  std::vector<Listed> out;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string page, num, type, color, comp, bpc, enc, interp, id;
    Listed l;
    cols >> page >> num >> type >> l.width >> l.height >> color >> comp >> bpc >> enc >> interp >> l.object >> id >>
        l.x_ppi >> l.y_ppi;
    if (cols) out.push_back(l);
  }
  return out;
}

TEST(ChangeImageResize, KeepsThePictureAtTheNewResolution) {
  if (!quarn_edit_test::have_tool("pdfimages")) GTEST_SKIP() << "pdfimages missing";
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b, 100, 50);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
  b.add_page("q 100 0 0 50 10 20 cm /Im1 Do Q");
  auto doc = quarn_edit_test::open_pdf(b.build());
  auto before = list_images(quarn_edit_test::save(doc, "resize_before"));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].x_ppi, 72);
  EXPECT_EQ(before[0].y_ppi, 72);
  const auto stream_before = doc.resolve(quarn_cos::object::Object(quarn_cos::object::ObjRef{im, 0}));

  // Twice as wide, half as high, about the lower left corner.
  ASSERT_TRUE(change_image(doc, 0, 0, change::Transform{Matrix{2, 0, 0, 0.5, -10, 10}}));
  auto after = list_images(quarn_edit_test::save(doc, "resize_after"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].width, 100);
  EXPECT_EQ(after[0].height, 50);
  EXPECT_EQ(after[0].x_ppi, 36);
  EXPECT_EQ(after[0].y_ppi, 144);
  // The picture's own object is the one drawn, untouched.
  auto images = quarn_edit::images::page_images(doc, 0);
  ASSERT_TRUE(images);
  EXPECT_EQ(images->front().object, (quarn_cos::object::ObjRef{im, 0}));
  const auto stream_after = doc.resolve(quarn_cos::object::Object(quarn_cos::object::ObjRef{im, 0}));
  ASSERT_TRUE(stream_before->as_stream() && stream_after->as_stream());
  EXPECT_EQ(stream_after->as_stream()->data.view(), stream_before->as_stream()->data.view());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
