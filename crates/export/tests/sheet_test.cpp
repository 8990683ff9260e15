/*
 * Builds small table sheets in memory, runs them through the XLSX and ODS writers and checks the
 * packages that come back. Python first says whether the archive and its XML can be read, then
 * exact markup is searched for in the unpacked parts. A shared three by three grid carries a
 * spanning header, a marked cell, numbers and a two-line text, so a change to it shifts the
 * expectations of three tests. The last test hands both formats to independent reader libraries
 * through a generated script.
 */
#include "quarn_export/sheet.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pages.hpp"
#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_export;
using quarn_export::testing::count;
using table::TableCell;
using table::TableSheet;

TEST(Sheet, NamesEscapingAndLines) {
  // Names are cut to 31 characters, the longest Excel accepts. Slash, colon and square brackets
  // each become an underscore, and a name of blanks alone falls back to "Table".
  EXPECT_EQ(sheet::sheet_name(std::string(40, 'x')), std::string(31, 'x'));
  EXPECT_EQ(sheet::sheet_name("Q1/Q2: [notes]"), "Q1_Q2_ _notes_");
  EXPECT_EQ(sheet::sheet_name("   "), "Table");
  // A tab turns into a space while a newline stays, because cells may hold several lines.
  EXPECT_EQ(sheet::esc("a\tb\"<&>'\n"), "a b&quot;&lt;&amp;&gt;'\n");
  // XML refuses U+FFFE and U+FFFF: a cell holding one would make the part
  // unreadable, so they are spaces like the controls.
  EXPECT_EQ(sheet::esc("a\uFFFEb\uFFFFc\x01x \xC3"), "a b c x \uFFFD");
  EXPECT_EQ(sheet::lines("a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sheet::lines("a\n"), (std::vector<std::string>{"a", ""}));
  // Empty text still gives one empty line, so a caller can rely on at least one element.
  EXPECT_EQ(sheet::lines(""), (std::vector<std::string>{""}));
}

TableSheet grid() {
  TableSheet s;
  s.name = "Sales";
  s.columns = 3;
  s.rows = 3;
  s.header_rows = 1;
  // Two widths for three columns: the third column has none, and the XLSX test checks that no col
  // element is written for it.
  s.column_widths = {10.5f, 420.f};
  // Cells give text, row, column, row and column span, then the mark. "Head" covers rows 0 and 1
  // of columns 0 and 1, which leaves row 1 with a single free position that no cell fills.
  s.cells = {TableCell{"Head", 0, 0, 2, 2, false}, TableCell{"Marked", 0, 2, 1, 1, true},
             TableCell{"42", 2, 0}, TableCell{" 3.50 ", 2, 1}, TableCell{"12 kg\nmore", 2, 2}};
  return s;
}

TEST(Sheet, XlsxCellsNumbersAndMerges) {
  TableSheet values;
  values.name = "values";
  values.columns = 8;
  values.rows = 1;
  // Three of these eight are expected to become numbers: "-1e3", "2,5" with its decimal comma, and
  // "3". Two commas make "1,234,567" ambiguous as a decimal, so it remains text.
  const char* texts[] = {"-1e3", "2,5", "NaN", "inf", "", "1234567890123456789012345", "1,234,567", "3"};
  for (std::uint32_t c = 0; c < 8; ++c) values.cells.push_back(TableCell{texts[c], 0, c});
  // The same sheet is passed twice to force a name clash in the workbook.
  const std::vector<TableSheet> sheets{grid(), values, values};
  const auto bytes = sheet::xlsx(sheets, "a--b-");
  EXPECT_TRUE(quarn_export::testing::python_reads(bytes, "sheets.xlsx"));
  const auto parts = quarn_export::testing::parts(bytes);
  const auto& one = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(one.find("<dimension ref=\"A1:C3\"/>"), std::string::npos);
  EXPECT_NE(one.find("<pane ySplit=\"1\" topLeftCell=\"A2\""), std::string::npos);
  EXPECT_NE(one.find("<col min=\"1\" max=\"1\" width=\"4.00\" customWidth=\"1\"/><col min=\"2\" max=\"2\" "
                     "width=\"60.00\""),
            std::string::npos);
  EXPECT_EQ(one.find("min=\"3\""), std::string::npos);
  // Row 2, column 0 is A3 in the sheet's own numbering. The text " 3.50 " is trimmed and rewritten
  // as 3.5, so the stored value is the number and not its spelling.
  EXPECT_NE(one.find("<c r=\"A3\" s=\"0\"><v>42</v></c><c r=\"B3\" s=\"0\"><v>3.5</v></c>"),
            std::string::npos);
  EXPECT_NE(one.find("<t xml:space=\"preserve\">12 kg\nmore</t>"), std::string::npos);
  EXPECT_NE(one.find("<c r=\"A1\" s=\"1\" t=\"inlineStr\">"), std::string::npos);
  EXPECT_NE(one.find("<c r=\"C1\" s=\"2\" t=\"inlineStr\">"), std::string::npos);  // marked wins over header
  EXPECT_NE(one.find("<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>"), std::string::npos);
  const auto& two = parts.at("xl/worksheets/sheet2.xml");
  EXPECT_NE(two.find("<v>-1000</v>"), std::string::npos);
  EXPECT_NE(two.find("<v>2.5</v>"), std::string::npos);
  EXPECT_EQ(count(two, "<v>"), 3u);  // NaN, inf, empty, 25 bytes and 1,234,567 stay text
  // Names are unique without regard to case; the comment never holds "--".
  const auto& wb = parts.at("xl/workbook.xml");
  EXPECT_NE(wb.find("<sheet name=\"values\" sheetId=\"2\""), std::string::npos);
  EXPECT_NE(wb.find("<sheet name=\"values (2)\" sheetId=\"3\""), std::string::npos);
  // XML forbids "--" inside a comment and a dash right before its end. "a--b-" therefore gets a
  // space after each dash, and the last of the two closing spaces belongs to the comment's own
  // end.
  EXPECT_NE(wb.find("<!-- a- -b-  -->"), std::string::npos);
}

TEST(Sheet, OdsCellsSpansAndStyles) {
  const std::vector<TableSheet> sheets{grid()};
  const auto bytes = sheet::ods(sheets, "src");
  EXPECT_TRUE(quarn_export::testing::python_reads(bytes, "sheets.ods"));
  const auto entries = quarn_export::testing::unzip(bytes);
  // Asserted rather than expected, because the next lines index into the entries.
  ASSERT_EQ(entries.size(), 4u);
  // The OpenDocument package rules want the mimetype entry first and uncompressed, so that the
  // type can be recognised from the leading bytes.
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].method, 0);
  const auto content = quarn_export::testing::parts(bytes).at("content.xml");
  EXPECT_NE(content.find("style:column-width=\"10.50pt\""), std::string::npos);
  EXPECT_NE(content.find("style:column-width=\"420.00pt\""), std::string::npos);
  // "Head" spans two columns, so its row needs one covered cell before "Marked", whose style
  // differs from that of the header beside it.
  EXPECT_NE(
      content.find("<table:table-row><table:table-cell table:number-columns-spanned=\"2\" "
                   "table:number-rows-spanned=\"2\" table:style-name=\"ce1\" office:value-type=\"string\">"
                   "<text:p>Head</text:p></table:table-cell><table:covered-table-cell/><table:table-cell "
                   "table:style-name=\"ce1-u\""),
      std::string::npos);
  // The second row has both of its first positions under "Head" and nothing at the third, which
  // still gets an empty cell to keep the columns aligned.
  EXPECT_NE(content.find(
                "<table:table-row><table:covered-table-cell/><table:covered-table-cell/><table:table-cell/>"
                "</table:table-row>"),
            std::string::npos);
  // Each line is a paragraph of its own here, whereas XLSX keeps the newline inside one text
  // element.
  EXPECT_NE(content.find("<text:p>12 kg</text:p><text:p>more</text:p>"), std::string::npos);
}

// Debian's spreadsheet readers (python3-openpyxl, python3-odf) take the
// workbooks: in XLSX numbers are numbers, "12 kg" stays text, the merge and
// the frozen header survive; ODS holds every cell as text, with its spans. Skipped, saying which, when a reader is missing.
TEST(Sheet, DebianReadersTakeTheWorkbooks) {
  // The system interpreter is preferred because Debian's packages install for it; another python3
  // found first on the path might not see them.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  TableSheet numbers;
  numbers.name = "n";
  numbers.columns = 4;
  numbers.rows = 1;
  const char* texts[] = {"42", "3.5", "-1000", "12 kg"};
  for (std::uint32_t c = 0; c < 4; ++c) numbers.cells.push_back(TableCell{texts[c], 0, c});
  const std::vector<TableSheet> sheets{grid(), numbers};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* module;
    // Python source that finds the workbook's path in p, which the generated script sets before
    // it.
    const char* check;
  } cases[] = {
      {"readers.xlsx", sheet::xlsx(sheets, "src"), "openpyxl",
       "wb = openpyxl.load_workbook(p)\n"
       "a, b = wb.worksheets\n"
       "assert [str(r) for r in a.merged_cells.ranges] == ['A1:B2'], a.merged_cells.ranges\n"
       "assert a.freeze_panes == 'A2', a.freeze_panes\n"
       "assert [c.value for c in b[1]] == [42, 3.5, -1000, '12 kg'], [c.value for c in b[1]]\n"
       "assert [c.data_type for c in b[1]] == ['n', 'n', 'n', 's']\n"},
      {"readers.ods", sheet::ods(sheets, "src"), "odf",
       "from odf import opendocument, table\n"
       "d = opendocument.load(p)\n"
       "t = d.getElementsByType(table.Table)\n"
       "assert len(t) == 2\n"
       "from odf import teletype\n"
       "cells = t[1].getElementsByType(table.TableCell)\n"
       "assert [teletype.extractText(c) for c in cells[:4]] == ['42', '3.5', '-1000', '12 kg']\n"
       "head = t[0].getElementsByType(table.TableCell)[0]\n"
       "assert head.getAttribute('numbercolumnsspanned') == '2', head.attributes\n"
       "assert len(t[0].getElementsByType(table.CoveredTableCell)) == 3\n"},
  };
  int read_back = 0;
  for (const auto& c : cases) {
    // A failed import gives a nonzero status, and that skips this format alone.
    if (std::system((python + " -c 'import " + c.module + "' >/dev/null 2>&1").c_str()) != 0) {
      std::printf("%s is missing: %s skipped\n", c.module, c.name);
      continue;
    }
    const std::string path = ::testing::TempDir() + "/" + c.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    // Closing flushes the file, so the reader started below sees all of it.
    std::fclose(f);
    const std::string script = ::testing::TempDir() + "/readers.py";
    f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "import sys, %s\np = sys.argv[1]\n%s", c.module, c.check);
    std::fclose(f);
    // A failed assert in the script ends Python with a nonzero status. This is an expectation, so
    // the other format is still tried.
    EXPECT_EQ(std::system((python + " " + script + " " + path).c_str()), 0) << c.name;
    ++read_back;
  }
  // The test counts as skipped just when neither reader ran; with one of them present, the printed
  // line is the sole trace of the other.
  if (read_back == 0) GTEST_SKIP() << "neither python3-openpyxl nor python3-odf is installed";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
