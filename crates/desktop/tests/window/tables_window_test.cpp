// The scanned-table screen in the real window: a generated scan of a ruled
// table becomes a workbook whose cells python3-openpyxl reads back; a zone
// dragged on the page keeps the export to the table inside it; a workbook
// already there is never replaced; Cancel writes nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "quarn_engine/ocr.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace tu = quarn_desktop::workflows::tables_ui;

namespace {

const char* kCells[5][3] = {
    {"Item", "Colour", "Count"}, {"Apple", "Green", "12"}, {"Pear", "Yellow", "7"},
    {"Plum", "Purple", "31"},    {"Cherry", "Red", "250"},
};

const char* kOther[5][3] = {
    {"Key", "Value", "Note"}, {"Alpha", "One", "first"}, {"Beta", "Two", "second"},
    {"Gamma", "Three", "third"}, {"Delta", "Four", "last"},
};

// A 3 x 5 ruled table whose top rule is at `top` (PDF units, y up).
std::string table_at(double top, const char* const (*cells)[3] = kCells) {
  std::string c = "0 0 0 rg\n";
  const double left = 72, cw = 150, rh = 32;
  auto rule = [&](double x, double y, double w, double h) { c += fmt::format("{} {} {} {} re f\n", x, y, w, h); };
  for (int r = 0; r <= 5; ++r) rule(left, top - r * rh, 3 * cw, 1.5);
  for (int k = 0; k <= 3; ++k) rule(left + k * cw, top - 5 * rh, 1.5, 5 * rh + 1.5);
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      c += fmt::format("BT /F1 16 Tf {} {} Td ({}) Tj ET\n", left + k * cw + 10, top - (r + 1) * rh + 10, cells[r][k]);
  return c;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> vector_pages(const std::string& content, int pages = 1) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < pages; ++i) b.add_page(content);
  return b.build();
}

// The table page rendered at 300 dpi in grey and placed as the only picture
// of each page: a scan without a text layer.
std::optional<std::vector<std::uint8_t>> scanned_table(const fs::path& dir, int pages = 1) {
  write(dir / "vector-src.pdf", vector_pages(table_at(700)));
  if (quarn_testkit::command_run("pdftoppm -r 300 -gray -singlefile '" + (dir / "vector-src.pdf").string() + "' '" +
                                 (dir / "scan-src").string() + "'")
          .status != 0)
    return std::nullopt;
  std::ifstream in(dir / "scan-src.pgm", std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::string gray(std::size_t{w} * h, '\0');
  in.read(gray.data(), static_cast<std::streamsize>(gray.size()));
  if (magic != "P5" || !in) return std::nullopt;
  in.close();
  fs::remove(dir / "vector-src.pdf");
  fs::remove(dir / "scan-src.pgm");
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream(
      fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray /BitsPerComponent 8", w, h),
      gray);
  b.add_resources_entry(fmt::format("/XObject << /Im0 {} 0 R >>", image));
  for (int i = 0; i < pages; ++i) b.add_page("q 612 0 0 792 0 0 cm /Im0 Do Q");
  return b.build();
}

// The system's Python, which has the Debian packages.
std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Every sheet of an XLSX file as rows of texts (null for empty cells).
nlohmann::json read_xlsx(const fs::path& path) {
  const auto script = path.parent_path() / "dump.py";
  std::ofstream(script) << "import sys, json, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1])\n"
                           "print(json.dumps({ws.title: [[None if c.value is None else str(c.value) for c in row]"
                           " for row in ws.iter_rows()] for ws in wb.worksheets}))\n";
  const auto run = quarn_testkit::command_run(python() + " '" + script.string() + "' '" + path.string() + "'");
  fs::remove(script);
  if (run.status != 0) return nullptr;
  return nlohmann::json::parse(run.out, nullptr, false);
}

// The workbooks in `dir`.
std::set<std::string> workbooks_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".xlsx" || e.path().extension() == ".ods") out.insert(e.path().filename().string());
  return out;
}

class TablesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    if (quarn_testkit::command_run(python() + " -c 'import openpyxl' 2>/dev/null").status != 0)
      GTEST_SKIP() << "python3-openpyxl is not installed";
    dir_ = ws::temp_dir("quarn-tables");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
    if (models_) ::unsetenv("QUARN_MODELS");
  }
  bool use_models() {
    ::setenv("QUARN_MODELS", QUARN_TEST_MODELS, 1);
    models_ = true;
    return quarn_engine::ocr::available();
  }
  // Opens `name` and the scanned-table screen on it, reading English.
  bool open(const std::string& name) {
    w_ = ws::open_app(dir_, {(dir_ / name).string()}, {}, std::array<int, 2>{1200, 900});
    if (!w_.window) return false;
    if (!w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); })) return false;
    if (!w_.app->execute("ocr.tables")) return false;
    draft().open_result = false;
    draft().language = "en";
    w_.app->tables_dictionary_dir = dir_ / "dictionary";
    return w_.frames_until([&] { return node("Recognize") != nullptr; });
  }
  tu::Draft& draft() { return w_.app->tables_draft; }
  const tk::AccessNode* node(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  }
  bool click(std::string_view label) {
    if (!w_.frames_until([&] { return node(label) != nullptr; })) return false;
    // The panel scrolls: wheel it until the control is inside the window.
    for (int i = 0; i < 30 && node(label)->bounds.max.y > 880; ++i) {
      w_.wheel({node(label)->bounds.center().x, 500}, -2);
      w_.frame();
    }
    w_.click(node(label)->bounds.center());
    w_.frame();
    return true;
  }
  // Starts the export with "Recognize" and waits for its outcome.
  bool export_now(int most = 6000) {
    if (!click("Recognize")) return false;
    if (!draft().job) {
      ADD_FAILURE() << "Recognize did not start; its bounds " << node("Recognize")->bounds.min.y << " to "
                    << node("Recognize")->bounds.max.y;
      return false;
    }
    return w_.frames_until([&] { return draft().result.has_value() && !draft().job; }, most);
  }
  const tu::TableExportReport* report() {
    return draft().result ? std::get_if<tu::TableExportReport>(&*draft().result) : nullptr;
  }
  std::string message() {
    const auto* m = draft().result ? std::get_if<std::string>(&*draft().result) : nullptr;
    return m ? *m : "";
  }
  // The screen point of page point (x, y from the top left) on page 0.
  tk::Vec2 on_page(float x, float y) {
    const auto& view = w_.app->view_state.views.at(0);
    const auto& shown = view.pages_on_screen.at(0);
    return {shown.rect.min.x + x / 612.0f * shown.rect.width(), shown.rect.min.y + y / 792.0f * shown.rect.height()};
  }

  fs::path dir_;
  ws::AppWindow w_;
  bool models_ = false;
};

TEST_F(TablesWindow, ScanBecomesWorkbookBesideTheDocumentAndNeverReplacesOne) {
  if (!use_models()) GTEST_SKIP() << "no OCR models";
  const auto scan = scanned_table(dir_);
  ASSERT_TRUE(scan) << "pdftoppm could not render the table";
  write(dir_ / "scan.pdf", *scan);
  ASSERT_TRUE(open("scan.pdf"));
  // A click on the page ticks it; the card says so.
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.at(0).pages_on_screen.empty(); }));
  w_.click(on_page(300, 400));
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{0}));
  EXPECT_NE(node("1 of 1 pages"), nullptr);

  ASSERT_TRUE(export_now());
  const auto* r = report();
  ASSERT_NE(r, nullptr) << message();
  ASSERT_EQ(r->files, (std::vector<fs::path>{dir_ / "scan-tables.xlsx", dir_ / "scan-tables.ods"}));
  ASSERT_EQ(r->page_reports.size(), 1u);
  EXPECT_EQ(r->page_reports[0].source, "ocr");
  const auto book = read_xlsx(r->files[0]);
  ASSERT_TRUE(book.is_object());
  const auto& rows = book["p1"];
  ASSERT_EQ(rows.size(), 5u) << book.dump();
  auto squeeze = [](std::string t) {
    std::erase(t, ' ');
    return t;
  };
  int exact = 0;
  for (int row = 0; row < 5; ++row)
    for (int k = 0; k < 3; ++k)
      exact += rows[row].size() > std::size_t(k) && rows[row][k].is_string() &&
               squeeze(rows[row][k].get<std::string>()) == kCells[row][k];
  EXPECT_GE(exact, 14) << book.dump();
  ASSERT_TRUE(w_.frames_until([&] { return node("Done: 1 table(s), 15 word(s)") != nullptr ||
                                           node(fmt::format("Done: 1 table(s), {} word(s)", r->words)) != nullptr; }));

  // The next export goes to -tables-2, next to the first, which stays.
  const auto first = quarn_testkit::read_file(dir_ / "scan-tables.xlsx");
  draft().ods = false;
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  EXPECT_EQ(report()->files, (std::vector<fs::path>{dir_ / "scan-tables-2.xlsx"}));
  EXPECT_EQ(quarn_testkit::read_file(dir_ / "scan-tables.xlsx"), first);

  // A workbook that appears at the chosen name while the export runs stops
  // it, and stays as it was.
  write(dir_ / "late.xlsx", {'k', 'e', 'e', 'p'});
  const auto* doc = w_.app->docs.session.get(w_.app->docs.tabs[0].doc);
  draft().start(w_.app->docs.tabs[0].doc, "scan.pdf", doc->current_bytes(), dir_ / "late", std::nullopt);
  ASSERT_TRUE(w_.frames_until([&] { return draft().result.has_value() && !draft().job; }, 6000));
  EXPECT_NE(message().find("already exists"), std::string::npos) << message();
  EXPECT_EQ(quarn_testkit::read_file(dir_ / "late.xlsx"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(dir_ / "late.ods"));
}

TEST_F(TablesWindow, DraggedZoneKeepsTheExportToItsTable) {
  // Two tables on one page with a text layer: no recognition is needed.
  write(dir_ / "two.pdf", vector_pages(table_at(740) + table_at(380, kOther)));
  ASSERT_TRUE(open("two.pdf"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.at(0).pages_on_screen.empty(); }));
  draft().xlsx = true;
  draft().ods = false;
  ASSERT_TRUE(click("All"));
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  const auto whole = read_xlsx(report()->files.at(0));
  ASSERT_TRUE(whole.is_object());
  EXPECT_EQ(whole["p1"][0], (nlohmann::json{"Item", "Colour", "Count"})) << whole.dump();

  // Region mode: a drag around the lower table (top rule 412 points from
  // the page's top) sets the zone and leaves the mode.
  ASSERT_TRUE(click("Select page region"));
  EXPECT_TRUE(draft().marking);
  w_.drag(on_page(60, 400), on_page(540, 590));
  w_.frame();
  ASSERT_TRUE(draft().zone.has_value());
  EXPECT_FALSE(draft().marking);
  EXPECT_EQ(draft().zone_page, std::optional<std::size_t>(0));
  EXPECT_NEAR((*draft().zone)[0], 60, 3);
  EXPECT_NEAR((*draft().zone)[3], 590, 3);
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  EXPECT_EQ(report()->tables(), 1u);
  const auto book = read_xlsx(report()->files.at(0));
  ASSERT_TRUE(book.is_object());
  // Only the lower table, the one inside the zone.
  ASSERT_EQ(book.size(), 1u) << book.dump();
  ASSERT_EQ(book["p1"].size(), 5u) << book.dump();
  EXPECT_EQ(book["p1"][0], (nlohmann::json{"Key", "Value", "Note"}));
  EXPECT_EQ(book["p1"][4], (nlohmann::json{"Delta", "Four", "last"}));

  // A drag under one point picks nothing and keeps the mode on.
  ASSERT_TRUE(click("Clear zone"));
  ASSERT_TRUE(click("Select page region"));
  w_.drag(on_page(100, 100), on_page(100.4f, 300));
  w_.frame();
  EXPECT_FALSE(draft().zone.has_value());
  EXPECT_TRUE(draft().marking);
}

TEST_F(TablesWindow, CancelWritesNothing) {
  if (!use_models()) GTEST_SKIP() << "no OCR models";
  const auto scan = scanned_table(dir_, 6);
  ASSERT_TRUE(scan) << "pdftoppm could not render the table";
  write(dir_ / "long.pdf", *scan);
  ASSERT_TRUE(open("long.pdf"));
  ASSERT_TRUE(click("All"));
  ASSERT_TRUE(click("Recognize"));
  ASSERT_TRUE(draft().job.has_value());
  ASSERT_TRUE(click("Cancel"));
  ASSERT_TRUE(w_.frames_until([&] { return draft().result.has_value() && !draft().job; }, 6000));
  EXPECT_EQ(message(), "The table export was cancelled; nothing was written.");
  EXPECT_EQ(workbooks_in(dir_), std::set<std::string>{});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
