/*
 * Checks how a grid of form fields gets its names and rectangles. Names come from a pattern for
 * each column, filled with the cell's numbers, and the base of the patterns is chosen to avoid the
 * names a form already has. Rectangles come from dividing an area by rows and column weights. A
 * table's members are set freely, and cells() then either returns all the cells, row by row, or
 * the error for the value that does not fit.
 */
#include "quarn_forms/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::table;

TEST(FieldTableNames, CellNamesFromPatterns) {
  // An N or n standing alone takes the row, and with two of them only the last does: "N-n" in row
  // 5 gives "N-5". The N in "Name" is part of a word, so it stays. A pattern without a place for
  // the row gets it at the end: "A{col}" in row 9, column 2 gives "A2" and then "A29". Unknown
  // braces stay as they are, and spaces around the pattern are dropped.
  struct Case {
    const char* pattern;
    std::uint64_t row, column, sequence;
    const char* name;
  } cases[] = {
      {"Table1_N", 3, 1, 3, "Table1_3"},     {"Table1_c2_N", 7, 2, 14, "Table1_c2_7"},
      {"Name", 4, 1, 4, "Name4"},            {"Item-n-A", 2, 1, 2, "Item-2-A"},
      {"N-n", 5, 1, 5, "N-5"},               {"{row}.{col}", 1, 3, 3, "1.3"},
      {"Cell[N][C]", 2, 4, 8, "Cell[2][4]"}, {"Cell{Seq}", 2, 3, 6, "Cell6"},
      {"A{col}", 9, 2, 18, "A29"},           {"{x}#", 1, 1, 1, "{x}1"},
      {"  Total_N  ", 12, 1, 12, "Total_12"}, {"", 8, 1, 8, "8"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_name(c.pattern, c.row, c.column, c.sequence), c.name) << c.pattern;
  // Every occurrence of the given placeholder is replaced; other braces stay, even one that is not
  // closed.
  EXPECT_EQ(say("a {max} and {max} {other} {open", "{max}", "9"), "a 9 and 9 {other} {open");
  EXPECT_EQ(TableError::rows().said([](std::string_view t) { return "rows: " + std::string(t); }),
            "rows: a table has 1 to 100 rows");
  // A quote inside the name is escaped, so the quoted name in the message stays unambiguous.
  EXPECT_EQ(TableError::duplicate_name("a\"b").message(), "two cells would both be named \"a\\\"b\"");
}

// The base of a new table skips every number a "Table<digits>" name holds;
// columns take "_N" first and "_c<i>_N" after.
TEST(FieldTableNames, FreeBaseAndColumnPatterns) {
  const auto base = [](std::initializer_list<const char*> names) {
    std::vector<quarn_forms::Field> fields;
    for (const char* n : names) {
      quarn_forms::Field f;
      f.name = n;
      fields.push_back(std::move(f));
    }
    return free_base(fields);
  };
  EXPECT_EQ(base({}), "Table1");
  // 1 and 3 are taken, so the lowest free number is 2, not the one after the highest.
  EXPECT_EQ(base({"Table1_1", "Table1_c2_1", "Table3_1"}), "Table2");
  // None of these holds a number: the case differs, the digits are missing, or something else
  // follows "Table".
  EXPECT_EQ(base({"table1", "Table", "Table_1", "Tablet"}), "Table1");
  // The search starts at 1, so a name with 0 does not matter.
  EXPECT_EQ(base({"Table0_1"}), "Table1");
  EXPECT_EQ(base({"Table2", "Table1", "Table3_c2_7"}), "Table4");
  EXPECT_EQ(base({"Table1", "Table99999999999999999999999"}), "Table2") << "a run past 64 bits names nothing";
  EXPECT_EQ(column_pattern("Table2", 0), "Table2_N");
  EXPECT_EQ(column_pattern("Table2", 1), "Table2_N");
  EXPECT_EQ(column_pattern("Table2", 2), "Table2_c2_N");
  EXPECT_EQ(column_pattern("Table2", 3), "Table2_c3_N");
  EXPECT_EQ(TableError::duplicate_name("A_1").message(), "two cells would both be named \"A_1\"");
  EXPECT_EQ(TableError::name_exists("x").message(), "a field named \"x\" already exists");
  EXPECT_EQ(TableError::duplicate_name("A_1").kind(), TableErrorKind::DuplicateName);
  EXPECT_EQ(TableError::name_exists("x").kind(), TableErrorKind::NameExists);
  EXPECT_EQ(TableError::name_with_period("a.b").message(), "field names can't contain a period: \"a.b\"");
  EXPECT_EQ(TableError::first_row().message(), "the first row number can be at most 99999");
  EXPECT_EQ(TableError::columns().message(), "a table has 1 to 50 columns");
}

TEST(FieldTableLayout, WeightsSpacingAndOrder) {
  // The corners are given in reverse and still yield cells that start at 0, 0.
  auto t = FieldTable::new_({200, 100, 0, 0}, "T");
  t.rows = 2;
  t.set_columns(2, "T");
  // With weights 1 and 3 the width of 200 splits into 50 and 150; the two rows share the height of
  // 100 evenly.
  t.columns[1].weight = 3;
  auto cells = t.cells();
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), 4u);
  using quarn_geom::Rect;
  EXPECT_EQ((*cells)[0], (Cell{"T_1", Rect{0, 0, 50, 50}}));
  EXPECT_EQ((*cells)[1], (Cell{"T_c2_1", Rect{50, 0, 200, 50}}));
  EXPECT_EQ((*cells)[2], (Cell{"T_2", Rect{0, 50, 50, 100}}));
  EXPECT_EQ((*cells)[3], (Cell{"T_c2_2", Rect{50, 50, 200, 100}}));
  // Gaps come off before the sizes are shared out: (200 - 10) / 4 = 47.5 for the first column, so
  // the second starts at 57.5. Rows are (100 - 10) / 2 = 45 high, so the second starts at 55.
  t.row_spacing = t.column_spacing = 10;
  cells = t.cells();
  ASSERT_TRUE(cells);
  EXPECT_EQ((*cells)[1].rect, (Rect{57.5, 0, 200, 45}));
  EXPECT_EQ((*cells)[2].rect, (Rect{0, 55, 47.5, 100}));
}

TEST(FieldTableLayout, ColumnsAndRefusals) {
  auto t = FieldTable::new_({0, 0, 400, 300}, "Row");
  // Added columns take over this weight, as the third column shows.
  t.columns[0].weight = 2;
  t.set_columns(3, "Row");
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.columns[2], (Column{"Row_c3_N", 2}));
  // The column count is brought into the range 1 to 50 instead of being refused: 0 becomes 1 and
  // 80 becomes 50.
  t.set_columns(0, "Row");
  EXPECT_EQ(t.columns.size(), 1u);
  t.set_columns(80, "Row");
  EXPECT_EQ(t.columns.size(), 50u);

  // Each change spoils a new table in one respect, so the error can only come from that. For
  // example, 8 rows in a height of 30 leave 3.75 each, and a weight of 0.001 beside 1 leaves about
  // 0.4 of the 400 wide.
  struct Case {
    void (*change)(FieldTable&);
    TableErrorKind kind;
  } cases[] = {
      {[](FieldTable& f) { f.rows = 101; }, TableErrorKind::Rows},
      {[](FieldTable& f) { f.first_number = 100000; }, TableErrorKind::FirstNumber},
      {[](FieldTable& f) { f.row_spacing = -1; }, TableErrorKind::Numbers},
      {[](FieldTable& f) { f.area[1] = std::numeric_limits<double>::quiet_NaN(); }, TableErrorKind::Numbers},
      {[](FieldTable& f) { f.columns[0].weight = 0; }, TableErrorKind::Numbers},
      {[](FieldTable& f) { f.area = {0, 0, 400, 30}; f.rows = 8; }, TableErrorKind::RowsTooShort},
      {[](FieldTable& f) { f.columns.push_back({"x", 0.001}); }, TableErrorKind::ColumnTooNarrow},
  };
  for (const auto& c : cases) {
    auto f = FieldTable::new_({0, 0, 400, 300}, "Row");
    c.change(f);
    auto r = f.cells();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind);
  }
  auto edge = FieldTable::new_({0, 0, 100, 100}, "E");
  edge.rows = 100;
  // The taller area makes each of the 100 rows 10 high, not 1, so the row limit is tested without
  // the check for short rows getting in the way.
  edge.area = {0, 0, 100, 1000};
  EXPECT_TRUE(edge.cells()) << "100 rows are accepted";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
