#include <gtest/gtest.h>

#include <cmath>

#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/workflows/create_ui/clipboard.hpp"
#include "quarn_filters/codec/png.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace im = quarn_desktop::tools::edit_text_ui::image;
using im::ImageHandle;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

constexpr im::Placement kUpright{100, 0, 0, 50, 10, 20};  // 100 × 50 at (10, 20)

TEST(ImageFrame, HandleDragsResizeWithTheOppositeSideFixed) {
  struct Case {
    ImageHandle handle;
    double dx, dy;
    bool keep;
    im::Placement want;
  };
  const Case cases[] = {
      {ImageHandle::Right, 50, 0, false, {150, 0, 0, 50, 10, 20}},
      {ImageHandle::Left, 50, 0, false, {50, 0, 0, 50, 60, 20}},
      // A corner keeping the aspect takes the larger factor; the top-left
      // corner (10, 70) stays.
      {ImageHandle::BottomRight, 100, 0, true, {200, 0, 0, 100, 10, -30}},
      // Past the opposite side it stops at 5 units instead of flipping.
      {ImageHandle::Right, -1000, 0, false, {5, 0, 0, 50, 10, 20}},
      {ImageHandle::Top, 7, 25, false, {100, 0, 0, 75, 10, 20}},
  };
  for (const Case& c : cases) {
    const auto got = im::resize_affine_frame(kUpright, c.handle, c.dx, c.dy, c.keep);
    ASSERT_TRUE(got) << static_cast<int>(c.handle);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR((*got)[i], c.want[i], 1e-9) << static_cast<int>(c.handle) << " " << i;
  }
}

TEST(ImageFrame, UnusableNumbersKeepTheFrameOfThePress) {
  const im::Placement singular{1, 2, 2, 4, 0, 0};
  // No movement is the frame itself, inverse or not.
  EXPECT_EQ(im::resize_affine_frame(singular, ImageHandle::Right, 0, 0, false), singular);
  EXPECT_FALSE(im::resize_affine_frame(singular, ImageHandle::Right, 1, 0, false));
  EXPECT_FALSE(im::resize_affine_frame(kUpright, ImageHandle::Right, NAN, 0, false));
  EXPECT_FALSE(im::resize_affine_frame({INFINITY, 0, 0, 1, 0, 0}, ImageHandle::Left, 1, 1, true));
}

TEST(ImageFrame, QuadContainsItsEdgesAndDegenerateQuadsNothing) {
  const im::Quad square{Vec2{0, 10}, Vec2{10, 10}, Vec2{10, 0}, Vec2{0, 0}};
  EXPECT_TRUE(im::quad_contains(square, {5, 5}));
  EXPECT_TRUE(im::quad_contains(square, {10, 5}));  // on an edge
  EXPECT_FALSE(im::quad_contains(square, {10.5f, 5}));
  const im::Quad reversed{square[3], square[2], square[1], square[0]};
  EXPECT_TRUE(im::quad_contains(reversed, {5, 5}));
  const im::Quad point{Vec2{3, 3}, Vec2{3, 3}, Vec2{3, 3}, Vec2{3, 3}};
  EXPECT_FALSE(im::quad_contains(point, {3, 3}));
  EXPECT_FALSE(im::quad_contains(square, {NAN, 5}));
}

TEST(ImageFrame, CropStaysInsideWithItsMargin) {
  const Rect frame{{0, 0}, {100, 80}};
  const Rect out = im::clamp_crop(frame, {{-20, 50}, {120, 78}});
  EXPECT_EQ(out, (Rect{{0, 50}, {100, 78}}));
  // A side dragged onto the opposite one stops 6 points short.
  EXPECT_EQ(im::clamp_crop(frame, {{99, 10}, {100, 20}}).min.x, 94);
  // A 4-point-wide frame: the margin is the frame itself.
  const Rect narrow{{0, 0}, {4, 80}};
  const Rect thin = im::clamp_crop(narrow, {{2, 10}, {3, 20}});
  EXPECT_EQ(thin.min.x, 0);
  EXPECT_EQ(thin.max.x, 4);
  // Unusable input comes back as it was.
  const Rect odd{{5, 5}, {NAN, 9}};
  const Rect same = im::clamp_crop(frame, odd);
  EXPECT_EQ(same.min, odd.min);
}

TEST(ImageFrame, ScreenCentreIsTheBoxCentreAtEveryRotation) {
  for (std::uint16_t page_turn : {0, 90, 180, 270})
    for (std::uint16_t view_turn : {0, 90, 180, 270}) {
      im::PageInfo info;
      info.bbox = {10, 20, 610, 420};
      info.rotation = page_turn;
      info.size = page_turn % 180 == 0 ? std::array<float, 2>{600, 400} : std::array<float, 2>{400, 600};
      const Rect screen = Rect::from_min_size({50, 60}, view_turn % 180 == 0 ? Vec2{info.size[0], info.size[1]}
                                                                             : Vec2{info.size[1], info.size[0]});
      const auto xf = im::PageXform::of(screen, info, view_turn);
      const auto [x, y] = im::screen_to_user(xf, {info}, 0, screen.center());
      EXPECT_NEAR(x, 310, 1e-3) << page_turn << " " << view_turn;
      EXPECT_NEAR(y, 220, 1e-3) << page_turn << " " << view_turn;
      // A page the list lacks gives the origin.
      EXPECT_EQ(im::screen_to_user(xf, {info}, 1, screen.center()), (std::pair{0.0, 0.0}));
    }
}

TEST(ImageFrame, QuadBackToThePlacementOfItsCorners) {
  im::PageInfo info;
  info.bbox = {0, 0, 200, 100};
  info.size = {200, 100};
  const auto xf = im::PageXform::of(Rect::from_min_size({0, 0}, {400, 200}), info, 0);
  // The unit square's corners of a 50 × 25 image at (20, 10), at zoom 2.
  const im::Quad quad{Vec2{40, 180}, Vec2{140, 180}, Vec2{140, 130}, Vec2{40, 130}};
  const im::Placement m = im::resize_frame(quad, xf, {info}, 0);
  const im::Placement want{50, 0, 0, 25, 20, 10};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(m[i], want[i], 1e-4) << i;
  const auto box = im::user_box(xf, {info}, 0, Rect{{40, 130}, {140, 180}});
  ASSERT_TRUE(box);
  EXPECT_NEAR((*box)[0], 20, 1e-4);
  EXPECT_NEAR((*box)[3], 35, 1e-4);
  EXPECT_FALSE(im::user_box(xf, {info}, 3, Rect{{40, 130}, {140, 180}}));
}

namespace cu = quarn_desktop::workflows::create_ui;

TEST(ClipboardPng, EncodesWhatFitsAndRefusesTheRest) {
  std::vector<std::uint8_t> rgba(3 * 2 * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 3] = 128;
  auto png = cu::png_from_rgba(3, 2, rgba);
  ASSERT_TRUE(png) << png.error();
  auto back = quarn_filters::codec::png::decode(*png, 1 << 20);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels.width, 3u);
  EXPECT_EQ(back->pixels.height, 2u);
  EXPECT_EQ(back->pixels.data, rgba);

  EXPECT_FALSE(cu::png_from_rgba(0, 2, {}));
  EXPECT_FALSE(cu::png_from_rgba(16385, 1, std::vector<std::uint8_t>(16385 * 4)));
  EXPECT_FALSE(cu::png_from_rgba(3, 2, std::vector<std::uint8_t>(23)));
  // 4097 × 4097 pixels pass each side's limit but not the byte limit.
  EXPECT_FALSE(cu::png_from_rgba(4097, 4097, std::vector<std::uint8_t>(std::size_t{4097} * 4097 * 4)));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
