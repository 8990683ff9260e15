// The scanned-table tool on a born-digital ruled table: the workbooks, the
// report, and every refusal before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// gtest builds a new fixture and runs SetUp for each TEST_F, so each test works on a sheet.pdf it
// has opened itself.
class TablesTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    // Page 1: a 3 x 3 ruled table of words; page 2: text only.
    std::string c = "0 0 0 rg\n";
    // Four horizontal rules at y = 650, 610, 570 and 530, each 420 wide, which is three columns of
    // 140.
    for (int r = 0; r <= 3; ++r) c += fmt::format("72 {} 420 1.5 re f\n", 650 - r * 40);
    // Four vertical rules at x = 72, 212, 352 and 492. They rise from 530 by 121.5 to 651.5, the
    // upper edge of the top rule, so the grid closes at its corners.
    for (int k = 0; k <= 3; ++k) c += fmt::format("{} 530 1.5 121.5 re f\n", 72 + k * 140);
    const char* words[3][3] = {{"Name", "Town", "Age"}, {"Anna", "Oslo", "41"}, {"Boris", "Riga", "35"}};
    // Each word starts 10 right of its column's rule and 12 above the rule under its row: "Oslo"
    // (r = 1, k = 1) goes to x = 222, y = 582, inside the cell from 570 to 610.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        c += fmt::format("BT /F1 15 Tf {} {} Td ({}) Tj ET\n", 82 + k * 140, 650 - (r + 1) * 40 + 12, words[r][k]);
    quarn_testkit::PdfBuilder b;
    // The name must match the /F1 that both page contents select.
    b.add_font("F1");
    b.add_page(c);
    b.add_page("BT /F1 12 Tf 72 700 Td (No table) Tj ET");
    write("sheet.pdf", b.build());
    doc = open_doc("sheet.pdf");
  }
  // The handle passed as "doc" in each call; 0 until SetUp has opened the file.
  int doc = 0;
};

}  // namespace

TEST_F(TablesTool, ExportsTheTableAndReportsEveryPage) {
  const Json r = value("ocr_export_tables", {{"doc", doc}, {"pages", {1, 2}}, {"out", "out/report.final"}});
  ASSERT_TRUE(r.is_object());
  // The paths are compared as strings, so links in dir are resolved first. The ending .final gives
  // way to each workbook's own, and with no format given both are written.
  const auto xlsx = fs::canonical(dir) / "out" / "report.xlsx", ods = fs::canonical(dir) / "out" / "report.ods";
  EXPECT_EQ(r["files"], (Json{xlsx.string(), ods.string()}));
  EXPECT_EQ(r["sheets"], 1);
  EXPECT_EQ(r["tables"], 1);
  // The nine cell words only; the text of page 2 is not counted.
  EXPECT_EQ(r["words"], 9);
  ASSERT_EQ(r["pages"].size(), 2u);
  EXPECT_EQ(r["pages"][0], (Json{{"cols", 3}, {"page", 1}, {"rows", 3}, {"skipped", nullptr}, {"source", "text"},
                                 {"tables", 1}, {"words", 9}}));
  // A page without a table is reported with its reason and does not fail the call.
  EXPECT_EQ(r["pages"][1]["skipped"], "no ruled table found");
  EXPECT_EQ(r["pages"][1]["tables"], 0);
  EXPECT_TRUE(fs::exists(xlsx) && fs::exists(ods));
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The cell contents are checked only where Python can import openpyxl; elsewhere the test goes
  // on without this check.
  if (quarn_testkit::command_run(python + " -c 'import openpyxl' 2>/dev/null").status == 0) {
    // Cells are joined row by row, and an empty one would print as None, so a shifted or missing
    // cell changes the string.
    const auto cells = quarn_automation_test::run_command(
        python + " -c \"import openpyxl; ws = openpyxl.load_workbook('" + xlsx.string() +
        "').worksheets[0]; print('|'.join(str(c.value) for row in ws.iter_rows() for c in row))\"");
    EXPECT_EQ(cells, "Name|Town|Age|Anna|Oslo|41|Boris|Riga|35\n");
  }
  // The document is only read.
  EXPECT_EQ(a.session.get(quarn_engine::doc_state::DocId{static_cast<std::uint64_t>(doc)})->undo_steps(), 0u);

  // A second call finds the workbooks there and writes nothing.
  EXPECT_EQ(refused("ocr_export_tables", {{"doc", doc}, {"pages", {1}}, {"out", "out/report"}, {"format", "ods"}}),
            ods.string() + " already exists (move it away or choose another out name)");
  const Json only = value("ocr_export_tables", {{"doc", doc}, {"pages", {1}}, {"out", "x/report"}, {"format", "xlsx"}});
  EXPECT_EQ(only["files"].size(), 1u);
}

TEST_F(TablesTool, RefusesBadArgumentsBeforeWriting) {
  struct Case {
    Json args;
    std::string message;  // the end of the refusal
  };
  // Each case has one thing wrong. The zones cover x1 below x0, too few numbers, and x1 equal to
  // x0, as a zone of no width is refused too.
  const Case cases[] = {
      {{{"doc", doc}, {"out", "o"}}, "missing argument pages"},
      {{{"doc", doc}, {"pages", {3}}, {"out", "o"}}, "page 3"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"format", ""}}, "format must be xlsx, ods or both, not \"\""},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"format", 5}}, "format must be a string"},
      // Any white space is trimmed from the quoted value, not only ASCII's.
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"format", "\u2003 XLS\u3000"}},
       "format must be xlsx, ods or both, not \"xls\""},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"stamp_zones", {{10, 10, 5, 20}}}},
       "every stamp_zones entry needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"stamp_zones", {{1, 2, 3}}}},
       "every stamp_zones entry needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"stamp_zones", {{10, 10, 10, 20}}}},
       "every stamp_zones entry needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"highlight_below", "high"}}, "highlight_below must be a number"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "o"}, {"merge_similar", 1}}, "merge_similar must be true or false"},
      {{{"doc", doc}, {"pages", {1}}, {"out", "../escape"}}, ""},
  };
  for (const auto& c : cases) {
    const auto message = refused("ocr_export_tables", c.args);
    EXPECT_NE(message, "") << c.args.dump();
    // The expected text may stand anywhere in the refusal. An empty one matches any message, so
    // the "../escape" case rests on the check above.
    EXPECT_TRUE(message.ends_with(c.message) || message.find(c.message) != std::string::npos)
        << c.args.dump() << ": " << message;
  }
  // A good zone is taken.
  EXPECT_TRUE(
      value("ocr_export_tables", {{"doc", doc}, {"pages", {1}}, {"out", "z"}, {"stamp_zones", {{10, 10, 20, 30}}}})
          .is_object());
  // Refused cases inside dir use the name "o", so a stray o.xlsx would fail here, while sheet.pdf
  // and the z workbooks of the accepted call pass.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path().extension() == ".pdf" || e.path().filename().string().starts_with("z."))
        << e.path() << " was written by a refused call";
}

}  // namespace QUARN_TEST_FILE
