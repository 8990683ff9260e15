/*
 * Checks how an image frame changes when one of its handles is dragged, freely, in proportion or
 * as a crop. Each call takes the rectangles, the handle and the pointer movement and returns new
 * rectangles, which are compared edge by edge. Frames are in points with y growing downwards, and
 * crops are fractions of the image from 0 to 1. A movement that is not a number must leave
 * everything as it was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quarn_desktop/image_engine/image_engine.hpp"

namespace QUARN_TEST_FILE {

namespace ie = quarn_desktop::image_engine;
using ie::Handle;
using ie::Rect;
using ie::Vec2;

namespace {

Rect rect(float x0, float y0, float x1, float y1) { return Rect::from_min_max({x0, y0}, {x1, y1}); }

// A NaN edge equals nothing, so one that slips into a result fails here.
void expect_rect(Rect got, Rect want, const char* what) {
  EXPECT_FLOAT_EQ(got.min.x, want.min.x) << what;
  EXPECT_FLOAT_EQ(got.min.y, want.min.y) << what;
  EXPECT_FLOAT_EQ(got.max.x, want.max.x) << what;
  EXPECT_FLOAT_EQ(got.max.y, want.max.y) << what;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ImageEngine, ResizeMovesOnlyTheNamedEdgesAndKeepsTenPoints) {
  struct Case {
    const char* what;
    Rect in;
    Handle handle;
    Vec2 delta;
    Rect want;
  };
  // Dragging the left edge by 500 would carry it past the right one at 100, so it stops at 100 −
  // 10 = 90. The minimum applies even without movement: a frame 4 wide becomes 10.
  const Case cases[] = {
      {"corner", rect(0, 0, 100, 50), Handle::BottomRight, {10, 5}, rect(0, 0, 110, 55)},
      {"side ignores the cross movement", rect(0, 0, 100, 50), Handle::Top, {30, -5}, rect(0, -5, 100, 50)},
      {"left past the right edge stops at 10", rect(0, 0, 100, 50), Handle::Left, {500, 0}, rect(90, 0, 100, 50)},
      {"a narrow frame widens on a zero drag", rect(0, 0, 4, 50), Handle::Right, {0, 0}, rect(0, 0, 10, 50)},
      {"lost pointer", rect(0, 0, 100, 50), Handle::TopLeft, {kNaN, 0}, rect(0, 0, 100, 50)},
  };
  for (const Case& c : cases) expect_rect(ie::apply_resize(c.in, c.handle, c.delta), c.want, c.what);
}

TEST(ImageEngine, ProportionalCornerScalesAboutTheOppositeCorner) {
  struct Case {
    const char* what;
    Handle handle;
    Vec2 delta;
    Rect want;
  };
  const Rect in = rect(0, 0, 100, 50);
  // The larger relative movement sets the scale: 50/100 beats 5/50, so the frame grows by 1.5 to
  // 150 × 75. For the top right corner the fixed point is (0, 50); the height stops at 10, and the
  // 2:1 shape makes the width 20.
  const Case cases[] = {
      {"horizontal dominates", Handle::BottomRight, {50, 5}, rect(0, 0, 150, 75)},
      {"equal: the vertical decides", Handle::BottomRight, {10, 5}, rect(0, 0, 110, 55)},
      {"top left outwards", Handle::TopLeft, {-20, 0}, rect(-20, -10, 100, 50)},
      {"inwards past the corner: shorter side 10", Handle::TopRight, {-400, 0}, rect(0, 40, 20, 50)},
      {"a side handle resizes freely", Handle::Right, {10, 40}, rect(0, 0, 110, 50)},
  };
  for (const Case& c : cases) expect_rect(ie::apply_resize_proportional(in, c.handle, c.delta), c.want, c.what);
}

TEST(ImageEngine, CropKeepsTheScaleAndStaysInsideTheImage) {
  // The right half of a 200-point-wide image, drawn at 100..200.
  const Rect screen = rect(100, 0, 200, 100), crop = rect(0.5f, 0, 1, 1);
  {
    // Half the image covers 100 points, so the whole is 200 wide. Moving 40 points uncovers 40/200
    // = 0.2 of it, and the crop edge goes from 0.5 to 0.3.
    auto [s, c] = ie::apply_crop(screen, crop, Handle::Left, {-40, 0});
    expect_rect(c, rect(0.3f, 0, 1, 1), "crop");
    expect_rect(s, rect(60, 0, 200, 100), "screen grows left by what became visible");
  }
  {
    auto [s, c] = ie::apply_crop(screen, crop, Handle::Left, {-1000, 0});
    EXPECT_FLOAT_EQ(c.min.x, 0.0f);
    EXPECT_FLOAT_EQ(s.min.x, 0.0f);
  }
  {
    // A visible part 4 points wide shrinks by at most 95 % per step, never to nothing.
    const Rect narrow = rect(0, 0, 4, 100), part = rect(0.49f, 0, 0.51f, 1);
    auto [s, c] = ie::apply_crop(narrow, part, Handle::Right, {-100, 0});
    EXPECT_GT(c.max.x - c.min.x, 0.0f);
    // The drag is 25 times the frame's width, yet 0.95 × 0.02 = 0.019 of the image stays visible.
    EXPECT_NEAR(c.max.x - c.min.x, 0.95f * 0.02f, 1e-6);
    EXPECT_GT(s.max.x - s.min.x, 0.0f);
  }
  auto [s, c] = ie::apply_crop(screen, crop, Handle::Bottom, {0, kNaN});
  expect_rect(s, screen, "lost pointer keeps the frame");
  expect_rect(c, crop, "lost pointer keeps the crop");
  // A crop without width gives no scale to convert points into fractions, so both rectangles come
  // back unchanged.
  auto [s2, c2] = ie::apply_crop(screen, rect(0.5f, 0, 0.5f, 1), Handle::Right, {5, 0});
  expect_rect(s2, screen, "an empty crop is refused");
  expect_rect(c2, rect(0.5f, 0, 0.5f, 1), "an empty crop is refused");
}

}  // namespace QUARN_TEST_FILE
