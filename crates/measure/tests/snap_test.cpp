/*
 * Checks the two halves of snapping: the walk that turns painted page content into segments, end
 * points and middle points, and the search that picks one target near a query point. The walk's
 * tests build small PDFs in memory and run geometry on them. Most search tests fill a Geometry by
 * hand, so a fault in the walk cannot disturb them. Limits are tested in both halves, with exact
 * counts where the result is predictable.
 */
#include "quarn_measure/snap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "helpers.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_measure::Point;
using quarn_measure::snap::Geometry;
using quarn_measure::snap::SnapKind;
using quarn_measure::snap::SnapOptions;

namespace {

// A failed walk is recorded here and an empty Geometry returned, so the calling test runs on;
// callers must assert a size before they index into the lists.
Geometry geometry_of(std::string_view content, std::string extra = {}) {
  auto g = quarn_measure::snap::geometry(measure_test::one_page(content, std::move(extra)), 0);
  EXPECT_TRUE(g);
  return g ? std::move(*g) : Geometry{};
}

// Gives "ok" for a success, so accepted and refused inputs can be compared in the same way.
std::string error_of(const auto& result) {
  return result ? std::string("ok") : result.error().message();
}

}  // namespace

// Each straight edge adds two end points and one middle point, and shared corners are not merged:
// a rectangle gives 4 segments, 8 end points and 4 middles. Filling closes an open subpath, so the
// same two lines give 3 segments with f but 2 with S.
TEST(SnapGeometry, PaintedPathsGiveSegmentsAndTargets) {
  struct Case {
    const char* content;
    std::size_t segments, endpoints, midpoints;
  } cases[] = {
      {"10 10 100 50 re f", 4, 8, 4},
      {"0 0 m 10 0 l 10 10 l S", 2, 4, 2},
      {"0 0 m 10 0 l 10 10 l f", 3, 6, 3},
      {"0 0 m 10 0 l 10 10 l s", 3, 6, 3},
      {"0 0 m 10 0 l 10 10 l h S", 3, 6, 3},
      {"0 0 m 10 0 l 10 10 l n", 0, 0, 0},
      {"0 0 100 100 re W n", 0, 0, 0},
      {"0 0 m 10 0 l 10 10 l", 0, 0, 0},                             // never painted
      {"0 0 m 10 0 l 10 10 l 20 20 m 30 20 l 30 30 l f", 6, 12, 6},  // both subpaths close
      {"10 0 l S 0 0 m (x) 5 l S", 0, 0, 0},                         // no current point; a bad operand
      {"q 2 0 0 2 10 10 cm 0 0 m 5 0 l S Q 0 0 m 5 0 l S", 2, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Geometry g = geometry_of(c.content);
    EXPECT_EQ(g.segments.size(), c.segments);
    EXPECT_EQ(g.endpoints.size(), c.endpoints);
    EXPECT_EQ(g.midpoints.size(), c.midpoints);
    EXPECT_FALSE(g.truncated);
    EXPECT_EQ(g.unreadable, 0u);
  }
  // The targets are in page space, with the matrix in force applied: x 5 becomes 2 * 5 + 10 = 20,
  // and the middle is at 15.
  const Geometry scaled = geometry_of("q 2 0 0 2 10 10 cm 0 0 m 5 0 l S Q");
  ASSERT_EQ(scaled.segments.size(), 1u);
  EXPECT_EQ(scaled.segments[0].first, (Point{10, 10}));
  EXPECT_EQ(scaled.segments[0].second, (Point{20, 10}));
  EXPECT_EQ(scaled.midpoints[0], (Point{15, 10}));
}

TEST(SnapGeometry, CurvesAreFlattenedCloseToTheCircle) {
  // A circle of radius 100 about (200, 200) from four Bezier quarters.
  const double k = 55.228474983;
  const std::string content = "300 200 m 300 " + std::to_string(200 + k) + " " + std::to_string(200 + k) +
                              " 300 200 300 c " + std::to_string(200 - k) + " 300 100 " +
                              std::to_string(200 + k) + " 100 200 c 100 " + std::to_string(200 - k) + " " +
                              std::to_string(200 - k) + " 100 200 100 c " + std::to_string(200 + k) +
                              " 100 300 " + std::to_string(200 - k) + " 300 200 c S";
  const Geometry g = geometry_of(content);
  EXPECT_GT(g.segments.size(), 8u);
  // The middle of a chord lies inside the circle, the deeper the longer the chord. One spanning 10
  // degrees would sit about 0.38 inside and fail, so the pieces must be shorter than that.
  for (const auto& [a, b] : g.segments) {
    const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    EXPECT_NEAR(std::hypot(mid.x - 200, mid.y - 200), 100, 0.2);
  }
  // Targets belong to the curve, not to its flattened pieces: four curves give 8 end points and 4
  // middles however many segments they become.
  EXPECT_EQ(g.endpoints.size(), 8u);
  ASSERT_EQ(g.midpoints.size(), 4u);
  // The middle target must lie on the arc; the middle of the quarter's straight chord would be
  // only about 70.7 from the centre.
  EXPECT_NEAR(std::hypot(g.midpoints[0].x - 200, g.midpoints[0].y - 200), 100, 0.01);
}

TEST(SnapGeometry, PageWithoutContent) {
  quarn_testkit::PdfBuilder b;
  // The number is reserved first because the page's /Parent and the tree's /Kids refer to each
  // other.
  const auto pages = b.reserve();
  const auto page =
      b.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  const Document doc = measure_test::open(b);
  // A page without /Contents is an empty success, unlike a page index past the end, which is an
  // error.
  auto g = quarn_measure::snap::geometry(doc, 0);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->segments.empty());
  EXPECT_FALSE(g->truncated);
  EXPECT_EQ(g->unreadable, 0u);
  EXPECT_EQ(error_of(quarn_measure::snap::geometry(doc, 1)), "measurement page does not exist");
}

TEST(SnapGeometry, FormsAreWalkedOnceAndNestingIsBounded) {
  {
    quarn_testkit::PdfBuilder b;
    // Reserved before the stream is written, since the form's own resources must name it for /Me
    // to draw the form again.
    const auto form = b.reserve();
    b.set_stream(form,
                 "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 50 0] /Resources << "
                 "/XObject << /Me " +
                     std::to_string(form) + " 0 R >> >>",
                 "0 0 m 10 0 l S /Me Do");
    b.add_resources_entry("/XObject << /F " + std::to_string(form) + " 0 R >>");
    b.add_page("0 0 m 0 10 l /F Do S");
    auto g = quarn_measure::snap::geometry(measure_test::open(b), 0);
    ASSERT_TRUE(g);
    // The form's line lands at x 50..60; the page's own pending line stays
    // pending across the form and is painted after it.
    ASSERT_EQ(g->segments.size(), 2u);
    EXPECT_EQ(g->segments[0].first, (Point{50, 0}));
    EXPECT_EQ(g->segments[1].second, (Point{0, 10}));
    // Skipping a form that draws itself does not count as truncation; running into the depth limit
    // below does.
    EXPECT_FALSE(g->truncated);
  }
  {
    quarn_testkit::PdfBuilder b;
    std::vector<std::uint32_t> forms(40);
    for (auto& f : forms) f = b.reserve();
    // Each form draws one line and then calls the next through its own /N, so the number of
    // segments tells how deep the walk went.
    for (std::size_t i = 0; i < forms.size(); ++i) {
      std::string resources =
          i + 1 < forms.size() ? "/Resources << /XObject << /N " + std::to_string(forms[i + 1]) + " 0 R >> >>"
                               : "";
      b.set_stream(forms[i], "/Subtype /Form /BBox [0 0 9 9] " + resources, "0 0 m 1 0 l S /N Do");
    }
    b.add_resources_entry("/XObject << /N " + std::to_string(forms[0]) + " 0 R >>");
    b.add_page("/N Do");
    auto g = quarn_measure::snap::geometry(measure_test::open(b), 0);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->truncated);
    EXPECT_EQ(g->segments.size(), 31u);  // forms at depths 1 to 31
  }
}

TEST(SnapGeometry, AnUnreadableStreamSpendsTheAllowance) {
  // A content array: what was gathered before the broken stream stays, the
  // stream after it finds no allowance left.
  quarn_testkit::PdfBuilder c;
  const auto g1 = c.add_stream("", "0 0 m 10 0 l S");
  const auto b1 = c.add_stream("/Filter /NoSuchFilter", "0 0 m 5 5 l S");
  const auto l1 = c.add_stream("", "0 0 m 0 10 l S");
  const auto pages = c.reserve();
  const auto page =
      c.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] /Contents [" +
            std::to_string(g1) + " 0 R " + std::to_string(b1) + " 0 R " + std::to_string(l1) + " 0 R] >>");
  c.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  c.set_root(c.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  auto g = quarn_measure::snap::geometry(measure_test::open(c), 0);
  ASSERT_TRUE(g);
  // Only the broken stream counts as unreadable; the one after it, which was not walked, shows in
  // truncated alone.
  EXPECT_EQ(g->unreadable, 1u);
  EXPECT_TRUE(g->truncated);
  ASSERT_EQ(g->segments.size(), 1u);
  EXPECT_EQ(g->segments[0].second, (Point{10, 0}));
}

TEST(Snap, PrefersCloserCandidatesAndEarlierKindsOnTies) {
  Geometry g;
  // The two segments cross at (0, 0). The query (0, 1) lies on the upright one, at distance 0, yet
  // the crossing 1 away must win: a plain point on a path answers only when no other kind is in
  // reach.
  g.segments = {{{-5, 0}, {5, 0}}, {{0, -5}, {0, 5}}};
  const SnapOptions all;
  g.endpoints = {{2, 1}};  // 2 from the query; the crossing is 1 away
  auto s = g.snap({0, 1}, 3, all);
  // The result has two layers: the outer one fails for a refused query, the inner one is empty
  // when nothing is in reach.
  ASSERT_TRUE(s && *s);
  EXPECT_EQ((*s)->kind, SnapKind::Intersection);
  EXPECT_EQ((*s)->point, (Point{0, 0}));
  EXPECT_DOUBLE_EQ((*s)->distance, 1);

  g.endpoints = {{1, 1}};  // as close as the crossing
  s = g.snap({0, 1}, 3, all);
  EXPECT_EQ((*s)->kind, SnapKind::Endpoint);

  g.endpoints.clear();
  // Only 0.5 from the query against 1 for the crossing, so distance decides here and the order of
  // kinds plays no part.
  g.midpoints = {{0, 0.5}};
  EXPECT_EQ((*g.snap({0, 1}, 3, all))->kind, SnapKind::Midpoint);
  EXPECT_EQ(*g.snap({100, 100}, 3, all), std::nullopt);
}

TEST(Snap, NearestPointOnAPathOnlyWhenSwitchedOnAndNothingElseIsNear) {
  Geometry g;
  g.segments = {{{0, 0}, {100, 0}}};
  g.endpoints = {{0, 0}, {100, 0}};
  SnapOptions no_paths;
  no_paths.paths = false;
  EXPECT_EQ(*g.snap({50, 2}, 3, no_paths), std::nullopt);
  auto s = g.snap({50, 2}, 3, SnapOptions{});
  ASSERT_TRUE(*s);
  EXPECT_EQ((*s)->kind, SnapKind::Path);
  EXPECT_EQ((*s)->point, (Point{50, 0}));
  // The path is 2 away and the end point (0, 0) about 2.24, still within the tolerance of 3, so
  // the end point wins although it is farther.
  EXPECT_EQ((*g.snap({1, 2}, 3, SnapOptions{}))->kind, SnapKind::Endpoint);
}

TEST(Snap, ParallelAndCollinearSegmentsDoNotIntersect) {
  Geometry g;
  g.segments = {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}, {{0, 1}, {10, 1}}};
  // Only the third switch, for crossings, is on. All three segments pass 0.5 from the query, so an
  // empty answer cannot come from distance: the first two overlap on one line and the third runs
  // parallel.
  SnapOptions crossings{false, false, true, false};
  EXPECT_EQ(*g.snap({6, 0.5}, 2, crossings), std::nullopt);
}

TEST(Snap, RefusesBadQueries) {
  const Geometry g;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The upper bound is itself allowed, and the tolerance is checked even when the geometry is
  // empty.
  EXPECT_EQ(error_of(g.snap({0, 0}, 10000, {})), "ok");
  EXPECT_EQ(error_of(g.snap({0, 0}, 10000.5, {})), "snap tolerance must be between 0 and 10000 user units");
  EXPECT_EQ(error_of(g.snap({0, 0}, -1, {})), "snap tolerance must be between 0 and 10000 user units");
  EXPECT_EQ(error_of(g.snap({0, 0}, nan, {})), "snap tolerance must be between 0 and 10000 user units");
  EXPECT_EQ(error_of(g.snap({nan, 0}, 1, {})), quarn_measure::kGeometryMessage);
  // A finite coordinate can be refused too, when it is too large.
  EXPECT_EQ(error_of(g.snap({2e9, 0}, 1, {})), quarn_measure::kGeometryMessage);
}

TEST(Snap, IntersectionSnappingIsLimitedWhereManySegmentsMeet) {
  Geometry g;
  // The lines lie at y 0 to 2.55, all within 5 of the origin. Exactly 256 is still within the
  // limit; one more passes it.
  for (int i = 0; i < 256; ++i) g.segments.push_back({{-10, double(i) / 100}, {10, double(i) / 100}});
  EXPECT_FALSE(g.intersection_limited({0, 0}, 5));
  g.segments.push_back({{0, -10}, {0, 10}});
  EXPECT_TRUE(g.intersection_limited({0, 0}, 5));
  // The limit counts the segments near the query, not all of them: the nearest here ends at y 10,
  // 90 away.
  EXPECT_FALSE(g.intersection_limited({0, 100}, 5));
  // Only the first 256 nearby segments are paired: the crossing segment is
  // the 257th and is not seen.
  EXPECT_EQ(*g.snap({0, 0}, 5, SnapOptions{false, false, true, false}), std::nullopt);
}

// The distance from the origin point is kept and only the direction turns, to the nearest multiple
// of 45 degrees. (10, 3) points about 16.7 degrees up and becomes flat with x about 10.44; (10,
// 5), at about 26.6 degrees, goes to the diagonal, with both coordinates about 7.91.
TEST(Snap, ConstrainToEightDirections) {
  const Point flat = quarn_measure::snap::constrain({0, 0}, {10, 3});
  EXPECT_NEAR(flat.x, std::hypot(10, 3), 1e-12);
  EXPECT_NEAR(flat.y, 0, 1e-12);
  const Point diagonal = quarn_measure::snap::constrain({0, 0}, {10, 5});
  EXPECT_NEAR(diagonal.x, diagonal.y, 1e-12);
  EXPECT_NEAR(std::hypot(diagonal.x, diagonal.y), std::hypot(10, 5), 1e-12);
  const Point down = quarn_measure::snap::constrain({5, 5}, {6, -5});
  EXPECT_NEAR(down.x, 5, 1e-12);
  EXPECT_NEAR(down.y, 5 - std::hypot(1, 10), 1e-12);
}

TEST(SnapGeometry, SegmentAndStateBoundsTruncate) {
  std::string lines;
  for (int i = 1; i <= 20005; ++i) lines += std::to_string(i) + " 0 m " + std::to_string(i) + " 1 l S ";
  const Geometry many = geometry_of(lines);
  EXPECT_TRUE(many.truncated);
  // Three targets a line: the target bound is met first.
  EXPECT_EQ(many.segments.size(), 13333u);
  // Line i stands at x = i, so this shows that the first lines in content order are kept. 13333
  // lines give 39999 targets, and one more would bring 40002.
  EXPECT_EQ(many.segments.back().first, (Point{13333, 0}));
  EXPECT_EQ(many.endpoints.size() + many.midpoints.size(), 39999u);

  std::string crossings = "0 0 m 1 1 l S ";
  for (int i = 1; i <= 10005; ++i)
    crossings += std::to_string(i) + " 0 m " + std::to_string(i) + " 1 2 3 4 5 c S ";
  const Geometry curves = geometry_of(crossings);
  EXPECT_TRUE(curves.truncated);
  // A path may finish its last edge's three targets past the bound.
  EXPECT_LE(curves.endpoints.size() + curves.midpoints.size(), quarn_measure::snap::kMaxTargets + 2);

  // One path too long to finish is never painted, so it leaves nothing.
  std::string one = "0 0 m";
  for (int i = 1; i <= 20005; ++i) one += " " + std::to_string(i) + " " + std::to_string(i % 2) + " l";
  const Geometry unfinished = geometry_of(one + " S");
  EXPECT_TRUE(unfinished.truncated);
  EXPECT_TRUE(unfinished.segments.empty());

  std::string saves;
  for (int i = 0; i < 257; ++i) saves += "q ";
  const Geometry deep = geometry_of("0 0 m 5 0 l S " + saves + "0 0 m 0 5 l S");
  EXPECT_TRUE(deep.truncated);
  // The line painted before the saves stays; the one after them is not reached.
  EXPECT_EQ(deep.segments.size(), 1u);
}

TEST(SnapGeometry, AnUnbalancedRestoreKeepsTheCurrentMatrix) {
  // A Q with nothing saved restores nothing: the scaling stays in force, as
  // it does wherever page content is walked.
  const Geometry g = geometry_of("2 0 0 2 0 0 cm Q 0 0 m 5 0 l S");
  ASSERT_EQ(g.segments.size(), 1u);
  // 5 * 2 = 10; had the Q reset the matrix, the line would end at 5.
  EXPECT_EQ(g.segments[0].second, (Point{10, 0}));
}

}  // namespace QUARN_TEST_FILE
