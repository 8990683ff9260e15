// quarn-cli batch run as a user runs it: the command line checked before
// anything is touched, then one doc_batch call and its report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "pdf_tools.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "run_util.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::run;
using Json = nlohmann::json;

const std::string kCli = quarn_testkit::paths::cli_exe();

// Passes "batch" to the shared base, so the tests can declare a plain TempDir.
struct TempDir : cli_test::TempDir {
  TempDir() : cli_test::TempDir("batch") {}
};

TEST(Batch, CommandLineIsCheckedFirst) {
  TempDir t;
  const std::string in = t.path().string();
  const std::string out = (t.path() / "out").string();
  // Each entry pairs the arguments after "batch" with the message expected, without the program's
  // prefix and newline. When both --steps and --out-dir are absent, --steps is the one reported.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{in, "--steps", "convert", "--out-dir", out, "--recursive", "--recursive"},
       "batch: --recursive may only be supplied once"},
      {{in, "--out-dir", out, "--steps"}, "batch: --steps needs a value"},
      {{in, "--out-dir", out, "--steps", "--recursive"}, "batch: --steps needs a value"},
      {{in}, "batch: missing --steps (convert, ocr, optimize)"},
      {{in, "--steps", "convert"}, "batch: missing --out-dir"},
      {{in, "--steps", "optimize", "--out-dir", out, "--ppi", "150dpi"}, "batch: --ppi needs a number"},
      {{in, "--steps", "optimize", "--out-dir", out, "--ppi", "-"}, "batch: --ppi needs a number"},
      // Accepted here, refused by the tool.
      {{in, "--steps", "optimize", "--out-dir", out, "--ppi", "true"}, "ppi must be a number"},
      {{in, "--steps", "convert,,optimize", "--out-dir", out},
       "steps must be unique convert/ocr/optimize steps, with convert first when present"},
      {{"--steps", "convert", "--out-dir", out}, "paths must be 1 to 1000 files or folders"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> all = {"batch"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run(kCli, all);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_EQ(r.err, "quarn-cli: " + message + "\n");
  }
  // Checked once after the loop: no refused command line, not even those the tool itself turned
  // down, may have created the output folder.
  EXPECT_FALSE(fs::exists(t.path() / "out"));
}

TEST(Batch, ReportsAndFailsOnFailedFiles) {
  TempDir t;
  // Must exist before b.txt is opened below, as an ofstream does not create folders.
  fs::create_directories(t.path() / "in");
  t.write("in/a.pdf", cli_test::numbered(2));
  std::ofstream(t.path() / "in" / "b.txt") << "text";
  // "in" and "out" are relative and resolve against --root, not the test's working directory,
  // which is why the results are looked for under t.path().
  auto ok = run(kCli, {"batch", "in", "--steps", "convert", "--out-dir", "out", "--root", t.path().string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  Json report = Json::parse(ok.out);
  // Both inputs count: a.pdf, and b.txt, which comes out as b.pdf.
  EXPECT_EQ(report["completed"], 2);
  EXPECT_EQ(report["failed"], 0);
  EXPECT_TRUE(fs::exists(t.path() / "out" / "a.pdf"));
  EXPECT_TRUE(fs::exists(t.path() / "out" / "b.pdf"));

  // Has a PDF header but no objects behind it, so it is picked up as a PDF and then fails.
  t.write("in/c.pdf", quarn_testkit::to_bytes("%PDF-1.7\nbroken\n"));
  auto bad = run(kCli, {"batch", "--root", t.path().string(), "in", "--steps", "optimize", "--out-dir", "out"});
  EXPECT_EQ(bad.status, 1);
  // The report is still complete JSON on standard output when the command fails. Only one failure
  // is expected, although "in" still holds b.txt and "out" already holds the first run's files.
  EXPECT_EQ(Json::parse(bad.out)["failed"], 1);
  EXPECT_EQ(bad.err, "quarn-cli: batch: one or more files failed; see the JSON report\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
