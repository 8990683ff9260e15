#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/alt.hpp"

namespace quarn_a11y::alt {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

// The box of the one figure (MCID 0) the page content paints.
std::optional<Box> figure_box(const std::string& content) {
  PdfBuilder b;
  auto page = b.add_page(content);
  auto figure = b.add("<< /S /Figure /Pg " + ref(page) + " /K 0 >>");
  auto root = b.add("<< /Type /StructTreeRoot /K [" + ref(figure) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto list = figures(open(b));
  EXPECT_EQ(list.size(), 1u);
  return list.empty() ? std::nullopt : list[0].rect;
}

TEST(FigureBox, EveryCurveOperatorReachesItsEndPoint) {
  struct Case {
    const char* content;
    Box want;
  };
  const Case cases[] = {
      {"/Figure << /MCID 0 >> BDC 100 100 m 200 300 250 400 v f EMC", {100, 100, 250, 400}},
      {"/Figure << /MCID 0 >> BDC 100 100 m 50 60 20 30 y f EMC", {20, 30, 100, 100}},
      {"/Figure << /MCID 0 >> BDC 10 10 m 1 2 3 4 5 6 c S EMC", {5, 6, 10, 10}},
      {"/Figure << /MCID 0 >> BDC q 2 0 0 2 0 0 cm 10 10 m 0 0 40 40 v f Q EMC", {20, 20, 80, 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(figure_box(c.content), c.want) << c.content;
}

}  // namespace
}  // namespace quarn_a11y::alt
