// The summary records' own operations: view and user space on rotated and
// degenerate pages, annotations that keep their orientation, reply threads,
// destination views and transition names.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn_render/inspect/model.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::inspect::model;

// Checks the geometry, reply-thread and name-lookup helpers of the summary records against
// hand-worked values, with no PDF opened. The geometry tests build their pages here, over a 200 by
// 300 box placed off the origin so that a forgotten offset shows, with the size swapped on quarter
// turns. The annotation and thread tests fill in records by hand, and thread links name their
// parent by key. The last test turns operand lists and names into view and transition values.
PageInfo page(std::uint16_t rotation, Rect4 box = {10, 20, 210, 320}) {
  PageInfo p;
  p.bbox = box;
  p.rotation = rotation;
  const float w = box[2] - box[0], h = box[3] - box[1];
  p.size = (rotation == 90 || rotation == 270) ? std::array<float, 2>{h, w} : std::array<float, 2>{w, h};
  return p;
}

TEST(ModelGeometry, ViewOriginPerRotation) {
  // View space starts at the corner shown top left and runs downwards. Unrotated that is the box's
  // upper-left corner (10, 320); turned by 90 degrees the lower-left corner (10, 20) is shown
  // there.
  const std::pair<std::uint16_t, std::pair<float, float>> cases[] = {
      {0, {10, 320}}, {90, {10, 20}}, {180, {210, 20}}, {270, {210, 320}}};
  for (const auto& [rot, corner] : cases) EXPECT_EQ(page(rot).view_to_user(0, 0), corner) << rot;
}

TEST(ModelGeometry, RoundTripsForEveryRotation) {
  for (std::uint16_t rot : {0, 90, 180, 270}) {
    const PageInfo p = page(rot);
    // The last point is the far corner of the view, which on a quarter turn is (300, 200) rather
    // than (200, 300).
    for (auto [vx, vy] : {std::pair{0.0f, 0.0f}, {37.5f, 120.0f}, {p.size[0], p.size[1]}}) {
      const auto [x, y] = p.view_to_user(vx, vy);
      const auto [bx, by] = p.user_to_view(x, y);
      EXPECT_NEAR(bx, vx, 1e-3) << rot;
      EXPECT_NEAR(by, vy, 1e-3) << rot;
    }
  }
}

TEST(ModelGeometry, DegenerateBoxesStayFinite) {
  PageInfo p = page(0, {5, 5, 5, 5});
  // With no width or height, scaling by either would divide by zero, so the mapping must collapse
  // to the box's one point.
  p.size = {0, 0};
  const auto [vx, vy] = p.user_to_view(100, 100);
  EXPECT_TRUE(std::isfinite(vx) && std::isfinite(vy));
  EXPECT_EQ(p.view_to_user(50, 60), (std::pair<float, float>{5, 5}));
}

TEST(ModelGeometry, QuadsRectanglesAndFractions) {
  const PageInfo p = page(0);
  // The corners come in the order upper left, upper right, lower left, lower right, not around the
  // outline.
  EXPECT_EQ(p.view_rect_to_quad(0, 0, 200, 300), (std::array<double, 8>{10, 320, 210, 320, 10, 20, 210, 20}));
  // Corners given in reverse still yield a rectangle with its lower values first.
  EXPECT_EQ(p.view_rect_to_user(200, 300, 0, 0), (Rect4{10, 20, 210, 320}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A target outside the box is clamped: x = -50 lies left of it and y = 1000 above it, so both
  // fractions are 0.
  EXPECT_EQ(p.dest_fraction(-50, 1000, 0), (std::pair<std::optional<float>, std::optional<float>>{0.0f, 0.0f}));
  EXPECT_EQ(p.dest_fraction(nan, 170, 0).first, std::nullopt);
  // The rotation argument decides here, not the page's own 0. At 90 degrees the first fraction
  // comes from y, (170 - 20) / 300 = 0.5, and the second from x, (60 - 10) / 200 = 0.25.
  EXPECT_EQ(p.dest_fraction(60, 170, 90), (std::pair<std::optional<float>, std::optional<float>>{0.5f, 0.25f}));
  EXPECT_EQ(p.xyz_for_view(std::nullopt, nan), (std::pair<std::optional<float>, std::optional<float>>{}));
  EXPECT_EQ(p.xyz_for_view(100, std::nullopt), (std::pair<std::optional<float>, std::optional<float>>{110.0f, {}}));
  // On a quarter turn the view's x fixes the user y, so the user x stays unknown.
  EXPECT_EQ(page(90).xyz_for_view(75, std::nullopt).first, std::nullopt);
}

TEST(ModelAnnotation, NoRotateRectangles) {
  Annotation a;
  a.rect = {100, 100, 120, 130};
  EXPECT_EQ(a.shown_rect(90), a.rect);
  a.no_rotate = true;
  // The rectangle turns about its upper-left corner (100, 130): 20 wide by 30 high becomes 30 wide
  // by 20 high, rising from y = 130 to 150.
  EXPECT_EQ(a.shown_rect(90), (Rect4{100, 130, 130, 150}));
  EXPECT_EQ(a.rect_for_shown({100, 130, 130, 150}, 90), (std::array<double, 4>{100, 100, 120, 130}));
  for (std::uint16_t rot : {0, 90, 180, 270})
    EXPECT_EQ(a.rect_for_shown(a.shown({100, 100, 120, 130}, rot), rot), (std::array<double, 4>{100, 100, 120, 130}))
        << rot;
}

Annotation reply(std::size_t index, std::optional<AnnotKey> to, std::string subtype = "Text") {
  Annotation a;
  a.subtype = std::move(subtype);
  a.index = index;
  a.in_reply_to = to;
  return a;
}

TEST(ModelThreads, TopsAndLinkCleaning) {
  // Two notes that answer each other have no real top; the walk must still end, and stops at the
  // last note before it would repeat.
  std::vector<Annotation> pair{reply(0, AnnotKey{0, 1}), reply(1, AnnotKey{0, 0})};
  const auto tops = thread_tops(pair);
  EXPECT_EQ(tops.at({0, 0}), (AnnotKey{0, 1}));
  EXPECT_EQ(tops.at({0, 1}), (AnnotKey{0, 0}));

  // Only the link from 1 to 0 survives. The others point at a missing note (2), at themselves (3),
  // at each other (4 and 5) or at a pop-up (7).
  std::vector<Annotation> list{reply(0, std::nullopt), reply(1, AnnotKey{0, 0}), reply(2, AnnotKey{0, 9}),
                               reply(3, AnnotKey{0, 3}), reply(4, AnnotKey{0, 5}), reply(5, AnnotKey{0, 4}),
                               reply(6, std::nullopt, "Popup"), reply(7, AnnotKey{0, 6})};
  link_replies(list);
  std::vector<bool> linked;
  for (const auto& a : list) linked.push_back(a.in_reply_to.has_value());
  EXPECT_EQ(linked, (std::vector<bool>{false, true, false, false, false, false, false, false}));

  // A chain of 64 links is kept to its end, while the 65th link is dropped and the earlier ones
  // stay.
  for (std::size_t n : {64u, 65u}) {
    std::vector<Annotation> chain{reply(0, std::nullopt)};
    for (std::size_t i = 1; i <= n; ++i) chain.push_back(reply(i, AnnotKey{0, i - 1}));
    link_replies(chain);
    EXPECT_EQ(chain.back().in_reply_to.has_value(), n == 64) << n;
    EXPECT_TRUE(chain[1].in_reply_to.has_value());
  }
}

TEST(ModelDestView, FromOperands) {
  using O = std::optional<float>;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<std::string_view> name;
    std::vector<O> ops;
    DestView expected;
  };
  // A zoom of 0 and a non-finite operand both count as unset. FitR needs four numbers and sorts
  // its corners, names are case-sensitive, and the FitB forms fold into the plain ones.
  const Case cases[] = {
      {"XYZ", {std::nullopt, 500, 0}, {DestView::Xyz{std::nullopt, 500, std::nullopt}}},
      {"XYZ", {inf, 1, 2}, {DestView::Xyz{std::nullopt, 1, 2}}},
      {"FitR", {1, 2, 3}, {DestView::Top{}}},
      {"FitR", {30, 40, 10, 20}, {DestView::FitR{{10, 20, 30, 40}}}},
      {"fit", {}, {DestView::Top{}}},
      {"FitB", {}, {DestView::Fit{}}},
      {"FitBV", {7}, {DestView::FitV{7}}},
      {std::nullopt, {}, {DestView::Top{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(DestView::from_operands(c.name, c.ops), c.expected) << c.name.value_or("-");
  EXPECT_EQ(transition_style_from_name("Glitter"), TransitionStyle::Glitter);
  EXPECT_EQ(transition_style_from_name("R"), TransitionStyle::Replace);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
