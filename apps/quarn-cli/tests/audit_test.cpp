// The audit command end to end: its output line, its messages and its exit
// status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "run_util.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::run;
using Json = nlohmann::json;

const std::string kCli = quarn_testkit::paths::cli_exe();
// The trailing space matters: more operators are appended straight after it, and without the space
// "ET" and the next token would run together.
const std::string kText = "BT /F1 24 Tf 72 700 Td (Secret words) Tj ET ";

// A scratch folder for one test, removed when the test's scope ends. Its name joins the process id
// and the running test's name, so it must be constructed inside a test body, where
// current_test_info() is not null.
struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() / ("quarn-audit-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  // Writes a one-page PDF of 612 by 792 points and returns its full path. `extra` holds further
  // entries for the page, such as /Rotate.
  std::string pdf(const std::string& name, const std::string& content, const std::string& extra = {}) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page(content, 612, 792, extra);
    auto bytes = b.build();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command opens the file.
    std::ofstream(path / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (path / name).string();
  }
};

TEST(AuditCommand, CleanFilePrintsAnEmptyReportAndSucceeds) {
  Folder dir;
  dir.pdf("clean.pdf", kText);
  // A relative file argument is echoed as given.
  auto r = run("/bin/sh",
               {"-c", "cd '" + dir.path.string() + "' && exec '" + kCli + "' audit clean.pdf --password x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"count\":0,\"file\":\"clean.pdf\",\"findings\":[]}\n");
  EXPECT_EQ(r.err, "");
}

TEST(AuditCommand, FindingsArePrintedAndFailTheCommand) {
  Folder dir;
  // The box spans x 60.12 to 360.12 and y 680 to 730, over text whose baseline starts at (72,
  // 700). Under /Rotate 90 a page point (x, y) shows at (y, x) from the top left, hence the
  // expected rect 680, 60.12, 730, 360.12.
  const std::string file = dir.pdf("boxed.pdf", kText + "0 g 60.12 680 300 50 re f", "/Rotate 90");
  auto r = run(kCli, {"audit", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn-cli: audit: 1 faux redaction(s) found\n");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
  const Json out = Json::parse(r.out);
  EXPECT_EQ(out["count"], 1);
  EXPECT_EQ(out["file"], file);
  ASSERT_EQ(out["findings"].size(), 1u);
  const Json& f = out["findings"][0];
  EXPECT_EQ(f["covered_text"], "Secret words");
  EXPECT_EQ(f["kind"], "covered-text");
  EXPECT_EQ(f["page"], 1);
  // Turned with the page, rounded to hundredths and written as the
  // single-precision value it is.
  EXPECT_EQ(f["rect"], (Json{680.0, static_cast<double>(60.12f), 730.0, static_cast<double>(360.12f)}));
  // Looks at the raw output, since parsing would hide which digits were written.
  EXPECT_NE(r.out.find("60.119998931884766"), std::string::npos) << r.out;
}

// A page laid over another the way an overlay tool does it: each page's
// content wrapped in a form, the box's drawn after the text's.
TEST(AuditCommand, ABoxLaidOverThePageInAFormIsFound) {
  Folder dir;
  quarn_testkit::PdfBuilder b;
  // Objects are added before whatever names them, because their numbers are spliced into the later
  // strings.
  const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const auto text = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " +
                                     std::to_string(font) + " 0 R >> >>",
                                 "BT /F1 20 Tf 108 700 Td (Kjift) Tj ET");
  // Covers x 100 to 180 and y 690 to 720. Five Courier letters at 20 points are 12 points wide
  // each, so the text runs from 108 to 168, inside the box.
  const auto box = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << >>",
                                "0 g 100 690 80 30 re f");
  b.add_resources_entry("/XObject << /Fx0 " + std::to_string(text) + " 0 R /Fx1 " + std::to_string(box) + " 0 R >>");
  b.add_page("q 1 0 0 1 0 0 cm /Fx0 Do Q q 1 0 0 1 0 0 cm /Fx1 Do Q");
  auto bytes = b.build();
  const std::string file = (dir.path / "overlaid.pdf").string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto r = run(kCli, {"audit", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn-cli: audit: 1 faux redaction(s) found\n");
  const Json out = Json::parse(r.out);
  EXPECT_EQ(out["count"], 1);
  ASSERT_EQ(out["findings"].size(), 1u);
  EXPECT_EQ(out["findings"][0]["covered_text"], "Kjift");
  // Measured from the top of the page: 792 - 720 = 72 and 792 - 690 = 102.
  EXPECT_EQ(out["findings"][0]["rect"], (Json{100.0, 72.0, 180.0, 102.0}));
}

TEST(AuditCommand, Refusals) {
  Folder dir;
  // /Annots must be an array, so a bare number makes the page malformed while the file still
  // opens.
  const std::string broken = dir.pdf("broken.pdf", kText, "/Annots 7");
  const std::string missing = (dir.path / "missing.pdf").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"audit"}, "quarn-cli: audit: missing file\n"},
      {{"audit", "--password"}, ""},
      {{"audit", missing}, "quarn-cli: " + missing + ": No such file or directory (os error 2)\n"},
      {{"audit", broken}, "quarn-cli: " + broken + ": page has a malformed /Annots entry\n"},
  };
  for (const auto& c : cases) {
    auto r = run(kCli, c.args);
    // Findings also give status 1, so the empty standard output checked next is what sets a
    // refusal apart.
    EXPECT_EQ(r.status, 1) << c.args.size();
    EXPECT_EQ(r.out, "") << c.args.back();
    // An empty expectation asks only that some message is printed, whatever its wording.
    if (c.err.empty()) {
      EXPECT_FALSE(r.err.empty());
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
