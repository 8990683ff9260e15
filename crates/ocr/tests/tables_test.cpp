// Ruled-table detection on images drawn here: rules as filled rectangles,
// and a table page with words in a real font rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "quarn_ocr/tables.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_ocr::tables;
using quarn_ocr::tables::detail::Direction;

namespace {

// An RGBA page that starts white and opaque. Drawing changes only the three colour bytes, so alpha
// stays 255 and what is drawn is always solid grey.
struct Canvas {
  std::uint32_t w, h;
  std::vector<std::uint8_t> rgba;
  Canvas(std::uint32_t width, std::uint32_t height) : w(width), h(height), rgba(std::size_t{width} * height * 4, 255) {}
  // The right and bottom edges are exclusive and clipped to the page, so a shape may run over the
  // border. fill(20, 10, 300, 13) paints columns 20 to 299 of rows 10 to 12.
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t v = 0) {
    for (std::uint32_t y = y0; y < y1 && y < h; ++y)
      for (std::uint32_t x = x0; x < x1 && x < w; ++x)
        for (int c = 0; c < 3; ++c) rgba[(std::size_t{y} * w + x) * 4 + c] = v;
  }
  // A grid of 2-pixel rules at the given boundaries.
  void grid(const std::vector<std::uint32_t>& xs, const std::vector<std::uint32_t>& ys) {
    // The extra 2 pixels carry each rule across the thickness of the last crossing one, which
    // closes the bottom right corner. The detected boundaries are compared with the left or top
    // edge of each rule, hence the tolerance in the callers.
    for (auto y : ys) fill(xs.front(), y, xs.back() + 2, y + 2);
    for (auto x : xs) fill(x, ys.front(), x + 2, ys.back() + 2);
  }
  std::vector<TableGrid> detect(TableDetectOptions options = {}) const {
    return detect_tables_in(rgba, w, h, options, {});
  }
};

// Every boundary within `tol` pixels of the one expected.
void expect_near(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want, std::uint32_t tol,
                 const char* what) {
  // The sizes must agree before the loop indexes both lists. A failure here leaves only this
  // helper; the calling test runs on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_LE(std::abs(static_cast<long>(got[i]) - static_cast<long>(want[i])), static_cast<long>(tol))
        << what << " " << i << ": " << got[i] << " vs " << want[i];
}

// A filled rectangle in PDF points, x and y being its lower left corner. std::to_string writes
// plain decimals without an exponent, the only form PDF numbers allow.
std::string fmt_rule(double x, double y, double w, double h) {
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " re f\n";
}

}  // namespace

TEST(TableSteps, RunsBoundariesAndStampZones) {
  // Neighbouring positions form one run and give its middle: 3, 4, 5 become 4, while 9 stands
  // alone.
  const std::uint32_t runs[] = {3, 4, 5, 9};
  EXPECT_EQ(detail::clusters(runs), (std::vector<std::uint32_t>{4, 9}));
  EXPECT_TRUE(detail::clusters({}).empty());
  std::vector<std::uint32_t> close{10, 15, 30};
  detail::merge_close_separators(close);
  // 10 and 15 meet at 12.5, cut to 12; 30 is too far away to join.
  EXPECT_EQ(close, (std::vector<std::uint32_t>{12, 30}));
  // A chain each step at most 7 apart collapses step by step.
  std::vector<std::uint32_t> chain{10, 15, 19, 22};
  // Each merged value is compared with the next one: 10 and 15 give 12, 12 and 19 give 15, 15 and
  // 22 give 18. A mean over all four would be 16.
  detail::merge_close_separators(chain);
  EXPECT_EQ(chain, (std::vector<std::uint32_t>{18}));

  // The comparison covers the order of the zones as well as their edges. On a side of 1000, each
  // number is also the share of the page in thousandths.
  EXPECT_EQ(default_stamp_zones(1000, 1000),
            (std::vector<PixelRect>{{720, 750, 1000, 1000},
                                    {0, 750, 60, 1000},
                                    {0, 0, 1000, 50},
                                    {0, 970, 1000, 1000},
                                    {0, 0, 25, 1000},
                                    {975, 0, 1000, 1000}}));
}

TEST(TableSteps, BlockLookup) {
  // Two columns and two rows, with no spans listed: the lookup then answers with single cells.
  TableGrid g{{10, 50, 90}, {5, 25, 45}, {}, 0};
  struct Case {
    std::uint32_t x, y;
    std::optional<CellSpan> want;
  };
  // A point on an inner boundary belongs to the cell before it, so x = 50 is column 0 and x = 51
  // is column 1. The outer boundaries count as inside; one pixel beyond them is no cell.
  const Case cases[] = {
      {50, 25, CellSpan{0, 0, 1, 1}}, {51, 26, CellSpan{1, 1, 1, 1}}, {90, 45, CellSpan{1, 1, 1, 1}},
      {10, 5, CellSpan{0, 0, 1, 1}},  {9, 5, std::nullopt},           {91, 30, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(g.block_at(c.x, c.y), c.want) << c.x << "," << c.y;
  // With spans listed, the joined cell that covers the point is returned: x = 70 lies in column 1,
  // yet the answer starts at column 0 and is two wide.
  g.spans = {{0, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  EXPECT_EQ(g.block_at(70, 10), (CellSpan{0, 0, 2, 1}));
  EXPECT_FALSE(TableGrid{}.block_at(0, 0));
}

TEST(TableSteps, ThickAndBrokenRulesAreOneLine) {
  Canvas c(400, 100);
  c.fill(20, 10, 300, 13);  // 3 pixels thick: rows 10, 11, 12
  // Gaps of two pixels, closed by the widening of the working mask.
  c.fill(20, 60, 100, 61);
  // The pieces are 80, 98 and 98 pixels long, so a single line is found only if both gaps are
  // bridged.
  c.fill(102, 60, 200, 61);
  c.fill(202, 60, 300, 61);
  const auto mask = detail::straighten(detail::ink_mask(c.rgba, c.w, c.h), 0);
  const auto lines = detail::line_candidates(mask, Direction::Horizontal, 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].pos, 11u);
  EXPECT_EQ(lines[1].pos, 60u);
  // The ink covers columns 20 to 299. One pixel of widening on either side makes that 19 to 300,
  // and the end is one past the last column.
  EXPECT_EQ(lines[1].start, 19u);
  EXPECT_EQ(lines[1].end, 301u);
}

TEST(TableDetect, FindsRowsColumnsAndJoinedCells) {
  Canvas c(800, 600);
  const std::vector<std::uint32_t> xs{100, 300, 500, 700}, ys{100, 160, 220, 280};
  c.grid(xs, ys);
  auto grids = c.detect();
  ASSERT_EQ(grids.size(), 1u);
  expect_near(grids[0].xs, xs, 2, "xs");
  expect_near(grids[0].ys, ys, 2, "ys");
  EXPECT_EQ(grids[0].skew, 0.0f);
  EXPECT_EQ(grids[0].spans.size(), 9u);
  for (const auto& s : grids[0].spans) EXPECT_EQ(s.cols * s.rows, 1u);

  // Rub out the rule between the first two cells of the middle row.
  c.fill(298, 163, 304, 219, 255);
  // The rubbed out area stops short of the horizontal rules at 160 and 220, so only the divider
  // goes and all row and column boundaries remain.
  grids = c.detect();
  ASSERT_EQ(grids.size(), 1u);
  ASSERT_EQ(grids[0].spans.size(), 8u);
  // Spans run row by row: three cells of the first row come before index 3. The joined pair makes
  // the total 3 + 2 + 3 = 8.
  EXPECT_EQ(grids[0].spans[3], (CellSpan{0, 1, 2, 1}));
  EXPECT_EQ(grids[0].block_at(320, 190), (CellSpan{0, 1, 2, 1}));
}

TEST(TableDetect, RefusesWhatIsNoTable) {
  struct Case {
    const char* what;
    void (*draw)(Canvas&);
  };
  // The first grid has three vertical rules but a single row between its two horizontal ones. The
  // small one covers about 60 x 40 pixels, some 0.5% of 800 x 600.
  const Case cases[] = {
      {"blank page", [](Canvas&) {}},
      {"two horizontal rules only", [](Canvas& c) { c.grid({100, 400, 700}, {100, 300}); }},
      {"smaller than 1% of the page", [](Canvas& c) { c.grid({10, 40, 70}, {10, 30, 50}); }},
      {"sheet frame", [](Canvas& c) {
         c.fill(0, 2, 800, 4);
         c.fill(0, 596, 800, 598);
         c.fill(2, 0, 4, 600);
         c.fill(796, 0, 798, 600);
       }},
  };
  for (const auto& k : cases) {
    Canvas c(800, 600);
    k.draw(c);
    EXPECT_TRUE(c.detect().empty()) << k.what;
  }
  // Nothing at all to read is no table either, not a fault.
  EXPECT_TRUE(detect_tables_in({}, 0, 0, {}, {}).empty());
  // The size promises 50 x 50 pixels but the buffer is empty: the answer must be no table, without
  // reading pixels that are not there.
  EXPECT_TRUE(detect_tables_in({}, 50, 50, {}, {}).empty());
}

TEST(TableDetect, ZonesAndStampsLimitTheSearch) {
  Canvas c(1000, 800);
  c.grid({50, 200, 350}, {50, 120, 190});      // top left
  c.grid({500, 700, 900}, {400, 500, 600, 700});  // bottom right, larger
  auto grids = c.detect();
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_GT(grids[0].xs.front(), 400u);  // largest first
  TableDetectOptions in_zone;
  // The zone holds the whole first table and ends before the second, which starts at (500, 400).
  in_zone.zone = PixelRect{0, 0, 450, 300};
  grids = c.detect(in_zone);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_LT(grids[0].xs.back(), 400u);
  // The stamp covers the larger table entirely, with 20 pixels to spare at its left and top, so
  // only the small one is left to find.
  const PixelRect stamp{480, 380, 1000, 800};
  grids = detect_tables_in(c.rgba, c.w, c.h, {}, std::span(&stamp, 1));
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_LT(grids[0].xs.back(), 400u);
}

TEST(TableDetect, StraightensASkewedTable) {
  // Rules 3 pixels thick drawn turned by 1 degree (thinner ones break into
  // runs too short to follow): the skew is measured and the grid is still
  // found with its three rows and two columns.
  Canvas c(1000, 800);
  const double t = 1.0 * M_PI / 180.0;
  // Turns a point about the page centre and stamps a 3 x 3 square there. With y growing downwards,
  // a positive angle makes the rules sink to the right, and the measured skew must have the same
  // sign.
  auto plot = [&](double x, double y) {
    const double cx = 500, cy = 400;
    const double rx = cx + std::cos(t) * (x - cx) - std::sin(t) * (y - cy);
    const double ry = cy + std::sin(t) * (x - cx) + std::cos(t) * (y - cy);
    c.fill(static_cast<std::uint32_t>(rx), static_cast<std::uint32_t>(ry), static_cast<std::uint32_t>(rx) + 3,
           static_cast<std::uint32_t>(ry) + 3);
  };
  for (double y : {200.0, 300.0, 400.0, 500.0})
    for (double x = 200; x <= 800; x += 0.5) plot(x, y);
  for (double x : {200.0, 500.0, 800.0})
    for (double y = 200; y <= 500; y += 0.5) plot(x, y);
  const auto grids = c.detect();
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_NEAR(grids[0].skew, 1.0f, 0.1f);
  EXPECT_EQ(grids[0].xs.size(), 3u);
  EXPECT_EQ(grids[0].ys.size(), 4u);
}

TEST(TableDetect, TablePageWithWordsInARealFont) {
  // A 3-column, 5-row ruled table with a word in every cell, as a PDF page
  // rendered at 150 dpi: the words must not add or hide any boundary.
  quarn_testkit::TempDir dir;
  std::string content = "0 0 0 rg\n";
  // PDF points with y growing upwards: row r lies below top - r * rh, and the table ends at 700 -
  // 5 * 30 = 550.
  const double left = 72, top = 700, cw = 150, rh = 30;
  for (int r = 0; r <= 5; ++r) content += fmt_rule(left, top - r * rh, 3 * cw, 1.2);
  // The added 1.2 is the thickness of the top rule, so the vertical rules reach its upper edge.
  for (int k = 0; k <= 3; ++k) content += fmt_rule(left + k * cw, top - 5 * rh, 1.2, 5 * rh + 1.2);
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      content += "BT /F1 14 Tf " + std::to_string(left + k * cw + 8) + " " + std::to_string(top - (r + 1) * rh + 9) +
                 " Td (Cell" + std::to_string(r) + std::to_string(k) + " text) Tj ET\n";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(content);
  const auto pdf = dir / "t.pdf";
  {
    const auto bytes = b.build();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // pdftoppm opens it.
    std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }
  // With -singlefile the output name gets no page number, which is why page.pgm can be opened
  // below.
  ASSERT_EQ(quarn_testkit::command_run("pdftoppm -r 150 -gray -singlefile '" + pdf.string() + "' '" +
                                       (dir / "page").string() + "'")
                .status,
            0);
  std::ifstream in(dir / "page.pgm", std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Exactly one whitespace byte separates the header from the pixels; left unread, it would shift
  // the picture by one pixel.
  in.get();
  std::vector<std::uint8_t> gray(std::size_t{w} * h);
  in.read(reinterpret_cast<char*>(gray.data()), static_cast<std::streamsize>(gray.size()));
  std::vector<std::uint8_t> rgba(gray.size() * 4, 255);
  for (std::size_t i = 0; i < gray.size(); ++i) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = gray[i];

  TableDetectOptions scanned;
  scanned.scanned = true;
  const auto grids = detect_tables_in(rgba, w, h, scanned, {});
  ASSERT_EQ(grids.size(), 1u);
  const double s = 150.0 / 72.0;
  std::vector<std::uint32_t> xs, ys;
  // Half the rule's thickness, 0.6 points, leads to its centre: (72 + 0.6) x 150 / 72 = 151.25, so
  // 151.
  for (int k = 0; k <= 3; ++k) xs.push_back(static_cast<std::uint32_t>((left + k * cw + 0.6) * s));
  // The page is 792 points high and image rows count from the top, so y is flipped: (792 - 700 -
  // 0.6) x 150 / 72 = 190.4, so 190.
  for (int r = 0; r <= 5; ++r) ys.push_back(static_cast<std::uint32_t>((792 - top + r * rh - 0.6) * s));
  expect_near(grids[0].xs, xs, 3, "xs");
  expect_near(grids[0].ys, ys, 3, "ys");
  // Five rows of three cells, none joined or split by the words inside.
  EXPECT_EQ(grids[0].spans.size(), 15u);
}

}  // namespace QUARN_TEST_FILE
