#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/alt.hpp"

namespace quarn_a11y::alt {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

// The box of the one figure (MCID 0) the page content paints. The page's
// resources name a PostScript XObject /Ps and a dictionary /Plain, neither
// an image nor a form.
std::optional<Box> figure_box(const std::string& content) {
  PdfBuilder b;
  auto postscript = b.add_stream("/Type /XObject /Subtype /PS", "");
  auto plain = b.add("<< /Type /XObject >>");
  b.add_resources_entry(" /XObject << /Ps " + ref(postscript) + " /Plain " + ref(plain) + " >>");
  auto page = b.add_page(content);
  auto figure = b.add("<< /S /Figure /Pg " + ref(page) + " /K 0 >>");
  auto root = b.add("<< /Type /StructTreeRoot /K [" + ref(figure) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto list = figures(open(b));
  EXPECT_EQ(list.size(), 1u);
  return list.empty() ? std::nullopt : list[0].rect;
}

// A "c" curve grows the box by its end point; "v" and "y" curves add no
// point. An object "Do" draws that is neither an image nor a form counts as
// the unit square under the current matrix; a name the resources lack
// counts as nothing.
TEST(FigureBox, PathPointsAndObjectsDrawn) {
  struct Case {
    const char* content;
    std::optional<Box> want;
  };
  const Case cases[] = {
      {"/Figure << /MCID 0 >> BDC 100 100 m 200 300 250 400 v f EMC", Box{100, 100, 100, 100}},
      {"/Figure << /MCID 0 >> BDC 100 100 m 50 60 20 30 y f EMC", Box{100, 100, 100, 100}},
      {"/Figure << /MCID 0 >> BDC 10 10 m 1 2 3 4 5 6 c S EMC", Box{5, 6, 10, 10}},
      {"/Figure << /MCID 0 >> BDC q 2 0 0 2 0 0 cm 10 10 m 0 0 40 40 v f Q EMC", Box{20, 20, 20, 20}},
      {"/Figure << /MCID 0 >> BDC 10 10 m 11 80 12 90 40 20 c 50 5 200 300 v 30 30 400 400 y S EMC",
       Box{10, 10, 40, 20}},
      // A v with too few numbers builds no curve, so the c after it still counts.
      {"/Figure << /MCID 0 >> BDC 10 10 m 1 v 0 0 0 0 7 8 c S EMC", Box{7, 8, 10, 10}},
      {"/Figure << /MCID 0 >> BDC q 20 0 0 10 100 200 cm /Ps Do Q EMC", Box{100, 200, 120, 210}},
      {"/Figure << /MCID 0 >> BDC q 5 0 0 5 1 2 cm /Plain Do Q EMC", Box{1, 2, 6, 7}},
      {"/Figure << /MCID 0 >> BDC /Missing Do EMC", std::nullopt},
      {"q 5 0 0 5 1 2 cm /Ps Do Q /Figure << /MCID 0 >> BDC EMC", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(figure_box(c.content), c.want) << c.content;
}

}  // namespace
}  // namespace quarn_a11y::alt
