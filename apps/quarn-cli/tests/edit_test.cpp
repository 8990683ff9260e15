// edit runs as a user runs it; qpdf and poppler's tools read the results.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_tools.hpp"
#include "run_util.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::qpdf_clean;
using cli_test::run;
using cli_test::shell;
using cli_test::words;

const std::string kCli = quarn_testkit::paths::cli_exe();

// Each test makes its own directory, so plain names such as "o.pdf" or "in.pdf" can be used again
// in another test without meeting that test's files.
struct Dir : cli_test::TempDir {
  Dir() : TempDir("edit") {}
};

// The /Rotate of every page as pdfinfo reports it, space-joined.
std::string rotations(const fs::path& pdf) {
  // With a page range, pdfinfo prints one set of lines for each page in place of a single summary.
  // 1000 is only an upper bound, which pdfinfo cuts to the real last page, so a document of more
  // than 1000 pages would be reported in part.
  std::istringstream lines(shell("pdfinfo -f 1 -l 1000 '" + pdf.string() + "'"));
  std::string line, out;
  while (std::getline(lines, line)) {
    // A wanted line looks like "Page    1 rot:   90". The size lines also start with "Page" and
    // are dropped for lack of " rot:", while a title that happens to hold " rot:" is dropped
    // because its line does not start with "Page".
    auto rot = line.find(" rot:");
    if (!line.starts_with("Page") || rot == std::string::npos) continue;
    // The 5 is the length of " rot:", which leaves "   90". Reading with >> then skips the
    // padding, whose width varies with the number.
    std::istringstream value(line.substr(rot + 5));
    std::string degrees;
    value >> degrees;
    out += (out.empty() ? "" : " ") + degrees;
  }
  return out;
}

// One field of pdfinfo's summary ("Title", "Author", "Pages"), trimmed;
// "(none)" when pdfinfo has no such line.
std::string info_field(const fs::path& pdf, const std::string& name) {
  std::istringstream lines(shell("pdfinfo '" + pdf.string() + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    // The colon belongs to the match: without it, asking for "Page" would also stop at the
    // "Pages:" line.
    if (!line.starts_with(name + ":")) continue;
    // The search starts just past the colon. For "Pages:           5" the colon is at index 5, the
    // search begins at 6 and the result is "5". A line with nothing but spaces after the colon
    // gives "", which stays distinct from the "(none)" of a line that is absent.
    auto value = line.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "(none)";
}

// Puts the input file first and the options after it. Tests that need another order, such as
// options before the file, build their argument list themselves.
std::vector<std::string> edit_args(const fs::path& in, std::vector<std::string> options) {
  std::vector<std::string> args = {"edit", in.string()};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

TEST(Edit, RotateAndTitleTogether) {
  Dir t;
  auto five = t.write("five.pdf", cli_test::numbered(5));
  auto out = t.path() / "o.pdf";
  // Two edits of different kinds go through one run and one save: a change to a page and a change
  // to the document information. Both must show in the output, and pages 2 to 5 must keep their
  // rotation of 0.
  auto r = run(kCli, edit_args(five, {"--rotate", "1:90", "--title", "T", "--out", out.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  // A successful edit prints nothing on either stream, so a warning on stderr would fail here even
  // with status 0.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(rotations(out), "90 0 0 0 0");
  EXPECT_EQ(info_field(out, "Title"), "T");
  EXPECT_EQ(words(out), "w1 w2 w3 w4 w5");
  // The input is left as it was.
  EXPECT_EQ(rotations(five), "0 0 0 0 0");
}

// Each option sees the pages the earlier ones left.
TEST(Edit, OptionsRunInOrderOnTheDocumentSoFar) {
  Dir t;
  auto five = t.write("five.pdf", cli_test::numbered(5));
  // The expected values are strings in the form the helpers return: page words and rotations
  // joined by spaces, and the page count as pdfinfo prints it. A blank page adds a rotation but no
  // word, so the two lists can differ in length.
  struct Case {
    std::vector<std::string> options;
    std::string words, rotations, pages;
  };
  // Page numbers refer to the document at that step: after "--delete 1", page 4 is the one that
  // reads w5, and after "--insert-blank 1", page 1 is the blank. Position 6 of a five-page
  // document is allowed and means the end. Several moved pages stay together in order, so "2,4" to
  // 1 gives w2 w4 w1 w3 w5. Degrees are brought into 0 to 270: -90 becomes 270 and 450 becomes 90.
  // A page listed twice is turned twice, so "4,4:90" ends at 180.
  const Case cases[] = {
      {{"--move", "5:1"}, "w5 w1 w2 w3 w4", "0 0 0 0 0", "5"},
      {{"--move", "1:6"}, "w2 w3 w4 w5 w1", "0 0 0 0 0", "5"},
      {{"--move", "+2,4:+1"}, "w2 w4 w1 w3 w5", "0 0 0 0 0", "5"},
      {{"--delete", "1", "--rotate", "4:90"}, "w2 w3 w4 w5", "0 0 0 90", "4"},
      {{"--delete", "4-5,1"}, "w2 w3", "0 0", "2"},
      {{"--insert-blank", "6"}, "w1 w2 w3 w4 w5", "0 0 0 0 0 0", "6"},
      {{"--insert-blank", "1", "--rotate", "1:180"}, "w1 w2 w3 w4 w5", "180 0 0 0 0 0", "6"},
      {{"--rotate", "1:+180", "--rotate", "2:-90", "--rotate", "3:0", "--rotate", "4,4:90"},
       "w1 w2 w3 w4 w5",
       "180 270 0 180 0",
       "5"},
      {{"--rotate", "1:450"}, "w1 w2 w3 w4 w5", "90 0 0 0 0", "5"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Outputs are numbered from 1 in the order of the table. The check after the loop opens
    // o6.pdf, which is the sixth case, "--insert-blank 6"; a case added before it shifts that
    // number.
    auto out = t.path() / ("o" + std::to_string(++n) + ".pdf");
    auto options = c.options;
    options.insert(options.end(), {"--out", out.string()});
    auto r = run(kCli, edit_args(five, options));
    // The message reads the first two options, so each case needs at least two entries. A failure
    // ends the test here, because the checks below need the output file.
    ASSERT_EQ(r.status, 0) << c.options[0] << " " << c.options[1] << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(qpdf_clean(out)) << n;
    EXPECT_EQ(words(out), c.words) << n;
    EXPECT_EQ(rotations(out), c.rotations) << n;
    EXPECT_EQ(info_field(out, "Pages"), c.pages) << n;
  }
  // The appended blank page is US Letter.
  EXPECT_NE(shell("pdfinfo -f 6 -l 6 '" + (t.path() / "o6.pdf").string() + "'").find(" 612 x 792 pts"),
            std::string::npos);
}

TEST(Edit, InformationOutputsAndSaveForms) {
  Dir t;
  auto two = t.write("two.pdf", cli_test::numbered(2));
  // The bytes are kept now because the prefix checks below compare against them, and the last step
  // of the test overwrites two.pdf.
  auto input = cli_test::slurp(two);

  // A title may look like an option; "--password" takes a value and does nothing.
  auto titled = t.path() / "titled.pdf";
  // The value of --title is taken as it stands, even when it spells an option; the second "--out"
  // is the one that names the file. Other options are stricter: the refusals below show "--out
  // --rotate" being turned down.
  auto r =
      run(kCli,
          edit_args(two, {"--title", "--out", "--author", "", "--password", "x", "--out", titled.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(info_field(titled, "Title"), "--out");
  // An empty value is a blank property, which the document loses.
  EXPECT_EQ(info_field(titled, "Author"), "(none)");

  // The last --out wins; the first is never written.
  auto first = t.path() / "first.pdf";
  auto second = t.path() / "second.pdf";
  r = run(kCli, edit_args(two, {"--out", first.string(), "--author", "A", "--out", second.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(info_field(second, "Author"), "A");

  // Without edits the file is saved as it is: an incremental save keeps the
  // input's bytes as its start, a full one rewrites them.
  auto same = t.path() / "same.pdf";
  // The options come before the input file here, an order the command accepts as well.
  r = run(kCli, {"edit", "--out", same.string(), two.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qpdf_clean(same));
  EXPECT_TRUE(cli_test::slurp(same).starts_with(input));
  EXPECT_EQ(words(same), "w1 w2");
  auto full = t.path() / "full.pdf";
  // This run and the incremental one below make the same edit and differ only in --full, so the
  // flag alone accounts for the rewritten bytes.
  r = run(kCli, edit_args(two, {"--full", "--title", "F", "--out", full.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qpdf_clean(full));
  EXPECT_FALSE(cli_test::slurp(full).starts_with(input));
  EXPECT_EQ(info_field(full, "Title"), "F");
  EXPECT_EQ(words(full), "w1 w2");
  auto incremental = t.path() / "incremental.pdf";
  r = run(kCli, edit_args(two, {"--title", "F", "--out", incremental.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The earlier prefix check had no edits; this one shows that the input's bytes also stay in
  // front when something was changed.
  EXPECT_TRUE(cli_test::slurp(incremental).starts_with(input));

  // Writing over the input replaces it whole.
  r = run(kCli, edit_args(two, {"--delete", "1", "--out", two.string()}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qpdf_clean(two));
  EXPECT_EQ(words(two), "w2");
  // All the saves of this test went into this one directory, so a single pass at the end finds a
  // temporary file left behind by any of them, including the save over the input.
  for (const auto& e : fs::directory_iterator(t.path()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".quarn-tmp")) << e.path();
}

TEST(Edit, FalsePageCountsAreWrittenTrue) {
  // Counts no reader can page by: past 32 bits, negative, and a real number
  // written without exponent.
  for (const char* count : {"2147483648", "-2147483648", "100000000000000000000."}) {
    SCOPED_TRACE(count);
    Dir dir;
    quarn_testkit::PdfBuilder b;
    // Objects are numbered from 1 in the order they are added, and the references below are
    // written out by hand: font 1, catalog 2, page tree 3, pages 4 and 5, contents 6 and 7. Adding
    // an object in between breaks those references and the root number.
    const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto resources = "/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
    b.add("<< /Type /Catalog /Pages 3 0 R >>");
    b.add(std::string("<< /Type /Pages /Kids [4 0 R 5 0 R] /Count ") + count + " >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] /Contents 6 0 R " + resources + " >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] /Contents 7 0 R " + resources + " >>");
    b.add_stream("", "BT /F1 24 Tf 20 200 Td (first) Tj ET");
    b.add_stream("", "BT /F1 24 Tf 20 200 Td (second) Tj ET");
    b.set_root(2);
    const auto in = dir.write("in.pdf", b.build());
    // Both ways of saving must correct the count: the full rewrite, and the update that is
    // appended to the input. The title edit gives each run something to save.
    for (bool full : {true, false}) {
      const auto out = dir.path() / (full ? "full.pdf" : "update.pdf");
      std::vector<std::string> args = {"edit", in.string(), "--title", "T", "--out", out.string()};
      if (full) args.push_back("--full");
      auto r = run(kCli, args);
      ASSERT_EQ(r.status, 0) << r.err;
      // qpdf exits with 0 only when it has neither errors nor warnings, so a mere warning fails
      // this check. WIFEXITED comes first because the exit status means something only if the
      // process ended normally.
      int status = std::system(("qpdf --check '" + out.string() + "' > /dev/null 2>&1").c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
      // The expected 2 is the number of entries in /Kids, whatever /Count claimed. The words
      // checked next show that both pages can be reached, and in order.
      EXPECT_EQ(shell("qpdf --show-npages '" + out.string() + "'"), "2\n") << out;
      EXPECT_EQ(words(out), "first second") << out;
    }
  }
}

// A page tree written empty (/Kids [] /Count 0) while three page objects
// lie in the file yields no pages: the tree is built again from them, so
// the file is described with its pages and edited like any other.
TEST(Edit, AnEmptyPageTreeIsRebuiltFromThePageObjects) {
  Dir dir;
  quarn_testkit::PdfBuilder b;
  const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const auto resources = "/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
  // The catalog declares PDF/A-2b and an output intent: the levels are read
  // from the file's objects whatever its page tree holds.
  b.add("<< /Type /Catalog /Pages 3 0 R /Metadata 10 0 R /OutputIntents [11 0 R] >>");
  // The numbering by hand goes on from here: page tree 3, pages 4 to 6, their contents 7 to 9,
  // metadata 10 and output intent 11. The catalog above already refers to 10 and 11, so the order
  // of the calls must stay.
  b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  // The pages have no /Parent and the tree does not list them, so nothing links the two; they can
  // be found only by looking through the objects. Page object 4 + i takes its content from 7 + i.
  for (int i = 0; i < 3; ++i)
    b.add("<< /Type /Page /MediaBox [0 0 300 300] /Contents " + std::to_string(7 + i) + " 0 R " + resources + " >>");
  for (const char* word : {"one", "two", "three"})
    b.add_stream("", std::string("BT /F1 24 Tf 20 200 Td (") + word + ") Tj ET");
  b.add_stream("/Type /Metadata /Subtype /XML",
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part>"
               "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>");
  b.add("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>");
  b.set_root(2);
  const auto in = dir.write("in.pdf", b.build());

  // For info the notice about the rebuilt tree is part of the report on stdout. The text command
  // below sends the same notice to stderr, which keeps it out of the extracted text.
  auto info = run(kCli, {"info", in.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"pages\": 3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"pdfa\": \"PDF/A-2b\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"output_intents\": [\n    \"sRGB\"\n  ]"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("the page tree leads to no page; 3 pages were found among the file's objects"),
            std::string::npos)
      << info.out;

  auto text = run(kCli, {"text", in.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("one"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("three"), std::string::npos) << text.out;
  EXPECT_NE(text.err.find("the page tree leads to no page; 3 pages were found among the file's objects"),
            std::string::npos)
      << text.err;

  const auto out = dir.path() / "moved.pdf";
  // The moved page lands at the target position of the result: page 1 becomes page 3, giving "two
  // three one". That order also shows that the rebuilt tree lists the pages as their objects are
  // ordered in the file.
  auto moved = run(kCli, {"edit", in.string(), "--move", "1:3", "--out", out.string()});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(shell("qpdf --show-npages '" + out.string() + "'"), "3\n");
  EXPECT_EQ(words(out), "two three one");
}

TEST(Edit, RefusalsSayWhyAndWriteNothing) {
  Dir t;
  auto five = t.write("five.pdf", cli_test::numbered(5)).string();
  auto junk = t.write("junk.pdf", quarn_testkit::to_bytes("not a pdf")).string();
  // This file is never created. A case that uses it and still expects a message about an option
  // value proves that values are checked before the file is opened; the case with no such mistake
  // gets the "No such file" error.
  auto missing = (t.path() / "missing.pdf").string();
  // All cases name the same output, so one check after the loop covers them all.
  auto out = (t.path() / "o.pdf").string();
  const std::string expected_options =
      "(expected one of: --out, --password, --full, --rotate, --delete, --move, --insert-blank, --title, "
      "--author)";
  // err leaves out the "quarn-cli: " prefix and the final newline, which the loop adds.
  struct Case {
    std::vector<std::string> args;  // after "edit"
    std::string err;
  };
  // Many cases hold two mistakes and so fix which one is reported. An option without a value is
  // refused before its name is looked up, hence "--bogus needs a value". A move's target is
  // checked before its pages: "x:-1" complains of -1, "x:1" of x, and "9:7" of the target although
  // page 9 is missing too. Degrees are whatever follows the first colon, so "1:90:2" reports
  // "90:2". In "1,7,6" the first missing page as written is named, 7 and not 6.
  const Case cases[] = {
      // Arguments.
      {{five, five, "--out", out},
       "edit: unexpected argument \"" + five + "\" (one input file, then options)"},
      {{five, "--out", out, "-"}, "edit: unexpected argument \"-\" (one input file, then options)"},
      {{five, "--out"}, "edit: --out needs a value"},
      {{five, "--out", out, "--bogus"}, "edit: --bogus needs a value"},
      {{five, "--out", "--rotate", "1:90"},
       "edit: --out needs a value and `--rotate` is another option; write `./--rotate` for a file of that "
       "name"},
      {{five, "--out", ""}, "edit: --out needs a value"},
      {{five, "--json", ""}, "edit: --json needs a value"},
      {{five, "--json", "x.json", "--out", out}, "edit: unknown option \"--json\" " + expected_options},
      {{five, "--bogus", "--out", "--out", out}, "edit: unknown option \"--bogus\" " + expected_options},
      {{"--out", out}, "edit: missing file"},
      {{five}, "edit: missing --out"},
      {{five, "--title", "--out"}, "edit: missing --out"},
      // Values, checked before the file is read.
      {{missing, "--rotate", "2,4", "--out", out}, "--rotate PAGES:DEGREES"},
      {{missing, "--rotate", "1:x", "--out", out},
       "bad --rotate degrees: expected a whole number of degrees, got \"x\""},
      {{missing, "--rotate", "1:90:2", "--out", out},
       "bad --rotate degrees: expected a whole number of degrees, got \"90:2\""},
      {{missing, "--rotate", "1:+-90", "--out", out},
       "bad --rotate degrees: expected a whole number of degrees, got \"+-90\""},
      {{missing, "--rotate", "1:", "--out", out},
       "bad --rotate degrees: expected a whole number of degrees, got \"\""},
      {{missing, "--rotate", "1:45", "--out", out},
       "bad --rotate degrees: expected a multiple of 90 (such as 90, -90 or 180), got 45"},
      {{missing, "--rotate", "1:-45", "--out", out},
       "bad --rotate degrees: expected a multiple of 90 (such as 90, -90 or 180), got -45"},
      {{missing, "--rotate", "0:90", "--out", out}, "bad page number \"0\""},
      {{missing, "--delete", "3-2", "--out", out}, "bad page range \"3-2\": it ends before it starts"},
      {{missing, "--move", "5", "--out", out}, "--move PAGES:TO"},
      {{missing, "--move", "1:0", "--out", out},
       "bad --move target: expected a page number of at least 1, got \"0\""},
      {{missing, "--move", "x:-1", "--out", out},
       "bad --move target: expected a page number of at least 1, got \"-1\""},
      {{missing, "--move", "x:1", "--out", out}, "bad page number \"x\""},
      {{missing, "--insert-blank", "0", "--out", out},
       "bad --insert-blank position: expected a page position of at least 1, got \"0\""},
      {{missing, "--insert-blank", "two", "--out", out},
       "bad --insert-blank position: expected a page position of at least 1, got \"two\""},
      // The file.
      {{missing, "--out", out}, missing + ": No such file or directory (os error 2)"},
      // Pages counted after the earlier options.
      {{five, "--delete", "1", "--rotate", "5:90", "--out", out},
       "--rotate: page 5 does not exist; after the earlier options the document has 4 pages"},
      {{five, "--delete", "6", "--out", out},
       "--delete: page 6 does not exist; after the earlier options the document has 5 pages"},
      {{five, "--rotate", "1,7,6:90", "--out", out},
       "--rotate: page 7 does not exist; after the earlier options the document has 5 pages"},
      {{five, "--move", "9:7", "--out", out},
       "--move target 7 is past the end: it must be between 1 and 6 (the document has 5 pages)"},
      {{five, "--move", "6:6", "--out", out},
       "--move: page 6 does not exist; after the earlier options the document has 5 pages"},
      {{five, "--insert-blank", "7", "--out", out},
       "--insert-blank 7 is past the end: it must be between 1 and 6 (the document has 5 pages)"},
      {{five, "--insert-blank", "6", "--insert-blank", "8", "--out", out},
       "--insert-blank 8 is past the end: it must be between 1 and 7 (the document has 6 pages)"},
      // The engine's own refusals, as they are.
      {{junk, "--title", "T", "--out", out},
       "the file is not a readable PDF: no readable page tree or cross-reference data was found"},
      {{five, "--delete", "1-5", "--out", out}, "a document must keep at least one page"},
  };
  // The checks are EXPECT, so one wrong message does not hide the cases after it. Stderr is
  // compared whole, which means that any extra line, such as a usage text, is a failure.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(kCli, args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, "quarn-cli: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
  }

  EXPECT_FALSE(fs::exists(out));
  // The two files are five.pdf and junk.pdf, written by the test itself. The count also catches
  // stray files under other names, which the check on the output path alone would miss.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST(Edit, ReadOnlyOutputIsRefusedAndKept) {
  Dir t;
  auto in = t.write("in.pdf", cli_test::numbered(2)).string();
  auto locked = t.path() / "locked.pdf";
  // The stream is a temporary that closes at the end of this statement, so "old" is on disk before
  // the mode changes. The write has to come first, since the file is read-only afterwards.
  std::ofstream(locked) << "old";
  ::chmod(locked.c_str(), 0444);
  // Only the file is made read-only, not its directory, so the refusal has to come from the file's
  // own mode. The content check at the end confirms that the old bytes were not replaced.
  auto r = run(kCli, {"edit", in, "--title", "T", "--out", locked.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quarn-cli: " + locked.string() + ": the file is read-only; save a copy with Save As\n");
  EXPECT_EQ(cli_test::slurp(locked), "old");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
