#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/detect.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_forms::detect::Rect;
using quarn_forms::detect::Shapes;
using quarn_forms::detect::page_shapes;

Shapes shapes_of(const std::string& content) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page(content);
  auto doc = quarn_testkit::open_document(pdf);
  return page_shapes(doc, 0);
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PageShapes, PathsBecomeBoxesAndLines) {
  struct Case {
    std::string content;
    std::vector<Rect> boxes, lines;
  };
  const Case cases[] = {
      {"0 0 100 20 re f", {{0, 0, 100, 20}}, {}},
      {"0 0 100 1 re f", {}, {{0, 0.5, 100, 0.5}}},
      {"0 0 1 1 re f", {{0, 0, 1, 1}}, {}},
      {"10 10 m 200 10.3 l S", {}, {{10, 10, 200, 10}}},
      {"10 10 m 200 11 l S", {}, {}},
      {"0 0 m 100 0 l 100 50 l 0 50 l h S", {{0, 0, 100, 50}}, {}},
      {"0 0 m 100 0 l 100 50 l 0 50 l S", {}, {{0, 0, 100, 0}, {0, 50, 100, 50}}},
      {"0 0 m 100 0 l 100 50 l 0 50 l f", {{0, 0, 100, 50}}, {}},
      // A point in the middle of an edge, and a path closed by returning to
      // its start.
      {"0 0 m 50 0 l 100 0 l 100 50 l 0 50 l h S", {{0, 0, 100, 50}}, {}},
      {"0 0 m 100 0 l 100 50 l 0 50 l 0 0 l S", {{0, 0, 100, 50}}, {}},
      // A curve makes the outline no box; its straight edges stay lines.
      {"0 0 m 100 0 l 100 50 l 50 60 0 60 0 50 c h S", {}, {{0, 0, 100, 0}}},
      {"0 0 100 50 re W n", {}, {}},
      // The matrix places the shapes; q/Q brings it back.
      {"q 2 0 0 2 10 10 cm 0 0 50 10 re f Q 0 0 50 10 re f", {{10, 10, 110, 30}, {0, 0, 50, 10}}, {}},
      // One painting of several subpaths, under a quarter turn.
      {"q 0 1 -1 0 0 0 cm 0 0 m 100 0 l 100 50 l 0 50 l h 0 60 100 20 re S Q", {{-80, 0, -60, 100}, {-50, 0, 0, 100}},
       {}},
  };
  for (const auto& c : cases) {
    const Shapes got = shapes_of(c.content);
    EXPECT_EQ(got.boxes, c.boxes) << c.content;
    EXPECT_EQ(got.lines, c.lines) << c.content;
  }
}

TEST(PageShapes, MissingOrUnusableContentsGiveNothing) {
  auto page = [&](const std::string& contents) {
    return quarn_testkit::from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + contents + " >>",
                                        "<< /Length 15 >>\nstream\n0 0 100 20 re f\nendstream",
                                        "<< /Length 4 /Filter /FlateDecode >>\nstream\njunk\nendstream"});
  };
  EXPECT_TRUE(page_shapes(page(""), 0).empty());
  EXPECT_TRUE(page_shapes(page("/Contents 4 0 R"), 1).empty());
  EXPECT_TRUE(page_shapes(page("/Contents << /A 1 >>"), 0).empty());
  EXPECT_TRUE(page_shapes(page("/Contents []"), 0).empty());
  EXPECT_EQ(page_shapes(page("/Contents 4 0 R"), 0).boxes, (std::vector<Rect>{{0, 0, 100, 20}}));
  // A stream that can't be decoded does not stop the next one.
  EXPECT_EQ(page_shapes(page("/Contents [5 0 R 4 0 R]"), 0).boxes, (std::vector<Rect>{{0, 0, 100, 20}}));
}

TEST(PageShapes, StreamsOfAnArrayReadAsOne) {
  auto doc = quarn_testkit::from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>",
                                          "<< /Length 19 >>\nstream\n0 0 m 100 0 l 100 50\nendstream",
                                          "<< /Length 14 >>\nstream\nl 0 50 l h S\nendstream"});
  EXPECT_EQ(page_shapes(doc, 0).boxes, (std::vector<Rect>{{0, 0, 100, 50}}));
}

// Past the saved levels a matrix change outlives its Q; what is painted
// while the matrix may be wrong is dropped, and shapes come back once a saved
// matrix is restored.
TEST(PageShapes, PaintingWhileTheMatrixIsLostIsDropped) {
  const std::string deep = repeat("q ", 280) + "1 0 0 1 500 500 cm " + repeat("q ", 20) + repeat("Q ", 20) + "Q ";
  EXPECT_TRUE(shapes_of(deep + "0 0 10 20 re f").empty());

  const std::string rest = repeat("Q ", 23);
  // Back at level 256: the matrix is the one in force at the 257th q.
  EXPECT_EQ(shapes_of(deep + rest + "0 0 10 20 re f").boxes, (std::vector<Rect>{{0, 0, 10, 20}}));
  EXPECT_EQ(shapes_of(deep + rest + "Q 0 0 10 20 re f").boxes, (std::vector<Rect>{{0, 0, 10, 20}}));
  const std::string moved = "1 0 0 1 5 5 cm " + repeat("q ", 257) + "1 0 0 1 500 500 cm Q ";
  EXPECT_EQ(shapes_of(moved + "0 0 10 20 re f").boxes, (std::vector<Rect>{{5, 5, 15, 25}}));
  EXPECT_EQ(shapes_of(moved + "Q 0 0 10 20 re f").boxes, (std::vector<Rect>{{5, 5, 15, 25}}));
  // Without a matrix change, deep nesting loses nothing.
  EXPECT_EQ(shapes_of(repeat("q ", 300) + "0 0 10 20 re f").boxes, (std::vector<Rect>{{0, 0, 10, 20}}));
}

TEST(DetectionPath, FinishKeepsOnlyPathsThatCanBecomeShapes) {
  using quarn_forms::detect::DetectionPath;
  struct Case {
    std::size_t points;
    bool segment, irregular, kept;
  };
  const Case cases[] = {
      {4, false, false, true}, {3, false, false, false}, {4, false, true, false}, {2, true, true, true},
  };
  for (const auto& c : cases) {
    DetectionPath path;
    path.points.assign(c.points, {0, 0});
    if (c.segment) path.segments.push_back({0, 0, 10, 0});
    path.irregular = c.irregular;
    path.closed = true;
    std::vector<DetectionPath> finished;
    DetectionPath::finish(path, finished);
    EXPECT_EQ(finished.size(), c.kept ? 1u : 0u) << c.points;
    EXPECT_TRUE(path.points.empty() && path.segments.empty() && !path.irregular && !path.closed);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
