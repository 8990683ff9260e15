// combine, extract and split run as a user runs them, checked with qpdf and
// pdftotext as outside readers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>

#include "pdf_tools.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "run_util.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using cli_test::run;

// Each test starts this executable as a separate process and judges it by exit status, output
// streams and the files it leaves.
const std::string kCli = quarn_testkit::paths::cli_exe();

using cli_test::numbered;
using cli_test::qpdf_clean;
using cli_test::shell;
using cli_test::words;

// Hides the shared type of the same name inside this namespace, so each test just declares
// `TempDir t` and gets a folder labelled for this suite.
struct TempDir : cli_test::TempDir {
  TempDir() : cli_test::TempDir("assemble") {}
};

// Each plan is run on the same ten-page file, whose pages carry the words w1 to w10. The words
// read back from a part therefore show exactly which pages it holds and in which order.
TEST(Split, EveryAndBeforeMakeTheNamedParts) {
  TempDir t;
  auto ten = t.write("ten.pdf", numbered(10));
  // `plan` is an option followed by its value; the value, `plan[1]`, labels the failure messages.
  // `parts` is in the order the paths must be printed.
  struct Case {
    std::vector<std::string> plan;
    std::vector<std::pair<std::string, std::string>> parts;  // name, words
  };
  // `--every` counts pages per part and leaves the remainder to the last one: 10 pages by 4 give
  // 1-4, 5-8 and 9-10. `--before` starts a new part at each page named, so 3,7 cuts after pages 2
  // and 6. Order and repeats don't matter, and 1 and 11 cut nothing, because no page lies before
  // the first or after the last. A part of a single page is named by one number, `ten-p10.pdf`.
  const Case cases[] = {
      {{"--every", "4"}, {{"ten-p1-4.pdf", "w1 w2 w3 w4"}, {"ten-p5-8.pdf", "w5 w6 w7 w8"}, {"ten-p9-10.pdf", "w9 w10"}}},
      {{"--every", "+7"}, {{"ten-p1-7.pdf", "w1 w2 w3 w4 w5 w6 w7"}, {"ten-p8-10.pdf", "w8 w9 w10"}}},
      {{"--before", "3,7"}, {{"ten-p1-2.pdf", "w1 w2"}, {"ten-p3-6.pdf", "w3 w4 w5 w6"}, {"ten-p7-10.pdf", "w7 w8 w9 w10"}}},
      {{"--before", "7,3,3"}, {{"ten-p1-2.pdf", "w1 w2"}, {"ten-p3-6.pdf", "w3 w4 w5 w6"}, {"ten-p7-10.pdf", "w7 w8 w9 w10"}}},
      {{"--before", "1,11"}, {{"ten-p1-10.pdf", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10"}}},
      {{"--every", "9"}, {{"ten-p1-9.pdf", "w1 w2 w3 w4 w5 w6 w7 w8 w9"}, {"ten-p10.pdf", "w10"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder that does not exist yet, two levels deep.
    auto dir = t.path() / ("out" + std::to_string(++n)) / "parts";
    std::vector<std::string> args = {"split", ten.string()};
    args.insert(args.end(), c.plan.begin(), c.plan.end());
    args.insert(args.end(), {"--out-dir", dir.string()});
    auto r = run(kCli, args);
    ASSERT_EQ(r.status, 0) << c.plan[1] << ": " << r.err;
    // Collects the paths in page order while the parts are checked, so the comparison after the
    // loop covers the order and the line ends of standard output as well as the names.
    std::string expected;
    for (const auto& [name, text] : c.parts) {
      expected += (dir / name).string() + "\n";
      EXPECT_TRUE(qpdf_clean(dir / name)) << name;
      EXPECT_EQ(words(dir / name), text) << c.plan[1] << " " << name;
    }
    EXPECT_EQ(r.out, expected) << c.plan[1];
    // Counting the folder's entries catches what the checks by name can't see, such as an extra
    // part or a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              static_cast<long>(c.parts.size()));
  }
}

TEST(Split, WithoutOutDirWritesIntoTheCurrentFolder) {
  TempDir t;
  auto one = t.write("one.pdf", numbered(1));
  // The shell changes into the folder first, so that both the relative input name and the default
  // output folder are resolved there.
  auto r = run("/bin/sh", {"-c", "cd '" + t.path().string() + "' && exec '" + kCli + "' split one.pdf --every 5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The default folder shows up in the printed path as `./`. Asking for 5 pages per part of a
  // one-page file gives one part.
  EXPECT_EQ(r.out, "./one-p1.pdf\n");
  EXPECT_EQ(words(t.path() / "one-p1.pdf"), "w1");
}

// Files under the parts' names are replaced whole; a link under one is
// replaced by the part, and what it pointed at is left alone.
TEST(Split, FilesUnderThePartsNamesAreReplaced) {
  TempDir t;
  auto ten = t.write("ten.pdf", numbered(10));
  const fs::path dir = t.path() / "parts";
  fs::create_directories(dir);
  // Two names the run is about to use are taken beforehand: one by an ordinary file with other
  // content, the other by a link.
  std::ofstream(dir / "ten-p5-8.pdf") << "mine";
  // The link's target doesn't exist. A write that followed the link would create `elsewhere.pdf`,
  // which the check on that name further down would notice.
  fs::create_symlink(t.path() / "elsewhere.pdf", dir / "ten-p9-10.pdf");
  auto r = run(kCli, {"split", ten.string(), "--every", "4", "--out-dir", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "ten-p1-4.pdf").string() + "\n" + (dir / "ten-p5-8.pdf").string() + "\n" +
                       (dir / "ten-p9-10.pdf").string() + "\n");
  EXPECT_EQ(words(dir / "ten-p5-8.pdf"), "w5 w6 w7 w8");
  EXPECT_FALSE(fs::is_symlink(dir / "ten-p9-10.pdf"));
  EXPECT_EQ(words(dir / "ten-p9-10.pdf"), "w9 w10");
  EXPECT_FALSE(fs::exists(t.path() / "elsewhere.pdf"));
  // Splitting again into the same folder replaces its own earlier parts.
  auto again = run(kCli, {"split", ten.string(), "--every", "4", "--out-dir", dir.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  // Still three entries: the second run reused the names and added none beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(Split, ManyPartsAreAllWrittenInOrderEachWithItsOwnPage) {
  TempDir t;
  auto many = t.write("many.pdf", numbered(150));
  const fs::path dir = t.path() / "parts";
  auto r = run(kCli, {"split", many.string(), "--every", "1", "--out-dir", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  // The numbers in the names have no leading zeros, so a sorted folder listing would put p10
  // before p2. The expected output is therefore built by counting pages.
  for (int p = 1; p <= 150; ++p) expected += (dir / ("many-p" + std::to_string(p) + ".pdf")).string() + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 150);
  // Read back across the whole run, not only its first few parts.
  for (int p : {1, 64, 65, 100, 149, 150}) {
    // Reading back 150 files with outside tools would be slow, so the sample takes both ends and
    // some pages between, among them the neighbours 64 and 65.
    const auto part = dir / ("many-p" + std::to_string(p) + ".pdf");
    EXPECT_TRUE(qpdf_clean(part)) << part;
    EXPECT_EQ(words(part), "w" + std::to_string(p)) << part;
  }

}

// Each part is written and then its path printed, one part after another:
// a failure ends the run there, keeping the parts written before it and
// leaving the later names as they were, whether the failure is a part that
// cannot be written or a path that cannot be printed.
TEST(Split, AFailureStopsAtThePartItMet) {
  // Every case splits the same 70 pages into single-page parts in a folder of its own, and differs
  // only in what goes wrong and where.
  TempDir t;
  auto many = t.write("many.pdf", numbered(70));
  auto name = [](int p) { return "many-p" + std::to_string(p) + ".pdf"; };
  // `printed` and `written` are kept apart because a part reaches the disk before its path is
  // printed, so a failing output leaves one more part than paths.
  struct Case {
    std::string what;
    std::string shell;   // a redirection of standard output made by the shell
    bool reader_gone;    // standard output is a pipe nobody reads
    int locked;          // this part's name holds a read-only file; 0: none
    int status;
    int printed;         // paths on standard output, from the first part
    int written;         // parts on disk, from the first
    std::string err;     // standard error; for a refused part, what follows its path
  };
  // Writing to `/dev/full` always fails with "no space left", which gives a dependable output
  // error without filling a disk.
  const std::string full = "quarn-cli: stdout: No space left on device (os error 28)\n";
  // In the first two cases part 1 is on disk when printing its path fails, hence 0 printed and 1
  // written. In the last, part 66 can't be replaced, so parts 1 to 65 are both written and
  // printed.
  const Case cases[] = {
      {"full", ">/dev/full", false, 0, 1, 0, 1, full},
      // The reader going away ends the run quietly, as for any command.
      {"reader gone", "", true, 0, 0, 0, 1, ""},
      // The refused part is in the second of the rounds written together.
      {"read-only", "", false, 66, 1, 65, 65, ": the file is read-only; save a copy with Save As\n"},
  };
  for (const auto& c : cases) {
    const fs::path dir = t.path() / c.what;
    fs::create_directories(dir);
    // Files of later parts' names that were there before the run.
    std::ofstream(dir / name(2)) << "mine";
    // Page 70 is the last part and no case gets that far, so this file must survive each run. The
    // one under part 2 survives only where the run stops at part 1.
    std::ofstream(dir / name(70)) << "mine";
    if (c.locked) {
      std::ofstream(dir / name(c.locked)) << "mine";
      ::chmod((dir / name(c.locked)).c_str(), 0444);
    }
    const std::vector<std::string> args = {"split", many.string(), "--every", "1", "--out-dir", dir.string()};
    cli_test::Run r;
    // A run without a redirection starts the program directly, with the helper able to take the
    // reader away; a redirection needs a shell to make it.
    if (c.shell.empty()) {
      cli_test::Io io;
      io.stdout_reader_gone = c.reader_gone;
      r = run(kCli, args, io);
    } else {
      std::string line = "'" + kCli + "'";
      // Each argument is quoted on its own, so a space in the temporary path doesn't split it,
      // while the redirection is appended unquoted for the shell to act on.
      for (const auto& a : args) line += " '" + a + "'";
      r = run("/bin/sh", {"-c", line + " " + c.shell});
    }
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    std::string out;
    for (int p = 1; p <= c.printed; ++p) out += (dir / name(p)).string() + "\n";
    // With the reader gone nothing was collected, so there is no output to compare.
    if (!c.reader_gone) {
      EXPECT_EQ(r.out, out) << c.what;
    }
    // The refused part's path depends on the temporary folder and can't stand in the table, so it
    // is put together here; the other cases give their whole message.
    EXPECT_EQ(r.err, c.locked ? "quarn-cli: " + (dir / name(c.locked)).string() + c.err : c.err) << c.what;
    // A set, because the names overlap. In the read-only case parts 1 to 65 already include 2, and
    // adding 66 and 70 makes 67 names; the other two cases leave 1, 2 and 70.
    std::set<std::string> expected = {name(2), name(70)};
    if (c.locked) expected.insert(name(c.locked));
    for (int p = 1; p <= c.written; ++p) expected.insert(name(p));
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(dir)) present.insert(e.path().filename().string());
    EXPECT_EQ(present, expected) << c.what << ": no later part, no staging file";
    for (int p = 1; p <= c.written; ++p) EXPECT_EQ(words(dir / name(p)), "w" + std::to_string(p)) << c.what << " " << p;
    // Where only part 1 was written, the earlier file under part 2 must be untouched; in the
    // read-only case it was rightly replaced, which the words check above has covered.
    if (c.written < 2) {
      EXPECT_EQ(cli_test::slurp(dir / name(2)), "mine") << c.what;
    }
    EXPECT_EQ(cli_test::slurp(dir / name(70)), "mine") << c.what;
    if (c.locked) {
      // The refused file must keep its content too, not merely its name.
      EXPECT_EQ(cli_test::slurp(dir / name(c.locked)), "mine") << c.what;
    }
  }
}

TEST(Extract, PagesInTheOrderGivenWithRepeats) {
  TempDir t;
  auto in = t.write("in.pdf", numbered(4));
  auto out = t.path() / "out.pdf";
  // The list is out of order and names page 1 twice, so sorting it or dropping repeats would both
  // show in the words read back.
  auto r = run(kCli, {"extract", in.string(), "--pages", "3,1,1", "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(words(out), "w3 w1 w1");
  EXPECT_EQ(words(out), words(in).empty() ? "" : "w3 w1 w1");
  std::string qpdf_out = (t.path() / "q.pdf").string();
  // qpdf makes the same selection from the same input, where `.` stands for the input file, so the
  // result is also compared with another tool's and not only with a fixed text.
  std::system(("qpdf '" + in.string() + "' --pages . 3,1,1 -- '" + qpdf_out + "'").c_str());
  EXPECT_EQ(words(out), words(qpdf_out));
}

TEST(Combine, BookmarkPerInputTitledWithItsStem) {
  TempDir t;
  // The second argument replaces the `w` in the page words, giving a1, a2 and b1 to b3, so pages
  // of the two inputs can be told apart.
  auto a = t.write("first.pdf", numbered(2, "a"));
  auto b = t.write("second.pdf", numbered(3, "b"));
  auto out = t.path() / "both.pdf";
  // The first file is given twice: its pages must appear twice, and so must its bookmark, rather
  // than being merged into one.
  auto r = run(kCli, {"combine", a.string(), b.string(), a.string(), "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(words(out), "a1 a2 b1 b2 b3 a1 a2");
  // Parsing without exceptions turns bad or empty qpdf output into a discarded value, so the
  // assertion below reports it instead of a throw.
  auto json = nlohmann::json::parse(shell("qpdf --json --json-key=outlines '" + out.string() + "'"), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  std::vector<std::string> titles;
  // Only the top level of the outline is read, as each input is expected to add one entry there.
  for (const auto& item : json["outlines"]) titles.push_back(item["title"].get<std::string>());
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "second", "first"}));
}

TEST(Assemble, RefusalsSayWhyAndWriteNothing) {
  TempDir t;
  auto ten = t.write("ten.pdf", numbered(10)).string();
  // Exists but holds no PDF, unlike `missing`, which is only a path, so that the two kinds of
  // unusable input can be told apart by their messages.
  auto junk = t.write("junk.pdf", quarn_testkit::to_bytes("not a pdf")).string();
  auto missing = (t.path() / "missing.pdf").string();
  auto out = (t.path() / "out.pdf").string();
  // `err` leaves out the program name in front and the line feed at the end, which the loop adds.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The number cases mark the edge of what is accepted: a single plus sign, as in `+7` in the
  // split test above, is fine, but `++5` is not. Giving both `--every` and `--before` draws the
  // same message as giving neither. A trailing `--pages` with no value is reported as missing, and
  // page 11 is one past the end of the ten-page file.
  const Case cases[] = {
      {{"split", ten, "--every", "0"}, "bad --every: expected a positive whole number of pages, got \"0\""},
      {{"split", ten, "--every", "-2"}, "bad --every: expected a positive whole number of pages, got \"-2\""},
      {{"split", ten, "--every", "++5"}, "bad --every: expected a positive whole number of pages, got \"++5\""},
      {{"split", ten, "--every", "2", "--before", "3"}, "split: give either --every N or --before PAGES"},
      {{"split", ten}, "split: give either --every N or --before PAGES"},
      {{"split", "--every", "2"}, "split: missing file"},
      {{"split", ten, "--before", "0"}, "bad page number \"0\""},
      {{"combine", ten, "--out", out}, "combine: give at least two input files"},
      {{"combine", ten, ten}, "combine: missing --out"},
      {{"combine", ten, missing, "--out", out}, missing + ": No such file or directory (os error 2)"},
      {{"extract", "--pages", "1", "--out", out}, "extract: missing file"},
      {{"extract", ten, "--pages", "1"}, "extract: missing --out"},
      {{"extract", ten, "--out", out, "--pages"}, "extract: missing --pages"},
      {{"extract", ten, "--out", out, "--pages", "11"}, "page 11 does not exist"},
  };
  for (const auto& c : cases) {
    auto r = run(kCli, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.err;
    EXPECT_EQ(r.err, "quarn-cli: " + c.err + "\n") << c.args[0];
    EXPECT_EQ(r.out, "");
  }
  // combine takes no password; an input that is not a PDF is named.
  auto password = run(kCli, {"combine", ten, ten, "--password", "x", "--out", out});
  EXPECT_EQ(password.status, 1);
  // Only the option's name is looked for, which leaves the rest of the wording free to change.
  EXPECT_NE(password.err.find("--password"), std::string::npos) << password.err;
  auto not_pdf = run(kCli, {"combine", ten, junk, "--out", out});
  EXPECT_EQ(not_pdf.status, 1);
  // The input is named by its stem, `junk`, not by its path, and the reason after the colon is
  // left open.
  EXPECT_TRUE(not_pdf.err.starts_with("quarn-cli: couldn't use junk: ")) << not_pdf.err;
  // Nothing was written by any refusal.
  EXPECT_FALSE(fs::exists(out));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(t.path())) files += e.is_regular_file() ? 1 : 0;
  // The two are the inputs `ten.pdf` and `junk.pdf`; a third would be something a refused run left
  // in this folder.
  EXPECT_EQ(files, 2u);
}

TEST(Assemble, OutputKeepsItsModeAndReadOnlyTargetsAreRefused) {
  TempDir t;
  auto in = t.write("in.pdf", numbered(2)).string();
  auto kept = t.path() / "kept.pdf";
  // The target must exist beforehand with a mode of its own. 0600 is narrower than the usual mode
  // of a new file, so a replacement that didn't carry the mode over would show.
  std::ofstream(kept) << "old";
  ::chmod(kept.c_str(), 0600);
  auto r = run(kCli, {"extract", in, "--pages", "2", "--out", kept.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // `st_mode` also holds the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(words(kept), "w2");
  // No temporary file may stay beside the output once the run has succeeded.
  for (const auto& e : fs::directory_iterator(t.path()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".quarn-tmp")) << e.path();

  auto locked = t.path() / "locked.pdf";
  std::ofstream(locked) << "old";
  ::chmod(locked.c_str(), 0444);
  auto refused = run(kCli, {"extract", in, "--pages", "1", "--out", locked.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "quarn-cli: " + locked.string() + ": the file is read-only; save a copy with Save As\n");
  // The refusal must come before the target is touched, so the old content is still there in full.
  EXPECT_EQ(cli_test::slurp(locked), "old");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
