// The camera tool's corners: from the page as displayed to user space in
// every page rotation, grabbing within the grab radius, dragging kept on
// the page, and which page corner the shading starts from.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn_desktop/tools/camera_ui/corners.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace cam = quarn_desktop::tools::camera_ui;
namespace xf = quarn_desktop::canvas::xform;
namespace tk = weft_ui::tk;

// The box holds two opposite corners in user space, not a width and height, so {10, 20, 610, 820}
// is still 600 by 800. The size is that of the page as displayed: at 90 and 270 the sides change
// places and the default box shows as 800 by 600.
xf::PageInfo page(std::uint16_t rotation, std::array<float, 4> box = {0, 0, 600, 800}) {
  xf::PageInfo p;
  p.bbox = box;
  p.rotation = rotation;
  const float w = box[2] - box[0], h = box[3] - box[1];
  p.size = rotation == 90 || rotation == 270 ? std::array<float, 2>{h, w} : std::array<float, 2>{w, h};
  return p;
}

// Corners are kept in points of the displayed page, so each fraction is scaled by the turned size:
// {0.25, 0.5} at rotation 270 becomes (200, 300), not (150, 400).
cam::CornerEditor at_fractions(const xf::PageInfo& p, std::array<std::array<float, 2>, 4> f) {
  cam::CornerEditor e;
  for (std::size_t i = 0; i < 4; ++i) e.corners[i] = {f[i][0] * p.size[0], f[i][1] * p.size[1]};
  return e;
}

}  // namespace

TEST(CameraCorners, DisplayedPointsMapToUserSpaceUndoingThePageRotation) {
  struct Case {
    const char* what;
    xf::PageInfo page;
    std::array<float, 2> fraction;  // of the displayed page, from its top left
    quarn_geom::Point user;
  };
  // User space counts y upwards from the box's origin, the displayed page downwards from its top.
  // For the box off the origin, half across is 10 + 300 = 310 and a quarter down is 820 - 200 =
  // 620.
  const std::vector<Case> cases = {
      {"upright: top left", page(0), {0, 0}, {0, 800}},
      {"upright: bottom right", page(0), {1, 1}, {600, 0}},
      {"upright box off the origin", page(0, {10, 20, 610, 820}), {0.5f, 0.25f}, {310, 620}},
      {"turned 90: the displayed top right is the box's top left", page(90), {1, 0}, {0, 800}},
      {"turned 90: the displayed top left is the box's bottom left", page(90), {0, 0}, {0, 0}},
      {"turned 180: the displayed top left is the box's bottom right", page(180), {0, 0}, {600, 0}},
      {"turned 270: the displayed top right is the box's bottom right", page(270), {1, 0}, {600, 0}},
      {"turned 270: a quarter across", page(270), {0.25f, 0.5f}, {300, 600}},
  };
  for (const Case& c : cases) {
    // All four corners get the same point, so checking the first result is enough.
    const auto e = at_fractions(c.page, {c.fraction, c.fraction, c.fraction, c.fraction});
    const auto user = cam::to_user(e, c.page);
    EXPECT_NEAR(user[0].x, c.user.x, 1e-3) << c.what;
    EXPECT_NEAR(user[0].y, c.user.y, 1e-3) << c.what;
  }
}

TEST(CameraCorners, FoundCornersComeBackAsTheyWereAndTheDefaultIsSetIn) {
  for (std::uint16_t r : {0, 90, 180, 270}) {
    const xf::PageInfo p = page(r, {10, 20, 610, 820});
    const quarn_geom::perspective::Quad found{{{60, 700}, {550, 760}, {580, 40}, {30, 90}}};
    // Compared index by index, so the round trip must also keep the order of the corners: sorting
    // them again by where they appear on a turned page would fail here.
    const auto back = cam::to_user(cam::from_user(2, p, found), p);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(back[i].x, found[i].x, 1e-2) << r;
      EXPECT_NEAR(back[i].y, found[i].y, 1e-2) << r;
    }
  }
  // The default: a twentieth in from each side, clockwise from the top left.
  const cam::CornerEditor e = cam::inset_corners(3, page(90));
  EXPECT_EQ(e.page, 3u);
  // A twentieth of the displayed 800 by 600 is 40 across and 30 down. An inset taken from the
  // unturned box would give 30 and 40 instead.
  const std::array<cam::Corner, 4> want{cam::Corner{40, 30}, cam::Corner{760, 30}, cam::Corner{760, 570},
                                        cam::Corner{40, 570}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(e.corners[i][0], want[i][0], 1e-3) << i;
    EXPECT_NEAR(e.corners[i][1], want[i][1], 1e-3) << i;
  }
  EXPECT_FALSE(e.dragging);
}

TEST(CameraCorners, ACornerIsGrabbedWithinTwelvePointsTheNearestFirst) {
  // An upright page shown at half size from (100, 50); the view turned 90
  // degrees moves the corners on the screen, not in the editor.
  const xf::PageInfo p = page(0);
  cam::CornerEditor e;
  // In the upright view corner 3 lands at (110, 50), ten screen points right of corner 0, which
  // sets up the overlapping cases below.
  e.corners = {cam::Corner{0, 0}, cam::Corner{600, 0}, cam::Corner{600, 800}, cam::Corner{20, 0}};
  const auto upright = xf::PageXform::of(tk::Rect::from_min_size({100, 50}, {300, 400}), p, 0);
  // The rectangle is the one the turned page fills on the screen, so its sides are already
  // swapped.
  const auto turned = xf::PageXform::of(tk::Rect::from_min_size({100, 50}, {400, 300}), p, 90);
  struct Case {
    const char* what;
    const xf::PageXform* xf;
    tk::Vec2 point;
    std::optional<std::uint8_t> corner;
  };
  // The reach is measured on the screen: 12 points there are 24 on the page at half size. At (108,
  // 50) corner 0 is 8 points away and corner 3 only 2; at (105, 50) both are 5 away.
  const std::vector<Case> cases = {
      {"exactly 12 points away", &upright, {100, 38}, 0},
      {"just beyond 12 points", &upright, {100, 37.9f}, std::nullopt},
      {"the nearer of two", &upright, {108, 50}, 3},
      {"a tie goes to the lower number", &upright, {105, 50}, 0},
      {"the far corner", &upright, {395, 455}, 2},
      {"turned view: the top right is at the bottom right", &turned, {500, 350}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(cam::corner_at(e, *c.xf, c.point), c.corner) << c.what;
}

TEST(CameraCorners, ADraggedCornerStaysOnThePage) {
  const xf::PageInfo p = page(0);
  const auto upright = xf::PageXform::of(tk::Rect::from_min_size({100, 50}, {300, 400}), p, 0);
  const auto turned = xf::PageXform::of(tk::Rect::from_min_size({100, 50}, {400, 300}), p, 90);
  struct Case {
    const char* what;
    const xf::PageXform* xf;
    tk::Vec2 point;
    cam::Corner corner;
  };
  // A screen point loses the view's origin and is then scaled: (250, 150) gives (150, 100),
  // doubled to (300, 200). Limits apply in the page's own directions: in the turned view (600, 0)
  // comes to (-100, -200) on the page, which is held at (0, 0).
  const std::vector<Case> cases = {
      {"inside, at half size", &upright, {250, 150}, {300, 200}},
      {"beyond the top left", &upright, {0, 0}, {0, 0}},
      {"beyond the bottom right", &upright, {900, 900}, {600, 800}},
      {"turned view: the screen's top right is the page's top left", &turned, {600, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const cam::Corner got = cam::corner_from_screen(*c.xf, c.point);
    EXPECT_NEAR(got[0], c.corner[0], 1e-3) << c.what;
    EXPECT_NEAR(got[1], c.corner[1], 1e-3) << c.what;
  }
}

TEST(CameraCorners, TheShadingStartsFromThePageCornerNearestTheFirstCorner) {
  const tk::Rect r = tk::Rect::from_min_max({0, 0}, {100, 100});
  struct Case {
    const char* what;
    tk::Vec2 first;
    std::size_t page_corner;  // top-left, top-right, bottom-right, bottom-left
  };
  const std::vector<Case> cases = {
      {"near the top left", {10, 5}, 0},
      {"near the top right", {90, 20}, 1},
      {"near the bottom right", {80, 95}, 2},
      {"near the bottom left", {5, 70}, 3},
      {"the centre ties: the earlier", {50, 50}, 0},
  };
  for (const Case& c : cases) {
    // The other three corners stay at the centre in each case, so only the first one can change
    // the answer.
    const std::array<tk::Vec2, 4> q{c.first, tk::Vec2{50, 50}, tk::Vec2{50, 50}, tk::Vec2{50, 50}};
    EXPECT_EQ(cam::first_page_corner(q, r), c.page_corner) << c.what;
  }
}

}  // namespace QUARN_TEST_FILE
