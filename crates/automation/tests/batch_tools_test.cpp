/*
 * Runs the doc_batch tool over a small input folder and then tests the pieces beneath it directly:
 * finding the input files, turning a path into absolute form, and publishing a result under a free
 * name. The first fixture goes through JSON calls and reads the per-file records and totals in the
 * reply. The second builds its own folder trees and calls the batch functions without the tool
 * around them. Names already taken in an output folder change the names of later results, so
 * several tests depend on which run came first or use a fresh output folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../src/batch.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_ocr/lumo.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class BatchTool : public quarn_automation_test::ToolFixture {
 protected:
  // Lays out one input of each sort: a text file to convert, an extension the batch doesn't take,
  // a PDF, and a PDF one folder down that is found by a recursive run alone.
  void SetUp() override {
    fs::create_directories(dir / "in" / "sub");
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
    pdf = b.build();
    write("in/c.pdf", pdf);
    write("in/sub/d.pdf", pdf);
    write("in/a.txt", "alpha");
    write("in/b.docx", "not convertible");
  }
  // These two hide the inherited helpers of the same names and fix the tool to doc_batch, so the
  // inherited versions have to be called with their class name.
  Json value(const Json& args) { return ToolFixture::value("doc_batch", args); }
  std::string refused(const Json& args) { return ToolFixture::refused("doc_batch", args); }
  std::string base(const Json& record, const char* key) {
    return fs::path(record[key].get<std::string>()).filename().string();
  }
  quarn_testkit::Bytes pdf;
};

}  // namespace

TEST_F(BatchTool, ArgumentsAreCheckedBeforeAnythingIsRead) {
  const Json base_args = {{"paths", {"in"}}, {"out_dir", "out"}};
  // Puts the fields of one case over the common arguments. A field already there is replaced,
  // which is how some cases swap `paths` or `out_dir`.
  auto with = [&](Json extra) {
    Json args = base_args;
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
  };
  // Each row breaks one rule, save the row with two faults, which fixes the order of the checks.
  // Four steps fail on their number, while "optimize" twice passes that and fails on being
  // repeated. An out_dir of "." is refused because it contains the input folder "in".
  const std::pair<Json, const char*> cases[] = {
      {{{"steps", Json::array()}}, "steps must be one to three unique steps: convert, ocr, optimize"},
      {{{"steps", {"convert", "optimize", "ocr", "optimize"}}}, "steps must be one to three unique steps: convert, ocr, optimize"},
      {{{"steps", {"optimize", "convert"}}}, "steps must be unique convert/ocr/optimize steps, with convert first when present"},
      {{{"steps", {"optimize", "optimize"}}}, "steps must be unique convert/ocr/optimize steps, with convert first when present"},
      {{{"steps", {"optimize", "ocr"}}, {"language", "EN"}}, "unsupported language \"EN\" (supported: en, ru, es)"},
      {{{"steps", {"convert"}}, {"ppi", 200}}, "ppi/quality settings need the optimize step"},
      {{{"steps", {"convert"}}, {"dpi", 300}}, "dpi/language/skip_text_pages settings need the ocr step"},
      {{{"steps", {"optimize"}}, {"ppi", 8}}, "ppi must be 9 to 1600"},
      {{{"steps", {"optimize"}}, {"ppi", "150"}}, "ppi must be a number"},
      {{{"steps", {"optimize"}}, {"quality", 0}}, "quality must be 1 to 100"},
      {{{"steps", {"ocr"}}, {"dpi", 601}}, "dpi must be 72 to 600"},
      {{{"steps", {"ocr"}}, {"dpi", 71.5}}, "dpi must be 72 to 600"},
      {{{"steps", {"ocr"}}, {"dpi", "300"}}, "dpi must be a number"},
      // The resolution is checked before the OCR settings are read.
      {{{"steps", {"ocr"}}, {"dpi", 700}, {"language", "EN"}}, "dpi must be 72 to 600"},
      {{{"steps", {"optimize"}}, {"recursive", "yes"}}, "recursive must be true or false"},
      {{{"steps", {"optimize"}}, {"paths", Json::array()}}, "paths must be 1 to 1000 files or folders"},
      {{{"steps", {"optimize"}}, {"out_dir", "in"}}, "out_dir must not contain an input folder or equal it"},
      {{{"steps", {"optimize"}}, {"out_dir", "."}}, "out_dir must not contain an input folder or equal it"},
  };
  for (const auto& [extra, message] : cases) EXPECT_EQ(refused(with(extra)), message) << extra.dump();
  // No refusal above may have created the output folder.
  EXPECT_FALSE(fs::exists(dir / "out"));
  // A link as a root is refused; inside a root it is only skipped.
  fs::create_directory_symlink(dir / "in" / "sub", dir / "link");
  EXPECT_EQ(refused({{"steps", {"optimize"}}, {"paths", {"link"}}, {"out_dir", "out"}}),
            "input roots must be regular files or folders, not links");
}

TEST_F(BatchTool, ConvertsInPathOrderAndNeverReplaces) {
  // A link to a good PDF and a named pipe, both with a .pdf ending, so the extension alone would
  // let them in. Opening a pipe for reading can block until someone writes to it, so it must be
  // passed over and not read.
  fs::create_symlink(dir / "in" / "c.pdf", dir / "in" / "e.pdf");
  ::mkfifo((dir / "in" / "pipe.pdf").c_str(), 0600);
  // A null `language` counts as not given; the ocr settings would otherwise be refused without an
  // ocr step.
  Json run = value({{"steps", {"convert"}}, {"paths", {"in"}}, {"out_dir", "out"}, {"language", nullptr}});
  const Json& files = run["files"];
  // The link, the pipe, a.txt, b.docx and c.pdf. The folder "sub" gets no record when the run
  // isn't recursive.
  ASSERT_EQ(files.size(), 5u) << run.dump();
  // Links and special files met during discovery come first.
  EXPECT_EQ(files[0]["reason"], "link or special file");
  EXPECT_EQ(files[1]["reason"], "link or special file");
  EXPECT_EQ(base(files[2], "path"), "a.txt");
  EXPECT_EQ(files[2]["status"], "ok");
  EXPECT_EQ(base(files[2], "output"), "a.pdf");
  EXPECT_EQ(files[2]["steps"][0]["step"], "convert");
  EXPECT_EQ(files[3]["reason"], "unsupported input extension");
  EXPECT_EQ(base(files[4], "output"), "c.pdf");
  // A file that is a PDF already goes through the convert step with its size unchanged.
  EXPECT_EQ(files[4]["steps"][0]["bytes_before"], files[4]["steps"][0]["bytes_after"]);
  EXPECT_EQ(run["completed"], 2);
  EXPECT_EQ(run["skipped"], 3);
  EXPECT_EQ(run["stopped"], false);
  EXPECT_FALSE(fs::exists(dir / "out" / "sub"));  // not recursive

  // Again, recursively: existing outputs stay and the new ones move on.
  Json again = value({{"steps", {"convert"}}, {"paths", {"in"}}, {"out_dir", "out"}, {"recursive", true}});
  // a.txt, c.pdf and now sub/d.pdf. The last keeps its subfolder below the output folder, so it
  // meets no existing name and needs no number.
  EXPECT_EQ(again["completed"], 3);
  EXPECT_TRUE(fs::exists(dir / "out" / "a (2).pdf"));
  EXPECT_TRUE(fs::exists(dir / "out" / "c (2).pdf"));
  EXPECT_TRUE(fs::exists(dir / "out" / "sub" / "d.pdf"));
}

// An output whose name and all its numbered names up to (10000) are taken
// is that file's failure; nothing is replaced and the batch says why.
TEST_F(BatchTool, GivesUpWhenEveryNumberedNameIsTaken) {
  fs::create_directories(dir / "out");
  write("out/c.pdf", "kept");
  // Counting starts at 2 because the plain name is the first of the 10000; with c.pdf itself, all
  // of them are now taken.
  for (int n = 2; n <= 10000; ++n) std::ofstream(dir / "out" / ("c (" + std::to_string(n) + ").pdf")).close();
  Json run = value({{"steps", {"convert"}}, {"paths", {"in/c.pdf"}}, {"out_dir", "out"}});
  ASSERT_EQ(run["files"].size(), 1u) << run.dump();
  EXPECT_EQ(run["files"][0]["status"], "error") << run.dump();
  EXPECT_EQ(run["files"][0]["error"], "all 10000 output names are occupied") << run.dump();
  EXPECT_EQ(run["failed"], 1);
  // The search must stop at the limit and not go on to the next number.
  EXPECT_FALSE(fs::exists(dir / "out" / "c (10001).pdf"));
  std::ifstream kept(dir / "out" / "c.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// The ocr step recognises each file in a session of its own; a file whose
// pages all carry text keeps them and gets no layer.
TEST_F(BatchTool, RecognisesText) {
  ::setenv("QUARN_MODELS", (dir / "no-models").c_str(), 1);
  // Points the model lookup at a folder that doesn't exist, so the result doesn't depend on what
  // the machine has installed.
  Json without = value({{"steps", {"ocr"}}, {"paths", {"in/c.pdf"}}, {"out_dir", "out"}, {"language", "en"}});
  ::unsetenv("QUARN_MODELS");
  ASSERT_EQ(without["files"].size(), 1u) << without.dump();
  // Either result is accepted, since the page already carries text and may need no recognition. If
  // the file does fail, the reason has to be the missing models.
  if (without["files"][0]["status"] == "error") {
    EXPECT_NE(without["files"][0].dump().find("the text recognition models are not installed"), std::string::npos)
        << without.dump();
  }
  // The rest needs real models; without them the test ends here and counts as passed.
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) return;
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  // A new output folder, so that a file left by the first run can't push this one to a numbered
  // name.
  Json with = value({{"steps", {"ocr"}}, {"paths", {"in/c.pdf"}}, {"out_dir", "out2"}, {"language", "en"}});
  ::unsetenv("QUARN_MODELS");
  ASSERT_EQ(with["files"].size(), 1u) << with.dump();
  EXPECT_EQ(with["files"][0]["status"], "ok") << with.dump();
  // The ocr report counts words and the pages left alone (c.pdf's one page
  // shows text), not bytes.
  EXPECT_EQ(with["files"][0]["steps"], Json::parse(R"([{"skipped_pages":1,"step":"ocr","words":0}])"));
  // The "-" makes pdftotext print to standard output. Finding "Hello" shows that the page's own
  // text survived the step.
  EXPECT_NE(quarn_automation_test::run_command("pdftotext '" + (dir / "out2" / "c.pdf").string() + "' -").find("Hello"),
            std::string::npos);
  // The files were handled outside the caller's session, which must still hold no document.
  EXPECT_TRUE(a.session.documents.empty());
}

TEST_F(BatchTool, OptimisesAndStopsAfterAnError) {
  // Has a PDF header and nothing usable after it, so it is accepted by its extension and fails
  // when it is processed.
  write("in/x.pdf", quarn_testkit::to_bytes("%PDF-1.7\nbroken\n"));
  // The output folder may lie inside "in" here, because "in" itself is not an input; the inputs
  // are two files and the folder in/sub.
  Json run = value({{"steps", {"optimize"}}, {"paths", {"in/x.pdf", "in/c.pdf", "in/sub"}},
                    {"out_dir", "in/out"}, {"stop_on_error", true}, {"ppi", 200}, {"quality", 80}});
  const Json& files = run["files"];
  ASSERT_EQ(files.size(), 3u) << run.dump();
  // In path order: in/c.pdf, in/sub/d.pdf, in/x.pdf.
  EXPECT_EQ(files[0]["status"], "ok");
  EXPECT_EQ(files[0]["steps"][0]["step"], "optimize");
  EXPECT_LE(files[0]["steps"][0]["bytes_after"], files[0]["steps"][0]["bytes_before"]);
  EXPECT_EQ(files[1]["status"], "ok");
  EXPECT_EQ(base(files[1], "output"), "d.pdf");
  // The broken file was given first but comes last by path, so the two good files are finished
  // before it. `stopped` is true even though nothing was left to skip.
  EXPECT_EQ(files[2]["status"], "error");
  EXPECT_EQ(run["failed"], 1);
  EXPECT_EQ(run["stopped"], true);
  EXPECT_TRUE(a.session.documents.empty());

  // A file failing early: everything after it is skipped, whatever its kind.
  write("in/b.pdf", quarn_testkit::to_bytes("%PDF-1.7\nbroken\n"));
  // a.txt and b.docx sort before the broken b.pdf, but neither is a PDF for the optimize step, so
  // nothing has been completed when the error comes. c.pdf is among the files after it.
  Json early = value({{"steps", {"optimize"}}, {"paths", {"in"}}, {"out_dir", "out2"}, {"stop_on_error", true}});
  ASSERT_GE(early["files"].size(), 3u);
  EXPECT_EQ(early["completed"], 0);
  EXPECT_EQ(early["failed"], 1);
  bool saw_stop = false;
  // Not all records carry a reason, so a missing one is read as an empty string.
  for (const auto& f : early["files"]) saw_stop |= f.value("reason", "") == "stopped after error";
  EXPECT_TRUE(saw_stop);
}

// The walk, the path form and publishing on their own, in a folder of
// their own.
class BatchParts : public quarn_automation_test::ToolFixture {
 protected:
  // Links in the folder's own path are resolved here, because the results are compared with
  // resolved paths. The member is set up after the base class, and `canonical` throws for a
  // missing path, so `dir` has to exist by then.
  fs::path root = fs::canonical(dir);
  // Writes a single byte and makes the parents as needed. The publishing test relies on that size
  // to tell an untouched file from a new one.
  void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  // Returns the error text, or an empty string when the walk succeeds. The output folder passed in
  // lies outside the walked trees, so nothing is left out on its account.
  std::string walk_error(quarn_automation::batch::Discovery& d, const fs::path& path, bool recursive = true) {
    auto walked = d.walk(path, {}, root / "elsewhere", recursive, 0);
    return walked ? std::string() : walked.error().message();
  }
};

// One Discovery gathers the results of several walks, so files, skipped records and the count add
// up across them.
TEST_F(BatchParts, DiscoveryTakesEachPathOnceAndLeavesTheOutputAlone) {
  touch(root / "in" / "a.pdf");
  touch(root / "in" / "sub" / "b.pdf");
  touch(root / "in" / "out" / "old.pdf");
  touch(root / "in" / "out2" / "c.pdf");
  fs::create_directory_symlink(root / "in" / "sub", root / "in" / "link");

  quarn_automation::batch::Discovery d;
  const fs::path out = root / "in" / "out";
  ASSERT_TRUE(d.walk(root / "in", {}, out, true, 0));
  // The same root again, and a file of it given as a root of its own.
  ASSERT_TRUE(d.walk(root / "in", {}, out, true, 0));
  // As a root of its own this file would be known as plain "b.pdf". The first walk already
  // recorded it as "sub/b.pdf", and that form stays.
  ASSERT_TRUE(d.walk(root / "in" / "sub" / "b.pdf", "b.pdf", out, true, 0));
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [path, relative] : d.files) files.emplace_back(path.lexically_relative(root).string(), relative.string());
  // A folder named out hides nothing of out2; the link is recorded, never followed.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"in/a.pdf", "a.pdf"}, {"in/out2/c.pdf", "out2/c.pdf"}, {"in/sub/b.pdf", "sub/b.pdf"}};
  EXPECT_EQ(files, expected);
  // The root was walked twice, yet the link is recorded once.
  ASSERT_EQ(d.skipped.size(), 1u);
  EXPECT_EQ(d.skipped[0], Json({{"path", (root / "in" / "link").string()},
                                {"reason", "link or special file"},
                                {"status", "skipped"}}));
  // in, a.pdf, link, out (not entered), out2, c.pdf, sub, b.pdf; then the
  // repeated root and the file root, each counted though taken already.
  EXPECT_EQ(d.count, 8u + 1 + 1);

  // Without recursion the folders below a root are left out without a record.
  quarn_automation::batch::Discovery flat;
  ASSERT_TRUE(flat.walk(root / "in", {}, out, false, 0));
  ASSERT_EQ(flat.files.size(), 1u);
  EXPECT_EQ(flat.files.begin()->second, fs::path("a.pdf"));
  // The link lies directly in the root, so it is recorded in the flat walk too.
  EXPECT_EQ(flat.skipped.size(), 1u);
}

TEST_F(BatchParts, DiscoveryLimits) {
  // The root counts as an entry itself, so 9999 files bring the walk to exactly 10000, which is
  // still allowed. The next file makes 10001.
  for (int i = 0; i < 9999; ++i) touch(root / "wide" / std::to_string(i));
  quarn_automation::batch::Discovery fits;
  EXPECT_EQ(walk_error(fits, root / "wide"), "");
  EXPECT_EQ(fits.files.size(), 9999u);
  touch(root / "wide" / "one more");
  // The count carries over from walk to walk, so each limit is tried with a fresh Discovery.
  quarn_automation::batch::Discovery over;
  EXPECT_EQ(walk_error(over, root / "wide"), "batch discovery exceeds 10000 entries");

  // A root is depth 0; the folder at depth 64 may stand, but not hold anything.
  fs::path deep = root / "deep";
  for (int i = 0; i < 64; ++i) deep /= "d";
  fs::create_directories(deep);
  quarn_automation::batch::Discovery empty_at_64;
  EXPECT_EQ(walk_error(empty_at_64, root / "deep"), "");
  // The file sits at depth 65, one level past the limit. The folder holding it was accepted while
  // it was empty.
  touch(deep / "f");
  quarn_automation::batch::Discovery too_deep;
  EXPECT_EQ(walk_error(too_deep, root / "deep"), "batch discovery exceeds 10000 entries or 64 folder levels");
}

TEST_F(BatchParts, AbsoluteFormOfPathsThatNeedNotExist) {
  fs::create_directories(root / "data");
  fs::create_directory_symlink(root / "data", root / "via");
  // The part that exists is resolved through the link to "data", and the missing rest, "new/sub",
  // is added unchanged.
  auto made = quarn_automation::batch::absolute(root / "via" / "new" / "sub");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(*made, root / "data" / "new" / "sub");

  const fs::path cwd = fs::current_path();
  // A relative path starts from the working folder of the process. The name is chosen so that no
  // such folder should exist there.
  auto relative = quarn_automation::batch::absolute("no-such-quarn-folder/x");
  ASSERT_TRUE(relative) << relative.error().message();
  EXPECT_EQ(*relative, fs::canonical(cwd) / "no-such-quarn-folder" / "x");

  // The link itself exists while its target doesn't. That is an error and not a missing tail: the
  // place it leads to can't be resolved.
  fs::create_symlink(root / "gone", root / "broken");
  auto broken = quarn_automation::batch::absolute(root / "broken" / "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "broken link in batch path");
  // A ".." after a folder that doesn't exist has nothing to step back from on disk, so the path is
  // refused instead of being shortened by its text.
  auto dots = quarn_automation::batch::absolute(root / "nothing" / "..");
  ASSERT_FALSE(dots);
  EXPECT_EQ(dots.error().message(), "invalid batch path");
}

TEST_F(BatchParts, PublishMovesToTheFirstFreeNumberedName) {
  // Four bytes, not a complete PDF: publishing writes what it gets. The length also differs from
  // the single byte of the files already there.
  const std::vector<std::uint8_t> bytes = {'%', 'P', 'D', 'F'};
  touch(root / "out" / "report.pdf");
  touch(root / "out" / "report (2).pdf");
  auto written = quarn_automation::batch::publish(a, root / "out" / "report.pdf", bytes);
  ASSERT_TRUE(written) << written.error().message();
  // The plain name and (2) are taken, so (3) is the first free one; the sizes below show that the
  // two older files kept their content.
  EXPECT_EQ(*written, root / "out" / "report (3).pdf");
  EXPECT_EQ(fs::file_size(root / "out" / "report.pdf"), 1u);
  EXPECT_EQ(fs::file_size(root / "out" / "report (2).pdf"), 1u);
  EXPECT_EQ(fs::file_size(*written), bytes.size());

  // A folder holds the name as well; a missing parent is made.
  fs::create_directories(root / "out" / "held.pdf");
  auto beside = quarn_automation::batch::publish(a, root / "out" / "held.pdf", bytes);
  ASSERT_TRUE(beside) << beside.error().message();
  EXPECT_EQ(*beside, root / "out" / "held (2).pdf");
  auto nested = quarn_automation::batch::publish(a, root / "out" / "new" / "x.pdf", bytes);
  ASSERT_TRUE(nested) << nested.error().message();
  EXPECT_EQ(*nested, root / "out" / "new" / "x.pdf");
  // Nothing but the outputs is left behind.
  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(root / "out")) entries += e.is_regular_file();
  // Three reports, "held (2).pdf" and new/x.pdf. The folder held.pdf isn't a regular file and
  // doesn't count, while a leftover temporary file would raise the number.
  EXPECT_EQ(entries, 5u);
}

}  // namespace QUARN_TEST_FILE
