/*
 * Checks how print settings turn page sizes into sheets, without producing a PDF. The layout tests
 * build Settings through with(), pass them to layout() with a list of page sizes, and compare
 * sheet sizes, cell matrices, clips and marks with numbers worked out by hand. Page indices start
 * at 0, lengths are in points and y grows upwards, so a larger matrix.f lies higher on the sheet.
 * The expected values rest on a default Letter paper with 18-point margins, which leaves 576 x 756
 * points to print on. Smaller tests cover the paper table and the selection of pages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "quarn_print/range.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_print/sheets.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_print;
using settings::Layout;
using settings::Orientation;
using settings::Settings;
using sheets::layout;
using Sizes = std::vector<std::pair<double, double>>;

constexpr std::pair<double, double> kLetter{612, 792};

// Paper and margins keep their defaults, so a test that needs another paper sets it on the result.
// The page list becomes 0 to pages - 1; passing 0 leaves it empty for tests that supply a list
// with repeated or out-of-range pages.
Settings with(Layout l, std::size_t pages, Orientation o = Orientation::Auto) {
  Settings s;
  s.layout = std::move(l);
  s.orientation = o;
  for (std::size_t i = 0; i < pages; ++i) s.pages.push_back(i);
  return s;
}

// Success becomes the text "ok" so that a case which should fail but is accepted shows up as an
// ordinary mismatch. Calling error() on a result that holds a value would be undefined behaviour.
std::string build_message(const std::expected<std::vector<sheets::Sheet>, PrintError>& r) {
  return r ? std::string("ok") : r.error().message();
}

// Each case is the requested count, then rows, columns and pages per sheet on a landscape sheet.
// The values for 5, 12 and 257 follow the square root rounded up as rows, then enough columns: 257
// gives 17 rows and 16 columns. 2 and 6 instead have more columns than rows. A count of 0 is
// raised to 1, and per_sheet stops at 256. A grid may have spare cells: 3 pages use a 2 x 2 grid.
TEST(Settings, MultipleGrids) {
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> cases{
      {2, 1, 2, 2}, {4, 2, 2, 4}, {6, 2, 3, 6}, {9, 3, 3, 9}, {16, 4, 4, 16}, {3, 2, 2, 3},
      {5, 3, 2, 5}, {12, 4, 3, 12}, {0, 1, 1, 1}, {1, 1, 1, 1}, {256, 16, 16, 256}, {257, 17, 16, 257}};
  for (const auto& [n, rows, columns, per] : cases) {
    const auto m = std::get<settings::Multiple>(Layout::multiple(n).value);
    EXPECT_EQ(m.landscape_rows, rows) << n;
    EXPECT_EQ(m.landscape_columns, columns) << n;
    EXPECT_EQ(m.per_sheet, per) << n;
    EXPECT_EQ(m.order, settings::PageOrder::Horizontal);
    EXPECT_TRUE(m.auto_rotate);
    EXPECT_FALSE(m.border);
  }
}

TEST(Settings, PaperTableAndMedia) {
  EXPECT_EQ(settings::PAPERS.size(), 21u);
  EXPECT_EQ(settings::cups_media(0), "Letter");
  EXPECT_EQ(settings::cups_media(19), "w288h432");
  // With 21 papers the last index is 20, so 21 is the first one past the end and must give no
  // name.
  EXPECT_EQ(settings::cups_media(21), std::nullopt);
  EXPECT_EQ(settings::media_option(4), (std::pair<std::string, std::string>{"media", "A4"}));
  EXPECT_EQ(settings::media_option(99), std::nullopt);
  // Papers are stored upright; landscape sheets come from swapping the two sides, so an entry
  // wider than tall would upset the orientation choice.
  for (const auto& p : settings::PAPERS) EXPECT_LE(p.width, p.height) << p.name;
}

TEST(Layout, OnePagePerSheet) {
  Sizes sizes{kLetter, {792, 612}};
  auto r = layout(sizes, with(Layout{settings::Size{settings::SizeMode::fit()}}, 2));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 2u);
  const auto& a = (*r)[0];
  EXPECT_EQ(std::pair(a.width, a.height), kLetter);
  // Width is the tighter limit: 576 / 612 is about 0.941, while 756 / 792 would allow 0.955. The
  // scaled page is then centred, which puts e at the 18-point margin and f at about 23.3.
  EXPECT_NEAR(a.cells[0].matrix.a, 576.0 / 612, 1e-9);
  EXPECT_NEAR(a.cells[0].matrix.e, (612 - 576) / 2.0, 1e-9);
  EXPECT_NEAR(a.cells[0].matrix.f, (792 - 792 * 576.0 / 612) / 2, 1e-9);
  // The wide page gets a landscape sheet of its own.
  EXPECT_EQ(std::pair((*r)[1].width, (*r)[1].height), (std::pair<double, double>{792, 612}));

  auto actual = layout(sizes, with(Layout{settings::Size{settings::SizeMode::actual()}}, 1));
  EXPECT_EQ(actual->front().cells[0].matrix.a, 1);
  // A 100 x 100 page already fits, so shrink must leave it at full size; fitting it would enlarge
  // it 5.76 times.
  auto shrink = layout(Sizes{{100, 100}}, with(Layout{settings::Size{settings::SizeMode::shrink()}}, 1));
  EXPECT_EQ(shrink->front().cells[0].matrix.a, 1);
  // Custom scales are percentages, so 50 becomes a matrix factor of 0.5.
  auto custom = layout(sizes, with(Layout{settings::Size{settings::SizeMode::custom(50)}}, 1));
  EXPECT_EQ(custom->front().cells[0].matrix.a, 0.5);
}

TEST(Layout, TwoUpOnLetter) {
  Sizes sizes(4, kLetter);
  auto r = layout(sizes, with(Layout::multiple(2), 4));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 2u);
  const auto& s = (*r)[0];
  EXPECT_EQ(s.width, 792);
  EXPECT_EQ(s.height, 612);
  ASSERT_EQ(s.cells.size(), 2u);
  // The landscape sheet has 756 points of printable width. Taking off one 6-point gap and halving
  // leaves cells 375 wide, and width limits the scale. The second cell starts at 18 + 375 + 6 =
  // 399. The scaled page is about 485.3 high, so half of the spare 90.7 points lifts it from 18 to
  // 63.35.
  EXPECT_NEAR(s.cells[0].matrix.a, 375.0 / 612, 1e-9);
  EXPECT_NEAR(s.cells[0].matrix.e, 18, 1e-9);
  EXPECT_NEAR(s.cells[0].matrix.f, 18 + (576 - 792 * 375.0 / 612) / 2, 1e-9);
  EXPECT_NEAR(s.cells[0].matrix.f, 63.35, 0.01);
  EXPECT_NEAR(s.cells[1].matrix.e, 399, 1e-9);
  EXPECT_EQ(s.cells[0].page, 0u);
  EXPECT_EQ(s.cells[1].page, 1u);
  EXPECT_EQ((*r)[1].cells[0].page, 2u);
  EXPECT_TRUE(s.borders.empty());
  EXPECT_TRUE(s.marks.empty());

  // Portrait: two rows of one column, page 1 on top.
  auto p = layout(sizes, with(Layout::multiple(2), 2, Orientation::Portrait));
  ASSERT_TRUE(p);
  const auto& ps = p->front();
  EXPECT_EQ(ps.width, 612);
  EXPECT_GT(ps.cells[0].matrix.f, ps.cells[1].matrix.f);
}

TEST(Layout, AutoRotateTurnsOnlyClearlyWidePages) {
  auto m = Layout::multiple(2);
  // Portrait cells 576 x 375 on a landscape sheet... use a portrait sheet:
  // cells wider than tall, so a tall page turns.
  auto r = layout(Sizes{kLetter, {600, 600.5}}, with(m, 2, Orientation::Portrait));
  ASSERT_TRUE(r);
  const auto& cells = r->front().cells;
  // With a at 0, b positive and c negative, the matrix is a quarter turn counter-clockwise. The
  // second page differs by only half a point between its sides, so it stays upright and b remains
  // 0.
  EXPECT_EQ(cells[0].matrix.a, 0);
  EXPECT_GT(cells[0].matrix.b, 0);
  EXPECT_LT(cells[0].matrix.c, 0);
  EXPECT_EQ(cells[1].matrix.b, 0) << "sides within a point are never turned";
}

TEST(Layout, CutAndStackOrderAndMarks) {
  auto l = Layout::multiple(4);
  std::get<settings::Multiple>(l.value).order = settings::PageOrder::CutAndStack;
  // Ten pages at four per sheet need three sheets. Slot k of sheet s holds page s + 3k, so cutting
  // the pile and stacking its parts gives reading order. Sheet 1 ends after three cells because
  // its fourth would be page 10, one past the last.
  auto r = layout(Sizes(10, kLetter), with(l, 10));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  std::vector<std::uint64_t> first, second;
  for (const auto& c : (*r)[0].cells) first.push_back(c.page);
  for (const auto& c : (*r)[1].cells) second.push_back(c.page);
  EXPECT_EQ(first, (std::vector<std::uint64_t>{0, 3, 6, 9}));
  EXPECT_EQ(second, (std::vector<std::uint64_t>{1, 4, 7}));
  EXPECT_EQ((*r)[0].marks.size(), 4u);
}

TEST(Layout, Booklet) {
  // Five pages are padded to eight, which makes two folded leaves with four sides. Counting from
  // 1, the sides pair 8 with 1, 2 with 7, 6 with 3 and 4 with 5; pages 6 to 8 are blanks and get
  // no cell. The sheets stay landscape although portrait is requested.
  auto r = layout(Sizes(5, kLetter), with(Layout{settings::Booklet{}}, 5, Orientation::Portrait));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 4u);
  const auto pages_of = [](const sheets::Sheet& s) {
    std::vector<std::pair<std::uint64_t, bool>> out;  // (page, right half)
    // The matrix e value is the left edge of an unturned page, so comparing it with the middle of
    // the sheet tells which half the page is on.
    for (const auto& c : s.cells) out.emplace_back(c.page, c.matrix.e >= s.width / 2);
    return out;
  };
  using P = std::vector<std::pair<std::uint64_t, bool>>;
  EXPECT_EQ(pages_of((*r)[0]), (P{{0, true}}));
  EXPECT_EQ(pages_of((*r)[1]), (P{{1, false}}));
  EXPECT_EQ(pages_of((*r)[2]), (P{{2, true}}));
  EXPECT_EQ(pages_of((*r)[3]), (P{{3, false}, {4, true}}));
  for (const auto& s : *r) EXPECT_EQ(std::pair(s.width, s.height), (std::pair<double, double>{792, 612}));

  auto one = layout(Sizes{kLetter}, with(Layout{settings::Booklet{}}, 1));
  ASSERT_EQ(one->size(), 2u);
  EXPECT_TRUE((*one)[1].cells.empty()) << "the blank back side keeps two-sided printing in step";
  auto fronts = layout(Sizes(5, kLetter), with(Layout{settings::Booklet{settings::BookletSubset::Front}}, 5));
  EXPECT_EQ(fronts->size(), 2u);
}

TEST(Layout, Poster) {
  // At 200% the page measures 1224 x 1584. Tiles are 576 x 756 and overlap by 18, so they advance
  // by 558 across and 738 down; three of them are needed each way, giving nine sheets in rows from
  // the top left.
  settings::Poster p{true, 200, 18};
  auto r = layout(Sizes{kLetter}, with(Layout{p}, 1));
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 9u);
  const auto& first = (*r)[0].cells[0];
  EXPECT_EQ(first.matrix.a, 2);
  EXPECT_EQ(first.matrix.e, 18);
  EXPECT_EQ(first.matrix.f, 792 - 18 - 792 * 2);
  EXPECT_EQ((*r)[1].cells[0].matrix.e, 18 - 558);
  // Sheet 3 begins the second row: the picture moves up by 738 points compared with sheet 0, from
  // f = -810 to f = -72.
  EXPECT_EQ((*r)[3].cells[0].matrix.f, 792 - 18 - (792 * 2 - 738));
  EXPECT_EQ((*r)[0].marks.size(), 8u);
  // Each clip is the tile's whole printable box in page space; tiles at the
  // right and bottom run past the page's edge.
  const std::pair<std::size_t, quarn_geom::Rect> clips[] = {
      {0, {0, 414, 288, 792}},
      {2, {558, 414, 846, 792}},
      {4, {279, 45, 567, 423}},
      {8, {558, -324, 846, 54}},
  };
  // Clips are the tile divided by the scale of 2, so they measure 288 x 378. Tile 4 starts 558 / 2
  // = 279 across, and its top is 792 - 738 / 2 = 423.
  for (const auto& [tile, clip] : clips) EXPECT_EQ((*r)[tile].cells[0].clip, clip) << tile;
}

TEST(Layout, Label) {
  Settings s = with(Layout{settings::Label{}}, 1);
  s.label_areas = {settings::LabelArea{{0, 0, 300, 100}, false}};
  auto r = layout(Sizes{kLetter}, s);
  ASSERT_TRUE(r);
  const auto& c = r->front().cells[0];
  // A wide area on a tall label sheet turns a quarter turn counter-clockwise.
  EXPECT_EQ(c.matrix.a, 0);
  EXPECT_GT(c.matrix.b, 0);
  EXPECT_EQ(c.clip, (quarn_geom::Rect{0, 0, 300, 100}));
  // The clip is in page space, so it is mapped through the matrix before its centre is compared
  // with the sheet's centre at 306, 396.
  const auto box = c.matrix.bbox(c.clip);
  EXPECT_NEAR((box.x0 + box.x1) / 2, 306, 1e-9);
  EXPECT_NEAR((box.y0 + box.y1) / 2, 396, 1e-9);
  s.label_areas[0]->clockwise = true;
  EXPECT_LT(layout(Sizes{kLetter}, s)->front().cells[0].matrix.b, 0);
  // A degenerate area prints the whole page.
  s.label_areas[0] = settings::LabelArea{{5, 5, 5.5, 300}, false};
  EXPECT_EQ(layout(Sizes{kLetter}, s)->front().cells[0].clip, (quarn_geom::Rect{0, 0, 612, 792}));
}

TEST(Layout, Refusals) {
  const auto poster = [](double scale, double overlap) {
    return Layout{settings::Poster{false, scale, overlap}};
  };
  Settings tiny = with(Layout::multiple(2), 1);
  tiny.paper = {50, 50};
  Settings missing = with(Layout::multiple(2), 0);
  // Both indices lie past the single page size supplied, so nothing remains to print even though
  // the list is not empty.
  missing.pages = {7, 8};
  auto grid = Layout::multiple(2);
  std::get<settings::Multiple>(grid.value).landscape_rows = 100;
  std::get<settings::Multiple>(grid.value).landscape_columns = 100;
  auto crowded = Layout::multiple(256);  // 16 x 16 with 6-point gaps on A6
  Settings a6 = with(crowded, 1);
  // The margins leave 64 points of width, while the 15 gaps between 16 columns already take 90, so
  // no cell could have a positive size.
  a6.paper = {100, 100};
  const std::vector<std::pair<std::pair<Sizes, Settings>, std::string>> cases{
      {{Sizes{kLetter}, tiny}, "invalid paper size"},
      {{Sizes{kLetter}, missing}, "there are no pages to print"},
      {{Sizes{kLetter}, with(Layout{settings::Size{settings::SizeMode::custom(0)}}, 1)},
       "the scale must be more than 0%"},
      {{Sizes{kLetter}, with(Layout{settings::Size{settings::SizeMode::custom(-5)}}, 1)},
       "the scale must be more than 0%"},
      {{Sizes{kLetter}, with(grid, 1)}, "invalid number of pages per sheet"},
      {{Sizes{kLetter}, a6}, "the page grid does not fit on the paper"},
      {{Sizes{{0, 792}}, with(Layout::multiple(2), 1)}, "invalid page size"},
      {{Sizes{kLetter}, with(poster(0, 0), 1)}, "invalid tile scale or overlap"},
      {{Sizes{kLetter}, with(poster(100, -1), 1)}, "invalid tile scale or overlap"},
      {{Sizes{kLetter}, with(poster(200, 300), 1)}, "the overlap is larger than the tile"},
      {{Sizes{kLetter}, with(poster(1e6, 0), 1)}, "the poster would need more than 1024 sheets"},
      {{Sizes{kLetter}, with(poster(1e300, 0), 1)}, "the poster would need more than 1024 sheets"},
  };
  // The scale of 1e300 calls for a tile count beyond any 64-bit integer, yet it must end in the
  // same refusal as 1e6.
  for (const auto& [input, expected] : cases) EXPECT_EQ(build_message(layout(input.first, input.second)), expected);

  // Many pages each just under the tile cap stop at the run's sheet cap.
  Settings many = with(poster(3000, 0), 0);
  // At 3000% the page is 18360 x 23760 points, which takes 32 x 32 = 1024 tiles, exactly the
  // number still allowed. Five thousand copies would make 5120000 sheets, over the limit for the
  // run.
  many.pages.assign(5000, 0);
  EXPECT_EQ(build_message(layout(Sizes{kLetter}, many)), "the print run would need more than 4194304 sheets");
}

TEST(Layout, MatchingPaper) {
  // The sides match in either order, and 595 x 842 shows that sizes rounded to whole points are
  // accepted. 600 x 800 is 12 points off Letter's width, too far to match.
  EXPECT_EQ(sheets::matching_paper(792, 612), 0u);
  EXPECT_EQ(sheets::matching_paper(595, 842), 4u);
  EXPECT_EQ(sheets::matching_paper(600, 800), std::nullopt);
  EXPECT_EQ(sheets::matching_paper(NAN, 800), std::nullopt);
}

TEST(Range, EvenOfListAndListed) {
  // The subset goes by page number, not by place in the list: of pages 2, 7, 8, 9 and 10, the even
  // ones are 2, 8 and 10, returned as indices 1, 7 and 9.
  auto even = range::select_pages(12, "2, 7-10", {}, range::Subset::Even, false);
  EXPECT_EQ(*even, (std::vector<std::uint64_t>{1, 7, 9}));
  auto odd = range::select_pages(12, "2, 7-10", {}, range::Subset::Odd, false);
  EXPECT_EQ(*odd, (std::vector<std::uint64_t>{6, 8}));
  const std::uint64_t listed[] = {4, 1, 2};
  // The last argument reverses the result; the listed order is otherwise kept, not sorted.
  EXPECT_EQ(*range::select_listed(5, listed, range::Subset::All, true), (std::vector<std::uint64_t>{2, 1, 4}));
  const std::uint64_t past[] = {1, 5};
  EXPECT_EQ(range::select_listed(5, past, range::Subset::All, false).error().message(),
            "page 6 is out of range (1\u20135)");
  // Indices 1 and 3 are pages 2 and 4, so the odd subset is empty and reported as an error.
  const std::uint64_t odd_only[] = {1, 3};
  EXPECT_EQ(range::select_listed(5, odd_only, range::Subset::Odd, false).error().kind(), PrintErrorKind::NoPages);
  // Ranges past the page budget are refused instead of filling memory.
  std::string text;
  // Each "1-" means all 100000 pages, so about 150 characters of text would ask for five million
  // entries.
  for (int i = 0; i < 50; ++i) text += "1-,";
  auto big = range::select_pages(100000, text, {}, range::Subset::All, false);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "\"1-\" is not a page number or label");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
