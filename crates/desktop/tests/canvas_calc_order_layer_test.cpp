#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/curves.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_desktop/tools/calc_order_ui/layer.hpp"

namespace QUARN_TEST_FILE {

namespace layer = quarn_desktop::tools::calc_order_ui::layer;
namespace curves = quarn_desktop::canvas::curves;
namespace co = quarn_desktop::tools::calc_order_ui;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;
using quarn_cos::object::ObjRef;

namespace {

Rect box(float x0, float y0, float x1, float y1) { return Rect::from_min_max({x0, y0}, {x1, y1}); }

void near(Vec2 got, Vec2 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

}  // namespace

TEST(CalcOrderArrow, EachPlacementStartsEndsAndBulgesWhereTheBoxesLie) {
  struct Case {
    const char* what;
    Rect a, b;
    float u;
    layer::Arrow want;
  };
  const Case cases[] = {
      // A field that reads itself: a loop on its right side, 24u out.
      {"same place", box(100, 100, 200, 120), box(100, 100, 200, 120), 1.0f,
       {{200, 106}, {224, 91.6f}, {224, 128.4f}, {200, 114}}},
      // One above the other: out of the right edges, bulging right by
      // 0.3 × rise + 18u (here 0.3 × 66 + 36).
      {"above", box(100, 100, 200, 120), box(120, 160, 180, 180), 2.0f,
       {{202, 107}, {257.8f, 107}, {237.8f, 173}, {182, 173}}},
      // The bulge of a tall rise stops at 140.
      {"far above", box(0, 0, 100, 20), box(0, 1000, 100, 1020), 1.0f,
       {{102, 7}, {242, 7}, {242, 1013}, {102, 1013}}},
      // Side by side: out of the tops, bulging up by 0.25 × run + 14u.
      {"beside", box(100, 100, 140, 120), box(300, 105, 340, 125), 1.0f,
       {{117, 98}, {117, 32.5f}, {323, 37.5f}, {323, 103}}},
      // The bulge of a long run stops at 100.
      {"far beside", box(0, 0, 40, 20), box(2000, 0, 2040, 20), 3.0f,
       {{17, -2}, {17, -102}, {2023, -102}, {2023, -2}}},
  };
  for (const Case& c : cases) {
    const layer::Arrow got = layer::arrow(c.a, c.b, c.u);
    near(got.start, c.want.start, std::string(c.what) + " start");
    near(got.first, c.want.first, std::string(c.what) + " first");
    near(got.second, c.want.second, std::string(c.what) + " second");
    near(got.end, c.want.end, std::string(c.what) + " end");
  }
}

TEST(CalcOrderArrow, ApartOnBothAxesItRunsEdgeToEdgeBentToItsLeft) {
  // Centres (50, 50) and (350, 450): t = (0.6, 0.8). Box A (100 × 60) is
  // left at its bottom (30 / 0.8 = 37.5), box B (40 × 40) at its top (25).
  const layer::Arrow got = layer::arrow(box(0, 20, 100, 80), box(330, 430, 370, 470), 1.0f);
  near(got.start, {50 + 0.6f * 39.5f, 50 + 0.8f * 39.5f}, "start");
  near(got.end, {350 - 0.6f * 27, 450 - 0.8f * 27}, "end");
  const Vec2 span{got.end.x - got.start.x, got.end.y - got.start.y};
  const float bulge = std::min(0.18f * std::hypot(span.x, span.y), 60.0f);
  EXPECT_FLOAT_EQ(bulge, 60.0f);
  near(got.first, {got.start.x + span.x / 3 + 0.8f * bulge, got.start.y + span.y / 3 - 0.6f * bulge}, "first");
  near(got.second, {got.start.x + 2 * span.x / 3 + 0.8f * bulge, got.start.y + 2 * span.y / 3 - 0.6f * bulge},
       "second");

  // Boxes with no width one above the other overlap on neither axis; the
  // sides they never meet leave the distance to the top and bottom.
  const layer::Arrow plumb = layer::arrow(box(10, 0, 10, 10), box(10, 50, 10, 60), 1.0f);
  near(plumb.start, {10, 12}, "plumb start");
  near(plumb.end, {10, 48}, "plumb end");
}

TEST(CalcOrderArrow, TheHeadPointsAlongTheArrivalAndFallsBackToLeft) {
  const layer::Arrow right{{0, 0}, {10, 0}, {20, 0}, {40, 0}};
  near(layer::arrival(right), {1, 0}, "arrival");
  const auto h = layer::head(right);
  near(h[0], {40, 0}, "tip");
  near(h[1], {31, 4.5f}, "corner");
  near(h[2], {31, -4.5f}, "other corner");
  // The second control on the end: no direction, the head points left.
  const layer::Arrow flat{{0, 0}, {5, 5}, {40, 0}, {40, 0}};
  near(layer::arrival(flat), {-1, 0}, "fallback");
  near(layer::head(flat)[1], {49, 0 - 4.5f}, "fallback corner");
}

TEST(CalcOrderLayer, BadgeRadiusUnitAndColours) {
  struct Case {
    float scale, height, radius;
  };
  // clamp(8u, 6.5, 10), but never above 0.6 × the field's height (at least 5).
  const Case cases[] = {{1.0f, 40, 8.0f}, {0.5f, 40, 6.5f}, {0.1f, 40, 6.5f}, {2.0f, 40, 10.0f},
                        {9.0f, 40, 10.0f}, {1.0f, 10, 6.0f}, {1.0f, 4, 5.0f}, {3.0f, 0, 5.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(layer::badge_radius(layer::unit(c.scale), c.height), c.radius) << c.scale << " " << c.height;
  using weft_ui::tk::Color32;
  EXPECT_EQ(layer::link_colour(0), Color32::rgb(27, 99, 224));
  EXPECT_EQ(layer::link_colour(1), Color32::rgb(194, 38, 46));
  EXPECT_EQ(layer::link_colour(2), Color32::rgb(168, 100, 0));
  EXPECT_EQ(layer::link_colour(3), Color32::rgb(194, 38, 46));
  EXPECT_EQ(layer::badge_colour(co::RowStatus::Ok), Color32::rgb(58, 58, 66));
  EXPECT_EQ(layer::badge_colour(co::RowStatus::Missing), Color32::rgb(194, 38, 46));
  EXPECT_EQ(layer::badge_colour(co::RowStatus::TooEarly), Color32::rgb(168, 100, 0));
  EXPECT_EQ(layer::badge_colour(co::RowStatus::Loop), Color32::rgb(194, 38, 46));
}

TEST(CalcOrderLayer, TheFocusItsInputsAndItsReadersAreOutlinedTheRestVeiled) {
  // Total (7 0 R) reads A and B; Tax (9 0 R) reads Total; C reads D.
  const ObjRef total{7, 0}, tax{9, 0}, other_total{8, 0}, c{11, 0};
  const std::vector<co::Link> links{{"A", "Total", total, 0},
                                    {"B", "Total", total, 2},
                                    {"Total", "Tax", tax, 0},
                                    {"D", "C", c, 0},
                                    {"E", "Total", other_total, 0}};
  auto region = [](std::string name, ObjRef ref) { return layer::Region{std::move(name), ref, box(0, 0, 1, 1)}; };

  // A focus with its object: the other field named Total is not it and its
  // read of E does not count.
  const co::FocusLinks with_ref = co::focus_links(links, {"Total", total});
  EXPECT_EQ(with_ref.links, (std::vector<std::size_t>{0, 1, 2}));
  struct Case {
    const char* name;
    ObjRef ref;
    layer::Look look;
  };
  const Case cases[] = {{"Total", total, layer::Look::Focus},   {"A", {1, 0}, layer::Look::Linked},
                        {"B", {2, 0}, layer::Look::Linked},     {"Tax", tax, layer::Look::Linked},
                        {"Total", other_total, layer::Look::Veiled}, {"C", c, layer::Look::Veiled},
                        {"E", {3, 0}, layer::Look::Veiled}};
  for (const Case& k : cases) EXPECT_EQ(layer::look(with_ref, region(k.name, k.ref)), k.look) << k.name;

  // By name alone both fields named Total are the focus, and E is read.
  const co::FocusLinks by_name = co::focus_links(links, {"Total", std::nullopt});
  EXPECT_EQ(by_name.links, (std::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_EQ(layer::look(by_name, region("Total", other_total)), layer::Look::Focus);
  EXPECT_EQ(layer::look(by_name, region("E", {3, 0})), layer::Look::Linked);
}

TEST(CalcOrderLayer, StepsNumberTheCalculatedFieldsAndTheLastRegionUnderThePointerWins) {
  co::Listed listed;
  for (int i = 0; i < 12; ++i) {
    quarn_forms::calc_order::CalculatedField f;
    f.name = "f" + std::to_string(i);
    f.object = {static_cast<std::uint32_t>(20 + i), 0};
    listed.order.fields.push_back(f);
    listed.rows.push_back({});
  }
  listed.rows[11].status = co::RowStatus::TooEarly;
  const auto steps = co::steps(listed);
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(steps[11], (co::Step{11, {31, 0}, co::RowStatus::TooEarly}));  // its badge reads 12
  listed.rows.pop_back();  // a field without a row carries no number
  EXPECT_EQ(co::steps(listed).size(), 11u);

  const std::vector<layer::Region> regions{{"a", {1, 0}, box(0, 0, 100, 100)}, {"b", {2, 0}, box(50, 50, 150, 150)}};
  EXPECT_EQ(layer::hovered(regions, {75, 75}), 1u);
  EXPECT_EQ(layer::hovered(regions, {100, 100}), 1u);
  EXPECT_EQ(layer::hovered(regions, {0, 0}), 0u);
  EXPECT_EQ(layer::hovered(regions, {150.5f, 75}), std::nullopt);
}

TEST(Curves, FlatteningKeepsToTheCurveAndDashesAlternate) {
  // A quarter-ish bow: every point lies on the cubic within the tolerance
  // of the chords between them (midpoints checked against the curve).
  const Vec2 a{0, 0}, b{0, 100}, c{100, 100}, d{100, 0};
  const auto line = curves::flatten_cubic(a, b, c, d, 0.5f);
  ASSERT_GE(line.size(), 3u);
  near(line.front(), a, "first point");
  near(line.back(), d, "last point");
  const std::size_t n = line.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n), s = 1 - t;
    const Vec2 on{3 * s * s * t * b.x + 3 * s * t * t * c.x + t * t * t * d.x,
                  3 * s * s * t * b.y + 3 * s * t * t * c.y + t * t * t * d.y};
    const Vec2 mid{(line[i].x + line[i + 1].x) / 2, (line[i].y + line[i + 1].y) / 2};
    EXPECT_LE(std::hypot(on.x - mid.x, on.y - mid.y), 0.5f) << i;
  }
  EXPECT_EQ(curves::flatten_cubic(a, {NAN, 0}, c, d, 0.5f).size(), 2u);

  // 20 long with a corner at 3: dashes 0–5 (over the corner), 9–14, 18–20.
  const std::vector<Vec2> bent{{0, 0}, {3, 0}, {3, 17}};
  const auto pieces = curves::dashes(bent, 5, 4);
  ASSERT_EQ(pieces.size(), 3u);
  ASSERT_EQ(pieces[0].size(), 3u);
  near(pieces[0][1], {3, 0}, "corner");
  near(pieces[0][2], {3, 2}, "first dash end");
  ASSERT_EQ(pieces[1].size(), 2u);
  near(pieces[1][0], {3, 6}, "second dash start");
  near(pieces[1][1], {3, 11}, "second dash end");
  ASSERT_EQ(pieces[2].size(), 2u);
  near(pieces[2][0], {3, 15}, "last dash start");
  near(pieces[2][1], {3, 17}, "last dash end");
  EXPECT_EQ(curves::dashes(bent, 0, 4).size(), 1u);
}

}  // namespace QUARN_TEST_FILE
