// Field tables, page filters and Fill & Sign placement on rotated pages.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "quarn_engine/field_table.hpp"
#include "quarn_engine/fill_sign.hpp"
#include "quarn_engine/page_filter.hpp"
#include "helpers.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using quarn_forms::table::Cell;
using quarn_forms::table::TableError;
using quarn_geom::Point;
using quarn_geom::Rect;
using quarn_render::inspect::model::PageInfo;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A Letter page shown at a rotation: the displayed size swaps at 90 and 270.
PageInfo letter(std::uint16_t rotation) {
  // The media box stays 612 by 792 at every rotation, because a rotation changes how the page is
  // shown and not its user space. Tests pass cells in displayed coordinates and expect fields in
  // user space, so both sizes matter.
  PageInfo p;
  p.bbox = {0, 0, 612, 792};
  // Any angle other than 90 or 270 keeps the upright size, which covers 180 as well as angles that
  // are not a quarter turn.
  bool quarter = rotation == 90 || rotation == 270;
  p.size = {quarter ? 792.0f : 612.0f, quarter ? 612.0f : 792.0f};
  p.rotation = rotation;
  return p;
}

void expect_near(const Rect& got, const Rect& want, const std::string& what) {
  // Four separate expectations rather than one comparison, so a failure names the corner that is
  // off and still reports the others.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << what << " corner " << i;
}

// ---- Field tables ----

TEST(FieldTable, NamesAreCheckedInCellOrderBeforeAnyGeometry) {
  struct Case {
    std::vector<std::string> cells;
    std::vector<std::string> existing;
    // Empty means the names are acceptable, and the cells must then fail on their size instead.
    std::optional<std::string> error;
  };
  // A dotted name implies its parents, so "address" clashes with an existing "address.street" and
  // "a" with "a.b.c", while "b", "c" and "street" do not, being later parts of the path. Case
  // counts: "Name" and "name" may coexist. In the x, y.z, x row the period in the second cell is
  // reported before the duplicate in the third, which fixes the check as going cell by cell.
  const Case cases[] = {
      {{"Name", "name"}, {}, std::nullopt},
      {{"Total", "Total"}, {}, "two cells would both be named \"Total\""},
      {{"address"}, {"address.street"}, "a field named \"address\" already exists"},
      {{"a"}, {"a.b.c"}, "a field named \"a\" already exists"},
      {{"b", "c"}, {"a.b.c"}, std::nullopt},
      {{"address.street"}, {}, "field names can't contain a period: \"address.street\""},
      {{"x", "y.z", "x"}, {}, "field names can't contain a period: \"y.z\""},
      {{"street"}, {"address.street"}, std::nullopt},
      {{"Pay"}, {"pay"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<Cell> cells;
    // Every cell is far too small: a name error must still come first.
    for (const auto& name : c.cells) cells.push_back(Cell{name, Rect(10, 10, 10.5, 10.5)});
    auto placed = field_table::place_cells(cells, letter(0), c.existing);
    // Must hold before error() is read below, since a successful result has no error to give.
    ASSERT_FALSE(placed);
    if (c.error) {
      EXPECT_EQ(placed.error().message(), *c.error);
    } else {
      // The cells are 0.5 points both ways, so this also pins that height is reported ahead of
      // width.
      EXPECT_EQ(placed.error().message(), TableError::rows_too_short().message()) << c.cells.front();
    }
  }
}

TEST(FieldTable, CellsAreShownUprightOnRotatedPages) {
  struct Case {
    std::uint16_t rotation;
    std::vector<Cell> cells;
    std::vector<Rect> fields;
  };
  // Cells are measured from the displayed top left with y downward, fields from the page's bottom
  // left with y upward. Upright, y 100 to 120 becomes 792 - 120 = 672 to 792 - 100 = 692. At 270,
  // displayed y 0 to 30 becomes x 612 - 30 = 582 to 612, and displayed x 0 to 396 becomes y 792 -
  // 396 = 396 to 792.
  const Case cases[] = {
      // Upright: a row of two cells 100 points below the top.
      {0, {{"a", Rect(72, 100, 172, 120)}, {"b", Rect(172, 100, 272, 120)}},
       {Rect(72, 672, 172, 692), Rect(172, 672, 272, 692)}},
      // A quarter turn: a row across the top of the screen lies along the
      // page's left edge, from its bottom to its top.
      {90, {{"a", Rect(0, 0, 396, 30)}, {"b", Rect(396, 0, 792, 30)}},
       {Rect(0, 0, 30, 396), Rect(0, 396, 30, 792)}},
      // Upside down: the top of the screen is the page's bottom.
      {180, {{"a", Rect(0, 0, 306, 30)}}, {Rect(306, 0, 612, 30)}},
      {270, {{"a", Rect(0, 0, 396, 30)}}, {Rect(582, 396, 612, 792)}},
      // Corners given in any order; an unknown rotation counts as upright.
      {45, {{"a", Rect(172, 120, 72, 100)}}, {Rect(72, 672, 172, 692)}},
  };
  for (const auto& c : cases) {
    // The page is built upright and the odd angle written over it afterwards, so its displayed
    // size is plainly that of an upright page.
    auto page = letter(c.rotation == 45 ? 0 : c.rotation);
    page.rotation = c.rotation;
    auto placed = field_table::place_cells(c.cells, page, {});
    ASSERT_TRUE(placed) << c.rotation << ": " << placed.error().message();
    // Stops the test before the indexing below could run past the end of a shorter result.
    ASSERT_EQ(placed->size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ((*placed)[i].name, c.cells[i].name);
      expect_near((*placed)[i].rect, c.fields[i], "rotation " + std::to_string(c.rotation));
    }
  }
}

TEST(FieldTable, CellsUnderFourPointsOrNotNumbersAreRefused) {
  struct Case {
    std::uint16_t rotation;
    Rect cell;
    TableError error;
  };
  // Height and width are judged as displayed. At 90 the cell 3.9 high ends up 3.9 wide in user
  // space, yet the error must still speak of rows.
  const Case cases[] = {
      {0, Rect(0, 0, 100, 3.9), TableError::rows_too_short()},
      {0, Rect(0, 0, 3.9, 100), TableError::column_too_narrow()},
      // Rows run along the page's width when it is turned.
      {90, Rect(0, 0, 100, 3.9), TableError::rows_too_short()},
      {90, Rect(0, 0, 3.9, 100), TableError::column_too_narrow()},
      {270, Rect(0, 0, 3.9, 100), TableError::column_too_narrow()},
      {0, Rect(0, 0, kNaN, 100), TableError::not_numbers()},
      {90, Rect(kInf, 0, 10, 100), TableError::not_numbers()},
  };
  for (const auto& c : cases) {
    // The first cell is valid, so the refusal shows that one bad cell anywhere in the list fails
    // the whole table.
    auto placed = field_table::place_cells(std::vector<Cell>{{"ok", Rect(0, 0, 100, 100)}, {"x", c.cell}},
                                           letter(c.rotation), {});
    ASSERT_FALSE(placed) << c.rotation;
    EXPECT_EQ(placed.error().message(), c.error.message()) << c.rotation;
  }
  // Four points each way is enough, wherever on the page the cell lies.
  for (const Rect& cell : {Rect(0, 0, 4, 4), Rect(10, 300, 14, 400), Rect(0, 396, 200, 400)})
    EXPECT_TRUE(field_table::place_cells(std::vector<Cell>{{"x", cell}}, letter(0), {})) << cell.x0 << " " << cell.y0;
  // The rectangle arrives as typed, without single-precision noise.
  auto exact = field_table::place_cells(std::vector<Cell>{{"x", Rect(84, 120, 130.6, 140)}}, letter(0), {});
  ASSERT_TRUE(exact);
  // Compared exactly on purpose: 130.6 has no exact single-precision form, so a trip through float
  // would change its value and fail here.
  EXPECT_EQ((*exact)[0].rect.x1, 130.6);
  // The cell's lower edge, 792 - 140.
  EXPECT_EQ((*exact)[0].rect.y0, 652.0);
}

TEST(FieldTable, TheEditAddsOneTextFieldPerCell) {
  auto table = field_table::FieldTable::new_({72, 72, 272, 132}, "Table1");
  table.rows = 2;
  table.set_columns(2, "Table1");
  auto r = field_table::edit(table, 0, letter(0), {});
  ASSERT_TRUE(r) << r.error().message();
  // The pointer form of get gives null for another kind of edit, so a wrong kind fails the
  // assertion below instead of throwing.
  const auto* batch = std::get_if<edit::Batch>(&r->value);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->label, "Add text field table");
  std::vector<std::string> names;
  for (const auto& e : batch->edits) names.push_back(*std::get<edit::AddField>(e.value).name);
  // Names run row by row, left to right. The first column keeps the bare prefix, the second adds
  // _c2, and the row number comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Table1_1", "Table1_c2_1", "Table1_2", "Table1_c2_2"}));
  // The first row is the top one on the page as shown.
  const auto& first = std::get<edit::AddField>(batch->edits.front().value);
  // User space y grows upward, so the row shown on top has the larger y0.
  EXPECT_GT(first.rect.y0, std::get<edit::AddField>(batch->edits.back().value).rect.y0);
  // The clash is with the third generated name, and the whole edit is refused; no partial table or
  // renamed field comes back.
  auto taken = field_table::edit(table, 0, letter(0), std::vector<std::string>{"Table1_2"});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "a field named \"Table1_2\" already exists");
}

TEST(FieldTable, ErrorTexts) {
  // Wording is pinned as literals here because the size and number tests above compare against
  // TableError's own message() and would not notice a changed text.
  const std::pair<TableError, const char*> cases[] = {
      {TableError::rows(), "a table has 1 to 100 rows"},
      {TableError::columns(), "a table has 1 to 50 columns"},
      {TableError::first_row(), "the first row number can be at most 99999"},
      {TableError::not_numbers(),
       "the area, the spacing and the column widths must be numbers, the spacing 0 or more and each width more "
       "than 0"},
      {TableError::name_exists("n"), "a field named \"n\" already exists"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

// ---- Page filter ----

TEST(PageFilter, KeepsParityAndOrientationInTheGivenOrder) {
  using page_filter::Orientation;
  using page_filter::Parity;
  quarn_render::inspect::DocInfo info;
  // Displayed sizes: portrait, landscape, square, portrait, landscape.
  for (auto [w, h] : {std::pair{612.f, 792.f}, {792.f, 612.f}, {500.f, 500.f}, {612.f, 792.f}, {792.f, 612.f}}) {
    PageInfo p;
    // Orientation is decided from the displayed size, so no rotation needs to be set on these
    // pages.
    p.size = {w, h};
    info.pages.push_back(p);
  }
  struct Case {
    Parity parity;
    Orientation orientation;
    std::vector<std::size_t> given;
    std::vector<std::size_t> kept;
  };
  // Indices start at 0 but parity follows page numbers from 1: index 1 is page 2, hence even. With
  // five pages, 5 and 9 are out of range and dropped, while the repeated 4 is kept twice. The
  // square page at index 2 counts as portrait.
  const Case cases[] = {
      {Parity::Even, Orientation::Any, {0, 1, 2, 3}, {1, 3}},
      {Parity::Odd, Orientation::Any, {0, 1, 2, 3}, {0, 2}},
      {Parity::All, Orientation::Any, {4, 5, 0, 9, 4}, {4, 0, 4}},
      {Parity::All, Orientation::Portrait, {0, 1, 2, 3, 4}, {0, 2, 3}},
      {Parity::All, Orientation::Landscape, {0, 1, 2, 3, 4}, {1, 4}},
      {Parity::Odd, Orientation::Landscape, {4, 3, 2, 1, 0}, {4}},
      {Parity::Even, Orientation::Portrait, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_filter::filter_pages(info, c.given, c.parity, c.orientation), c.kept)
        << static_cast<int>(c.parity) << "/" << static_cast<int>(c.orientation);
  }
}

// ---- Fill & Sign ----

TEST(FillSign, TextBoxHangsFromThePointAsTheUserSeesThePage) {
  struct Case {
    int rotation;
    double width, height;
    std::optional<Rect> box;
  };
  // The box extends from the point along the reading direction by the width and down the screen by
  // the height. At 90, reading runs up user space y, 700 to 750, and down the screen is increasing
  // x, 100 to 112. Negative sizes extend the opposite way and still give ordered corners; a zero
  // size gives an empty box, not none.
  const Case cases[] = {
      {0, 50, 12, Rect(100, 688, 150, 700)},
      {90, 50, 12, Rect(100, 700, 112, 750)},
      {180, 50, 12, Rect(50, 700, 100, 712)},
      {270, 50, 12, Rect(88, 650, 100, 700)},
      {30, 50, 12, Rect(100, 688, 150, 700)},
      {0, -50, -12, Rect(50, 700, 100, 712)},
      {0, 0, 0, Rect(100, 700, 100, 700)},
      {0, kNaN, 12, std::nullopt},
      {90, 50, kInf, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_sign::text_box_at(c.rotation, Point{100, 700}, c.width, c.height), c.box) << c.rotation;
  }
  EXPECT_EQ(fill_sign::text_box_at(0, Point{kNaN, 700}, 50, 12), std::nullopt);
}

TEST(FillSign, TypedSignatureIsNoneWhenThereIsNothingToDraw) {
  // The last row has a finite height, so a check for NaN and infinity alone is not enough to pass.
  const std::tuple<const char*, Point, double> cases[] = {
      {"", Point{100, 100}, 20},
      {"Ann Lee", Point{100, 100}, 0},
      {"Ann Lee", Point{100, 100}, -5},
      {"Ann Lee", Point{100, 100}, kNaN},
      {"Ann Lee", Point{100, 100}, kInf},
      {"Ann Lee", Point{kNaN, 100}, 20},
      {"Ann Lee", Point{100, 100}, 1e308},
  };
  for (const auto& [text, point, height] : cases) {
    EXPECT_EQ(fill_sign::typed_signature_shape(point, text, height, 0), std::nullopt) << text << " " << height;
  }
}

TEST(FillSign, TypedSignatureStartsAtThePointAndTurnsWithThePage) {
  const Point at{100, 400};
  auto upright = fill_sign::typed_signature_shape(at, "Ann Lee", 20, 0);
  ASSERT_TRUE(upright);
  using Signature = quarn_annot::types::Shape::TypedSignature;
  // The outline's points as fractions of the signature's rectangle.
  auto fractions = [](const Signature& s) {
    // Dividing by the rectangle's own size removes position and scale, so outlines from different
    // rotations can be compared point by point. It needs a rectangle with nonzero width and
    // height.
    std::vector<std::vector<Point>> out;
    for (const auto& stroke : s.outline) {
      auto& f = out.emplace_back();
      for (const auto& p : stroke)
        f.push_back({(p.x - s.rect.x0) / (s.rect.x1 - s.rect.x0), (p.y - s.rect.y0) / (s.rect.y1 - s.rect.y0)});
    }
    return out;
  };
  const auto& ink0 = std::get<Signature>(upright->value);
  ASSERT_FALSE(ink0.outline.empty());
  // Twenty points tall, centred on the point, running right from it.
  EXPECT_DOUBLE_EQ(ink0.rect.x0, 100);
  EXPECT_DOUBLE_EQ(ink0.rect.y0, 390);
  EXPECT_DOUBLE_EQ(ink0.rect.y1, 410);
  // The width comes from the drawn text, so it is measured on the upright result and reused to
  // build the expected rectangles below.
  const double width = ink0.rect.x1 - ink0.rect.x0;
  EXPECT_GT(width, 20);
  const auto upright_fractions = fractions(ink0);
  for (const auto& stroke : upright_fractions) {
    for (const auto& p : stroke) {
      // The tiny slack allows for rounding in the division; beyond it, no outline point may leave
      // the rectangle.
      EXPECT_GE(p.x, -1e-12);
      EXPECT_LE(p.x, 1 + 1e-12);
      EXPECT_GE(p.y, -1e-12);
      EXPECT_LE(p.y, 1 + 1e-12);
    }
  }

  struct Turn {
    int rotation;
    Rect rect;
    // Maps a fraction of the upright rectangle to the matching fraction of the turned one.
    Point (*from_upright)(Point);
  };
  // The start of the text, halfway up the left edge at (0, 0.5), shows the pattern. At 90 it maps
  // to (0.5, 0), the middle of the bottom edge, which is (100, 400) in a rectangle spanning x 90
  // to 110 from y 400. So the signature pivots about the given point. An angle of 7 counts as
  // upright.
  const Turn turns[] = {
      {90, Rect(90, 400, 110, 400 + width), [](Point p) { return Point{1 - p.y, p.x}; }},
      {180, Rect(100 - width, 390, 100, 410), [](Point p) { return Point{1 - p.x, 1 - p.y}; }},
      {270, Rect(90, 400 - width, 110, 400), [](Point p) { return Point{p.y, 1 - p.x}; }},
      {7, ink0.rect, [](Point p) { return p; }},
  };
  for (const auto& t : turns) {
    auto shape = fill_sign::typed_signature_shape(at, "Ann Lee", 20, t.rotation);
    ASSERT_TRUE(shape) << t.rotation;
    const auto& ink = std::get<Signature>(shape->value);
    expect_near(ink.rect, t.rect, "rotation " + std::to_string(t.rotation));
    auto turned = fractions(ink);
    ASSERT_EQ(turned.size(), upright_fractions.size());
    for (std::size_t s = 0; s < turned.size(); ++s) {
      // Strokes must match in number and length before their points can be paired by index.
      ASSERT_EQ(turned[s].size(), upright_fractions[s].size());
      for (std::size_t i = 0; i < turned[s].size(); ++i) {
        auto want = t.from_upright(upright_fractions[s][i]);
        EXPECT_NEAR(turned[s][i].x, want.x, 1e-9);
        EXPECT_NEAR(turned[s][i].y, want.y, 1e-9);
      }
    }
  }
}

}  // namespace

namespace {

// A typed signature saved on an upright page and on one turned a quarter,
// rendered by an independent renderer: its script must ink its own box and
// nothing outside it.
TEST(FillSign, SavedTypedSignatureInksItsBox) {
  namespace render = quarn_testkit::render;
  if (!render::installed("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  render::TempDir dir("typed_signature");
  for (int rotation : {0, 90}) {
    SCOPED_TRACE("rotation " + std::to_string(rotation));
    quarn_testkit::PdfBuilder b;
    b.add_page("", 612, 792, rotation ? "/Rotate " + std::to_string(rotation) : "");
    session::Session s;
    auto id = s.open("a.pdf", std::nullopt, engine_test::shared(b.build())).value();
    auto shape = fill_sign::typed_signature_shape({100, 400}, "Ann Lee", 32, rotation);
    ASSERT_TRUE(shape);
    // Copied out before the shape is moved into the annotation below, after which it could no
    // longer be relied on.
    const Rect box = std::get<quarn_annot::types::Shape::TypedSignature>(shape->value).rect;
    quarn_annot::types::NewAnnotation a;
    a.shape = std::move(*shape);
    // Opaque black keeps the strokes well under the darkness threshold used when counting pixels.
    a.style.color = {0, 0, 0};
    a.style.opacity = 1;
    auto added = s.apply(id, edit::AddComment{a});
    ASSERT_TRUE(added) << added.error().message();
    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto pdf = dir / ("signed" + std::to_string(rotation) + ".pdf");
    render::write_file(pdf, **saved);
    auto image = render::render(render::Tool::Pdftoppm, pdf);
    ASSERT_TRUE(image);

    // At 72 dpi a pixel is a point; a quarter turn shows user space's y
    // running right and its x running down.
    std::size_t inside = 0, outside = 0;
    for (int py = 0; py < image->height; ++py) {
      for (int px = 0; px < image->width; ++px) {
        auto c = image->at(px, py);
        // Pixels averaging above 128 per channel count as paper, which leaves out the faint edges
        // of smoothed strokes.
        if (c[0] + c[1] + c[2] > 3 * 128) continue;
        // Half a pixel moves the sample to the pixel's centre. Image rows count downward, so the
        // upright page flips y: row 391 gives 792 - 391.5 = 400.5. On the turned page the axes
        // swap and need no flip.
        double x = rotation ? py + 0.5 : px + 0.5;
        double y = rotation ? px + 0.5 : 792 - (py + 0.5);
        // One point of margin tolerates strokes that spill into a neighbouring pixel when
        // rasterised.
        bool in = x >= box.x0 - 1 && x <= box.x1 + 1 && y >= box.y0 - 1 && y <= box.y1 + 1;
        ++(in ? inside : outside);
      }
    }
    // Guards the check below, which a blank image would pass as well.
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
