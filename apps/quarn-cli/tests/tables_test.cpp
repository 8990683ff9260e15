// quarn-cli ocr-tables as a user runs it: the page and zone syntax, the
// checks before anything is read, and whole exports of a generated ruled
// table, vector and scanned, read back with python3-openpyxl.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "quarn_cli/error.hpp"
#include "quarn_cli/tables.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "pdf_tools.hpp"
#include "run_util.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::run;
using Json = nlohmann::json;
using namespace quarn_cli::tables;

// The Tables tests start this program as a separate process; the TablesSyntax tests call the
// parsing functions directly.
const std::string kCli = quarn_testkit::paths::cli_exe();

// Hides the shared type of the same name, so that a plain "TempDir t" in this file needs no
// argument.
struct TempDir : cli_test::TempDir {
  TempDir() : cli_test::TempDir("tables") {}
};

// The cells that table_pdf draws and that the OCR test compares with. The expected sheets in
// ExportsVectorTablesAndFindsPages spell out the same texts, so a change here needs one there. The
// texts go into PDF strings unescaped, so they must not hold backslashes or unbalanced
// parentheses.
const char* kTexts[5][3] = {{"Region", "Manager", "Units"}, {"North", "Olsen", "140"}, {"South", "Garcia", "95"},
                            {"East", "Novak", "310"},       {"West", "Tanaka", "62"}};

// A 3 x 5 ruled table in DejaVu Sans when the system has it (Helvetica
// otherwise), drawn as a vector page.
std::vector<std::uint8_t> table_pdf() {
  std::string c = "0 0 0 rg\n";
  using std::to_string;
  // The rules are thin filled rectangles, not strokes. Six horizontal ones, 32 points apart from y
  // 700 down to y 540, bound the five rows.
  for (int r = 0; r <= 5; ++r) c += "72 " + to_string(700 - r * 32) + " 450 1.5 re f\n";
  // Four vertical rules at x 72, 222, 372 and 522 bound the three columns. Their height is 5 * 32
  // + 1.5, which takes them to the upper edge of the top rule.
  for (int k = 0; k <= 3; ++k) c += to_string(72 + k * 150) + " 540 1.5 161.5 re f\n";
  // Each text starts 10 points right of its column's rule and 10 points above its row's lower
  // rule. In row 0 that is y 700 - 32 + 10 = 678, between the rules at 700 and 668.
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      c += "BT /F1 16 Tf " + to_string(82 + k * 150) + " " + to_string(700 - (r + 1) * 32 + 10) + " Td (" +
           kTexts[r][k] + ") Tj ET\n";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "DejaVuSans");
  b.add_page(c);
  return b.build();
}

void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // a program is started on it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The first sheet's cells, row by row, "|" between them.
std::string first_sheet(const fs::path& xlsx) {
  return cli_test::run(python(), {"-c",
                                  "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                  "print('\\n'.join('|'.join('' if c.value is None else str(c.value) for c in row)"
                                  " for row in ws.iter_rows()))",
                                  xlsx.string()})
      .out;
}

// The argument is shell code, so callers quote their own paths. True means exit status 0; a shell
// that could not be started gives -1 and so counts as false.
bool have(const std::string& check) { return cli_test::run("/bin/sh", {"-c", check + " >/dev/null 2>&1"}).status == 0; }

}  // namespace

TEST(TablesSyntax, PageLists) {
  // Pages keep the order in which they were typed, and a repeat is dropped: the single 2 is
  // already there from "1-2". The open range "5-" has no end to list, so it goes to open_from and
  // adds nothing to pages.
  auto sel = parse_pages("3, 1-2 ,2,5-");
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->pages, (std::vector<std::size_t>{3, 1, 2}));
  EXPECT_EQ(sel->open_from, 5u);
  EXPECT_EQ(parse_pages("+4")->pages, (std::vector<std::size_t>{4}));
  EXPECT_EQ(parse_pages("7-7")->pages, (std::vector<std::size_t>{7}));
  // An open range alone is a valid selection even though pages stays empty.
  EXPECT_TRUE(parse_pages("5-")->pages.empty());
  // The repeated 5 adds nothing to the 10000 pages, so this passes, while "1-10001" below is
  // refused.
  EXPECT_TRUE(parse_pages("1-10000,5"));
  // A no-break space is white space like any other.
  EXPECT_EQ(parse_pages("\u00a02 ,\u00a03-4\u00a0")->pages, (std::vector<std::size_t>{2, 3, 4}));
  // Empty pieces are passed over, so ",," fails only at the end, for naming no page. With two open
  // ranges the message quotes the second.
  const std::pair<const char*, const char*> bad[] = {
      {"-4", "ocr-tables: bad page range `-4`"},
      {"-", "ocr-tables: bad page range `-`"},
      {"4--5", "ocr-tables: bad page range `4--5`"},
      {"x", "ocr-tables: bad page number `x`"},
      {"7-6", "ocr-tables: page range `7-6` ends before it starts"},
      {"0-3", "ocr-tables: pages are numbered from 1"},
      {"0", "ocr-tables: pages are numbered from 1"},
      {"1-10001", "ocr-tables: too many pages in --pages"},
      {",,", "ocr-tables: --pages names no page"},
      {"", "ocr-tables: --pages names no page"},
      {"2-,4-", "ocr-tables: only one open page range is allowed (`4-`)"},
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(parse_pages(text).error(), message) << text;
}

TEST(TablesSyntax, ZonesRootsTasksAndPagesFiles) {
  // The --table-zone between the two stamp zones must be left out of the result, and spaces around
  // the numbers are ignored.
  const std::vector<std::string> args = {"--stamp-zone", " 10 , 20 ,300, 400", "--table-zone", "1,2,3,4",
                                         "--stamp-zone", "0,0,5,5"};
  EXPECT_EQ(*collect_rects(args, "--stamp-zone"), (std::vector<Rect>{{10, 20, 300, 400}, {0, 0, 5, 5}}));
  // Too few numbers and corners in the wrong order share one message: in the second row x1 is 10,
  // left of x0 at 300. A trailing comma leaves an empty fifth piece, which is refused as not a
  // number. So is nan, although a float could hold it.
  const std::pair<std::string, std::string> bad[] = {
      {"10,20,300", "ocr-tables: --table-zone needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {"300,20,10,400", "ocr-tables: --table-zone needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {"10,20,x,400", "ocr-tables: --table-zone needs four numbers, not `10,20,x,400`"},
      {"10,20,300,400,", "ocr-tables: --table-zone needs four numbers, not `10,20,300,400,`"},
      {"nan,0,1,1", "ocr-tables: --table-zone needs four numbers, not `nan,0,1,1`"},
  };
  for (const auto& [value, message] : bad)
    EXPECT_EQ(collect_rects(std::vector<std::string>{"--table-zone", value}, "--table-zone").error(), message);
  EXPECT_EQ(collect_rects(std::vector<std::string>{"--stamp-zone"}, "--stamp-zone").error(),
            "ocr-tables: --stamp-zone needs x0,y0,x1,y1");

  TempDir t;
  const fs::path root = t.path();
  EXPECT_EQ(*resolve(root, "./in/./a.pdf"), root / "in" / "a.pdf");
  // The first ".." only undoes "in"; the second climbs above the root.
  EXPECT_EQ(resolve(root, "in/../../a.pdf").error(), "ocr-tables: `in/../../a.pdf` leaves --root");
  EXPECT_EQ(resolve(root, "/x.pdf").error(), "ocr-tables: `/x.pdf` is rooted; with --root give a path inside it");
  // The path "up/etc" holds no "..", yet the link takes it outside. Looking at the text alone
  // would let it through, so resolve has to follow links.
  fs::create_directory_symlink("/", root / "up");
  EXPECT_EQ(resolve(root, "up/etc").error(), "ocr-tables: `up/etc` leaves --root");

  // The two jobs cover both forms of `pages`, a string with ranges and a list of numbers.
  std::ofstream(root / "task.json") << R"([{"file": "a.pdf", "pages": "3-5,9", "out": "invoices"},
                                           {"file": "b.pdf", "pages": [3, 3, 0], "ignore_stamp": true,
                                            "stamp_zones": [["x", 1, 2, 3, 4]]}])";
  auto jobs = read_task(root / "task.json");
  ASSERT_TRUE(jobs) << jobs.error();
  ASSERT_EQ(jobs->size(), 2u);
  EXPECT_EQ((*jobs)[0].pages, (std::vector<std::size_t>{3, 4, 5, 9}));
  EXPECT_EQ((*jobs)[0].out, "invoices");
  // A list of numbers is taken as it stands, with its repeat and its 0. The string form would
  // refuse that 0, as "0" is refused by parse_pages above.
  EXPECT_EQ((*jobs)[1].pages, (std::vector<std::size_t>{3, 3, 0}));
  // A zone of five items begins with a text, which is dropped to leave the four numbers.
  EXPECT_EQ((*jobs)[1].stamp_zones, (std::vector<Rect>{{1, 2, 3, 4}}));
  // A null `pages` is an error and does not count as absent. `out` must not hold a path, so "../x"
  // is refused when the task is read and not when a file is written.
  const std::pair<const char*, const char*> tasks[] = {
      {R"({"file": "a.pdf"})", "ocr-tables: --task must hold a JSON array of jobs"},
      {"[]", "ocr-tables: --task holds no jobs"},
      {R"([{"pages": "1"}])", "ocr-tables: every task job needs `file`"},
      {R"([{"file": "a.pdf", "pages": null}])", "ocr-tables: `pages` must be a string or a list, not null"},
      {R"([{"file": "a.pdf", "pages": [1, -2]}])", "ocr-tables: `pages` must be numbers"},
      {R"([{"file": "a.pdf", "stamp_zones": [[1, 2, 3]]}])", "ocr-tables: every `stamp_zones` entry needs x0,y0,x1,y1"},
      {R"([{"file": "a.pdf", "out": "../x"}])", "ocr-tables: task `out` must be a plain file name, not \"../x\""},
  };
  for (const auto& [text, message] : tasks) {
    // Opening the stream empties the file, so each case replaces the one before it.
    std::ofstream(root / "bad.json") << text;
    EXPECT_EQ(read_task(root / "bad.json").error(), message) << text;
  }
  // A folder scan takes .pdf in any case, not ".pdf" alone or another
  // extension, and reads subfolders only when asked.
  fs::create_directories(root / "scan" / "sub");
  for (const char* name : {"A.PDF", "b.pdf", "c.pdfx", ".pdf", "sub/d.pdf"}) std::ofstream(root / "scan" / name) << "x";
  // Sorts the names because the order in which a folder is listed is not specified.
  auto names = [](const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<fs::path> flat, deep;
  ASSERT_TRUE(collect_pdfs(root / "scan", false, 0, flat));
  ASSERT_TRUE(collect_pdfs(root / "scan", true, 0, deep));
  EXPECT_EQ(names(flat), (std::vector<std::string>{"A.PDF", "b.pdf"}));
  EXPECT_EQ(names(deep), (std::vector<std::string>{"A.PDF", "b.pdf", "d.pdf"}));
  // A folder that can't be listed is named with the system's text and code.
  std::vector<fs::path> scanned;
  // The path is a regular file, so listing it fails with ENOTDIR. The expected text is built from
  // strerror and not spelled out, so it follows the system's wording.
  EXPECT_EQ(collect_pdfs(root / "task.json", false, 0, scanned).error(),
            (root / "task.json").string() + ": " + std::strerror(ENOTDIR) + " (os error " + std::to_string(ENOTDIR) + ")");
  // A file that can't be read is named once, before the system's reason.
  const std::string missing = (root / "missing.json").string();
  for (const auto& error : {read_task(missing).error(), apply_pages_file(missing, *jobs).error()})
    EXPECT_EQ(error, missing + ": " + quarn_cli::system_error_text(ENOENT));
  // On Linux a folder can be opened for reading, so it is turned down for what it is, with a
  // message of its own and no system reason.
  EXPECT_EQ(read_task(root).error(), root.string() + ": not a regular file");

  std::vector<Job> list(2);
  list[0].file = "in/x.pdf";
  list[1].file = "other/ax.pdf";
  // The lines try each form: a comment, a blank line, a space or a semicolon as separator, a third
  // field that is ignored, and a Windows line end. The last line names x.pdf again with the same
  // pages, which must not list them twice.
  std::ofstream(root / "pages.txt") << "# comment\n   \nx.pdf 1-3\nax.pdf;2;ignored\r\nx.pdf;1-3\n";
  ASSERT_TRUE(apply_pages_file(root / "pages.txt", list));
  EXPECT_EQ(list[0].pages, (std::vector<std::size_t>{1, 2, 3}));  // by component, not "ax.pdf"
  EXPECT_EQ(list[1].pages, (std::vector<std::size_t>{2}));
  // "auto" works as a value of --pages on the command line, as the tests below use it, but a pages
  // file takes page lists only.
  std::ofstream(root / "pages.txt") << "x.pdf;auto\n";
  EXPECT_EQ(apply_pages_file(root / "pages.txt", list).error(), "ocr-tables: bad page number `auto`");
  // A line that matches no job fails the call and is not skipped.
  std::ofstream(root / "pages.txt") << "y.pdf;1\n";
  EXPECT_EQ(apply_pages_file(root / "pages.txt", list).error(),
            "ocr-tables: --pages-file names `y.pdf`, which is not one of the inputs");
}

TEST(Tables, ChecksComeBeforeAnyFile) {
  TempDir t;
  const std::string out = (t.path() / "out").string();
  // No a.pdf is created for these cases, so a message about an option, not about a missing file,
  // shows that the options were checked first.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a.pdf"}, "ocr-tables: missing --out-dir"},
      {{"a.pdf", "--out-dir", out, "--format", "xls"}, "ocr-tables: --format must be xlsx, ods or both, not `xls`"},
      {{"a.pdf", "--out-dir", out, "--language", "EN"}, "ocr-tables: unknown language `EN` (en, ru or es)"},
      {{"a.pdf", "--out-dir", out, "--dpi", "nan"}, "ocr-tables: --dpi needs a number"},
      {{"a.pdf", "--out-dir", out, "--dpi", "many"}, "ocr-tables: --dpi needs a number"},
      // An infinite threshold is held to 90 like any other number; a text
      // that is no number is refused.
      {{"a.pdf", "--out-dir", out, "--highlight-below", "many"},
       "ocr-tables: --highlight-below must be a number 50..90, not `many`"},
      {{"a.pdf", "--out-dir", out, "--highlight-below", "nan"},
       "ocr-tables: --highlight-below must be a number 50..90, not `nan`"},
      {{"--out-dir", out}, "ocr-tables: no input files (give PDFs, folders, or --task)"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> all = {"ocr-tables"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run(kCli, all);
    EXPECT_EQ(r.status, 1) << message;
    // All of standard error is compared, so a refusal prints this one line and nothing more.
    EXPECT_EQ(r.err, "quarn-cli: " + message + "\n");
    // A refused command must not even create its output folder.
    EXPECT_FALSE(fs::exists(out)) << message;
  }
}

TEST(Tables, WithoutPagesNothingIsExported) {
  TempDir t;
  const fs::path dir = t.path();
  write(dir / "t.pdf", table_pdf());
  std::ofstream(dir / "junk.pdf") << "not a pdf";
  // No --pages is given. The run succeeds, and its report explains why the file has no workbooks.
  auto r = run(kCli, {"ocr-tables", (dir / "t.pdf").string(), "--out-dir", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json entry = Json::parse(r.out)["files"][0];
  EXPECT_EQ(entry["files"], Json::array());
  // In nlohmann/json a braced single value makes an array, so this expects [0] and not 0.
  EXPECT_EQ(entry["pages"], (Json{0}));
  ASSERT_EQ(entry["pages_report"].size(), 1u);
  EXPECT_EQ(entry["pages_report"][0]["skipped"], "no pages selected");
  EXPECT_EQ(entry["pages_report"][0]["source"], "");
  // The output folder is created even when nothing is written to it.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  // The file is still opened: bytes that are no PDF are its failure.
  r = run(kCli, {"ocr-tables", (dir / "junk.pdf").string(), "--out-dir", (dir / "out").string()});
  EXPECT_EQ(r.status, 1);
  // A failed file changes the exit status but does not suppress the report, so standard output
  // still parses.
  EXPECT_TRUE(Json::parse(r.out)["files"][0]["error"].is_string()) << r.out;
}

// A search that found no table while some pages could not be looked at is
// no proof that the file holds none: the entry is still the note, and each
// such page is named on standard error.
TEST(Tables, SearchNamesThePagesItCouldNotRead) {
  TempDir t;
  const fs::path dir = t.path();
  quarn_testkit::PdfBuilder b;
  // A widget whose field parents loop: the page cannot be drawn.
  const auto widget = b.reserve();
  // The two objects refer to each other, so both numbers are reserved before either body is
  // written.
  const auto field = b.reserve();
  // Each object names the other as its /Parent, so a walk up the parents never reaches a top.
  b.set(field, "<< /Kids [" + std::to_string(widget) + " 0 R] /Parent " + std::to_string(widget) + " 0 R >>");
  b.set(widget, "<< /Type /Annot /Subtype /Widget /Rect [0 0 100 100] /Parent " + std::to_string(field) + " 0 R >>");
  // Page 1 is an ordinary page without a table and page 2 carries the widget, so the warning has
  // to name page 2.
  b.add_page("0 0 m 10 10 l S", 300, 300);
  b.add_page("", 300, 300, "/Annots [" + std::to_string(widget) + " 0 R]");
  write(dir / "loop.pdf", b.build());
  auto r = run(kCli, {"ocr-tables", (dir / "loop.pdf").string(), "--pages", "auto", "--out-dir",
                      (dir / "out").string()});
  // A page that could not be searched is a warning and not a failure, so the exit status stays 0.
  ASSERT_EQ(r.status, 0) << r.err;
  const Json entry = Json::parse(r.out)["files"][0];
  EXPECT_EQ(entry["note"], "no page with a ruled table");
  EXPECT_EQ(entry["auto_pages"], Json::array());
  const std::string said = "warning: " + (dir / "loop.pdf").string() + ": page 2 could not be read for tables: page 2 could not be drawn: ";
  // Only the start of the line is compared; the cause that follows may change its wording.
  EXPECT_TRUE(r.err.starts_with(said)) << r.err;
  // One newline in all means one warning, so page 1 is not reported.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(Tables, ReportFileComesAfterTheReport) {
  TempDir t;
  const fs::path dir = t.path();
  // The program is given the bare name with --root; this is the full path that the report has to
  // show for it.
  const std::string missing = (dir / "none.pdf").string();
  // A resolution of 0, an infinite one or one too large for a float is a
  // number (the engine keeps it in range); the missing input is that file's
  // failure, and the report is printed before the report file is refused.
  for (const char* dpi : {"inf", "-Infinity", "1e39"}) {
    auto huge = run(kCli, {"ocr-tables", "none.pdf", "--root", dir.string(), "--out-dir", "out", "--dpi", dpi,
                           "--report", "../r.json"});
    // Nothing about --dpi may appear here. The only complaint is the report path, so the
    // resolution was accepted.
    EXPECT_EQ(huge.err, "quarn-cli: ocr-tables: `../r.json` leaves --root\n") << dpi;
    EXPECT_EQ(Json::parse(huge.out)["failed"], 1) << dpi;
  }
  // The same command with 0, this time also checking the exit status, the error text and the
  // output folder.
  auto r = run(kCli, {"ocr-tables", "none.pdf", "--root", dir.string(), "--out-dir", "out", "--dpi", "0",
                      "--report", "../r.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn-cli: ocr-tables: `../r.json` leaves --root\n");
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["failed"], 1);
  // The input named under --root is named as built, with the system's reason.
  EXPECT_EQ(report["files"][0]["error"], missing + ": " + quarn_cli::system_error_text(ENOENT)) << r.out;
  // "out" was resolved under --root like the input, and it was created although the only input
  // failed.
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  // A report file in a missing folder: printed, then the write fails.
  r = run(kCli, {"ocr-tables", missing, "--out-dir", (dir / "out").string(), "--report",
                 (dir / "gone" / "r.json").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Json::parse(r.out)["files"][0]["error"].is_string());
  // The folder "gone" is never created, so opening the report file fails with ENOENT: the program
  // does not make missing folders for it.
  EXPECT_EQ(r.err, "quarn-cli: " + (dir / "gone" / "r.json").string() + ": " + quarn_cli::system_error_text(ENOENT) +
                       "\n");
}

TEST(Tables, ExportsVectorTablesAndFindsPages) {
  // The workbook can be read back only with this module, so without it the test is skipped, not
  // failed.
  if (!have(python() + " -c 'import openpyxl'")) GTEST_SKIP() << "python3-openpyxl is not installed";
  TempDir t;
  const fs::path dir = t.path();
  write(dir / "t.pdf", table_pdf());
  write(dir / "scan.2024.pdf", table_pdf());
  quarn_testkit::PdfBuilder plain;
  plain.add_font("F1");
  plain.add_page("BT /F1 12 Tf 72 700 Td (Just words) Tj ET");
  write(dir / "plain.pdf", plain.build());

  auto r = run(kCli, {"ocr-tables", (dir / "t.pdf").string(), "--out-dir", (dir / "out").string(), "--format", "xlsx",
                      "--pages", "1", "--language", "en"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["ok"], true);
  // The cells were taken from the page's own text; the scanned copy in the next test expects "ocr"
  // in this field.
  EXPECT_EQ(report["files"][0]["pages_report"][0]["source"], "text");
  // The name is the input's stem with a number. With --pages 1 the number is 0, while the
  // automatic search below writes scan.2024-1.ods for page 1, so the number alone does not tell
  // the page.
  EXPECT_EQ(report["files"][0]["files"], (Json{(dir / "out" / "t-0.xlsx").string()}));
  EXPECT_EQ(first_sheet(dir / "out" / "t-0.xlsx"),
            "Region|Manager|Units\nNorth|Olsen|140\nSouth|Garcia|95\nEast|Novak|310\nWest|Tanaka|62\n");

  // Automatic pages: a table-free file is a note, not a failure; a dotted
  // name keeps its dots; a second run replaces its workbook and its report.
  r = run(kCli, {"ocr-tables", (dir / "plain.pdf").string(), (dir / "scan.2024.pdf").string(), "--out-dir",
                 (dir / "auto").string(), "--pages", "auto", "--format", "ods", "--report", (dir / "r.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json found = Json::parse(r.out);
  EXPECT_EQ(found["files"][0]["note"], "no page with a ruled table");
  // The outer braces make an array and the inner pairs an object, so this is a list with one
  // entry: page 1 with one table.
  EXPECT_EQ(found["files"][1]["auto_pages"], (Json{{{"page", 1}, {"tables", 1}}}));
  EXPECT_TRUE(fs::exists(dir / "auto" / "scan.2024-1.ods"));
  std::ifstream saved(dir / "r.json");
  // The saved report has the same bytes as standard output except for the final newline, which
  // only the printed one has.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}) + "\n", r.out);
  r = run(kCli, {"ocr-tables", (dir / "t.pdf").string(), "--out-dir", (dir / "out").string(), "--format", "xlsx",
                 "--pages", "1", "--language", "en", "--report", (dir / "r.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second run must reuse the name of the existing workbook and not choose another beside it.
  EXPECT_EQ(Json::parse(r.out)["files"][0]["files"], (Json{(dir / "out" / "t-0.xlsx").string()}));
  EXPECT_EQ(first_sheet(dir / "out" / "t-0.xlsx"),
            "Region|Manager|Units\nNorth|Olsen|140\nSouth|Garcia|95\nEast|Novak|310\nWest|Tanaka|62\n");
  // The earlier report in this file covered two inputs and this one covers one, so leftover bytes
  // from the longer text would show up in the comparison.
  std::ifstream replaced(dir / "r.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}) + "\n", r.out);
  // Bytes that are no PDF are that file's failure.
  std::ofstream(dir / "junk.pdf") << "not a pdf";
  r = run(kCli, {"ocr-tables", (dir / "junk.pdf").string(), "--out-dir", (dir / "out").string(), "--pages", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Json::parse(r.out)["files"][0]["error"].get<std::string>().starts_with("the file is not a readable PDF"));
}

TEST(Tables, ScannedTableIsReadByOcr) {
  if (!have(python() + " -c 'import openpyxl'") || !have("command -v img2pdf") || !have("command -v pdftoppm"))
    GTEST_SKIP() << "python3-openpyxl, img2pdf or pdftoppm is missing";
  if (!fs::exists(fs::path(kCli).parent_path() / "models")) GTEST_SKIP() << "no recognition models beside quarn-cli";
  TempDir t;
  const fs::path dir = t.path();
  write(dir / "v.pdf", table_pdf());
  // Draws the page as a grey 300 dpi image and wraps it in a PDF of 612 by 792 points. No text
  // layer survives, so the cells can come only from recognition. have serves to run the commands
  // and report their success; -singlefile makes the image name exactly page.png.
  ASSERT_TRUE(have("pdftoppm -r 300 -gray -png -singlefile '" + (dir / "v.pdf").string() + "' '" +
                   (dir / "page").string() + "' && img2pdf --pagesize 612ptx792pt '" + (dir / "page.png").string() +
                   "' -o '" + (dir / "t.pdf").string() + "'"));
  auto r = run(kCli, {"ocr-tables", (dir / "t.pdf").string(), "--out-dir", (dir / "out").string(), "--format", "xlsx",
                      "--pages", "1", "--language", "en"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["files"][0]["pages_report"][0]["source"], "ocr");
  const auto sheet = first_sheet(dir / "out" / "t-0.xlsx");
  // Same shape, and at least 90% of the cells exact (spaces inside a word
  // that the line engine split are not counted against it).
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  // Cuts at line ends, and print closes the last row with one, so no row is lost.
  for (auto nl = sheet.find('\n'); nl != std::string::npos; start = nl + 1, nl = sheet.find('\n', start)) {
    std::vector<std::string> cells;
    const std::string line = sheet.substr(start, nl - start);
    // The last cell has no bar after it, and the break below must leave the loop before the step
    // runs: bar + 1 would wrap from npos to 0 and start the line over. Two bars side by side give
    // an empty cell, so an unread cell does not shift the ones after it.
    for (std::size_t s = 0, bar;; s = bar + 1) {
      bar = line.find('|', s);
      std::string cell = line.substr(s, bar == std::string::npos ? std::string::npos : bar - s);
      std::erase(cell, ' ');
      cells.push_back(cell);
      if (bar == std::string::npos) break;
    }
    rows.push_back(std::move(cells));
  }
  // This has to stop the test, because the loop below reads rows 0 to 4 by index; the check on
  // each row's size does the same for its cells.
  ASSERT_EQ(rows.size(), 5u) << sheet;
  int exact = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << sheet;
    // The expected texts hold no spaces, so removing spaces from the cells that were read cannot
    // spoil a match.
    for (int k = 0; k < 3; ++k) exact += rows[i][k] == kTexts[i][k];
  }
  // There are 5 * 3 = 15 cells and 90% of them is 13.5, so 14 have to match: one misread cell is
  // allowed.
  EXPECT_GE(exact, 14) << sheet;
}

}  // namespace QUARN_TEST_FILE
