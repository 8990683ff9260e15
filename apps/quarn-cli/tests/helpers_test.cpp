/*
 * Calls the command line's helpers in process and compares their results with exact values: option
 * checks, page lists, number and text formatting, UTF-8 repair, status codes, file collection, and
 * PDF reading and writing. Many tests loop over a table of inputs, and most failures are matched
 * by their full message, so rewording an error in a helper fails a test here. The tests that touch
 * the disk each build their own TempDir, and no test leaves state for another, so they may run in
 * any order.
 */
#include <gtest/gtest.h>

#include "quarn_create/picture.hpp"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "quarn_cli/check.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cli/entry.hpp"
#include "quarn_cli/options.hpp"
#include "quarn_create/picture.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_cli;

// Flattens the outcome to one string, "ok" or the error message, so that a table row can state
// either with a single field.
std::string validate(std::vector<std::string> args, bool with_root = false) {
  // The bool says whether the option takes a value. The two tables differ in more than --root: the
  // rooted one has no --full.
  static constexpr options::OptionSpec table[] = {{"--out", true}, {"--page", true}, {"--full", false}};
  static constexpr options::OptionSpec rooted[] = {{"--out", true}, {"--page", true}, {"--root", true}};
  auto r = with_root ? options::validate_options("cmd", args, rooted) : options::validate_options("cmd", args, table);
  return r ? "ok" : r.error().message();
}

TEST(Options, Validation) {
  struct Case {
    std::vector<std::string> args;
    bool root;
    std::string want;
  };
  // A --page without a value passes while --out in the same place is refused, so a missing value
  // is an error for some options only. Only a double dash marks an option: "-", "-5" and "-x" pass
  // as plain arguments. "--out=x" is looked up whole, so it is unknown. In the row with "--bogus"
  // the message is about --root, which shows that --root is checked before unknown names are
  // reported.
  const Case cases[] = {
      {{"a.pdf", "--out", "x.pdf", "--full"}, false, "ok"},
      {{"--out"}, false, "cmd: --out needs a value"},
      {{"--out", ""}, false, "cmd: --out needs a value"},
      {{"--out", "--page"}, false,
       "cmd: --out needs a value and `--page` is another option; write `./--page` for a file of that name"},
      {{"--out", "-"}, false, "ok"},
      {{"--page"}, false, "ok"},
      {{"--page", "--dpi"}, false, "ok"},
      {{"--Out", "x"}, false, "cmd: unknown option --Out"},
      {{"--out=x"}, false, "cmd: unknown option --out=x"},
      {{"--"}, false, "cmd: unknown option --"},
      {{"-", "-5", "-x"}, false, "ok"},
      {{"--root"}, false, "cmd: unknown option --root"},
      {{"--root", "-"}, true, "ok"},
      {{"--root", "--out"}, true, "cmd: --root needs a directory value"},
      {{"--bogus", "--root"}, true, "cmd: --root needs a directory value"},
      {{"--root", "a", "--page", "--root"}, true, "cmd: --root may only be supplied once"},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.args, c.root), c.want) << ::testing::PrintToString(c.args);
}

TEST(Options, PositionalAndFlag) {
  static constexpr options::OptionSpec table[] = {{"--out", true}, {"--full", false}};
  // The values of --out are skipped along with it, so "second" and "fourth" are not positional.
  // --full takes no value, so the --out after it is still read as an option.
  std::vector<std::string> args = {"first", "--out", "second", "third", "--full", "--out", "fourth"};
  auto pos = options::positional(args, table);
  EXPECT_EQ(pos, (std::vector<std::string_view>{"first", "third"}));
  // The first of two --out values wins, not the last.
  EXPECT_EQ(options::flag(args, "--out"), "second");
  std::vector<std::string> last = {"x", "--page"};
  // An option at the very end with nothing after it reads as absent, not as an empty value.
  EXPECT_EQ(options::flag(last, "--page"), std::nullopt);
}

TEST(Helpers, PageList) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> want;
    std::string error;
  };
  // Pages are typed from 1 and returned from 0, so "5-8" gives 4, 5, 6, 7. Repeats are kept: "3,3"
  // gives {2, 2}. A message quotes the piece that failed and not the whole list, so "1," complains
  // of the empty piece after the comma. An empty error field marks a row that must succeed.
  const Case cases[] = {
      {"1,3,5-8", {0, 2, 4, 5, 6, 7}, ""},
      {"3,3", {2, 2}, ""},
      {" 2 - 4 ", {1, 2, 3}, ""},
      {"+2", {1}, ""},
      {"0", {}, "bad page number \"0\""},
      {"a", {}, "bad page number \"a\""},
      {"", {}, "bad page number \"\""},
      {"1,", {}, "bad page number \"\""},
      {"1-", {}, "bad page number \"1-\""},
      {"-3", {}, "bad page number \"-3\""},
      {"1-2-3", {}, "bad page number \"1-2-3\""},
      {"5-3", {}, "bad page range \"5-3\": it ends before it starts"},
      {"1-1000001", {}, "bad page range \"1-1000001\": more than 1000000 pages"},
      {"1-999999999", {}, "bad page range \"1-999999999\": more than 1000000 pages"},
      // The whole list is capped too, not only each range.
      {"1-1000000,1", {}, "bad page list: more than 1000000 pages in all"},
      {"1-600000,1-600000", {}, "bad page list: more than 1000000 pages in all"},
      {"99999999999999999999", {}, "bad page number \"99999999999999999999\""},
  };
  for (const auto& c : cases) {
    auto r = commands::page_list(c.text);
    if (c.error.empty()) {
      // This has to stop the test on failure, because the next line dereferences the result.
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
      EXPECT_EQ(*r, c.want) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Lists exactly at the cap must pass: 999999 + 1 and 500000 + 500000 are both 1000000. The last
  // list names the same pages twice, so repeats count towards the cap.
  for (const char* text : {"1-1000000", "1-999999,7", "1-500000,1-500000"}) {
    auto million = commands::page_list(text);
    ASSERT_TRUE(million.has_value()) << text;
    EXPECT_EQ(million->size(), 1000000u) << text;
  }
}

TEST(Helpers, FileStemAndQuoting) {
  EXPECT_EQ(commands::file_stem("dir/scan.pdf"), "scan");
  // A leading dot starts a name, not an extension.
  EXPECT_EQ(commands::file_stem(".profile"), ".profile");
  EXPECT_EQ(commands::file_stem("notes."), "notes");
  EXPECT_EQ(commands::file_stem("a.b.pdf"), "a.b");
  EXPECT_EQ(commands::file_stem("README"), "README");
  // The last component ".." is no file name, so the text comes back whole.
  EXPECT_EQ(commands::file_stem("x/.."), "x/..");
  EXPECT_EQ(commands::quoted("a\"b\\c\t\r\n"), "\"a\\\"b\\\\c\\t\\r\\n\"");
  // The length is given because a string built from the bare literal would end at the NUL. NUL has
  // its own short escape, and the other control byte is written as its code in braces.
  EXPECT_EQ(commands::quoted(std::string("\0\x01", 2)), "\"\\0\\u{1}\"");
  EXPECT_EQ(commands::quoted("пример"), "\"пример\"");
}

TEST(Helpers, NumbersFromText) {
  EXPECT_EQ(commands::parse_unsigned("+3"), 3u);
  // The last text is 2^64, one more than 64 bits can hold: overflow is refused and does not wrap
  // to 0.
  for (auto bad : {"", "+", "-1", "1.5", " 1", "x", "18446744073709551616"})
    EXPECT_EQ(commands::parse_unsigned(bad), std::nullopt) << bad;
  EXPECT_EQ(commands::parse_float("1e2"), 100.0f);
  EXPECT_EQ(commands::parse_float(".5"), 0.5f);
  EXPECT_EQ(commands::parse_float("-72"), -72.0f);
  // Infinity and nan count as numbers at this level; parse_dpi below is what turns them down.
  EXPECT_TRUE(std::isinf(*commands::parse_float("Infinity")));
  EXPECT_TRUE(std::isnan(*commands::parse_float("nan")));
  // The whole text has to be a number: "1e" lacks its exponent digits, hexadecimal is not taken,
  // and a space on either side is refused.
  for (auto bad : {"", ".", "abc", "1e", "0x10", " 1", "1 "}) EXPECT_EQ(commands::parse_float(bad), std::nullopt) << bad;
  // A positive subnormal is a positive number.
  EXPECT_TRUE(commands::parse_dpi("1e-40").has_value());
  // Whatever the reason, the message is the same and quotes the text as typed. "1e40" is refused
  // because the largest float is about 3.4e38.
  for (auto bad : {"0", "-72", "nan", "inf", "abc", "1e40"}) {
    auto r = commands::parse_dpi(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().message(),
              std::string("bad --dpi: expected a positive number of dots per inch, got \"") + bad + "\"");
  }
  EXPECT_EQ(commands::float_text(96.0f), "96");
  EXPECT_EQ(commands::float_text(150.5f), "150.5");
  // The nearest float to 1e20 is 100000002004087734272, yet the text has only the digits needed to
  // name it, padded with zeros and without an exponent.
  EXPECT_EQ(commands::float_text(1e20f), "100000000000000000000");
  EXPECT_EQ(commands::float_text(0.001f), "0.001");
  EXPECT_EQ(commands::float_text(1e-7f), "0.0000001");
}

TEST(Entry, Utf8Arguments) {
  EXPECT_TRUE(valid_utf8("plain ascii, кириллица, 漢字, 🙂"));
  EXPECT_FALSE(valid_utf8("\xff"));
  EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(valid_utf8("\xc0\xaf"));      // overlong
  // The escape ends before "z" because that is no hexadecimal digit; a letter from a to f there
  // would become part of it.
  EXPECT_EQ(lossy_utf8("a\xffz"), "a\uFFFDz");
  // A truncated sequence is one replacement, not one per byte.
  EXPECT_EQ(lossy_utf8("a\xe2\x82z"), "a\uFFFDz");
}

TEST(Check, StatusCodes) {
  // The first four runs of letters and digits, in lower case.
  EXPECT_EQ(check::open_error_status("the file is not a readable PDF: no header"), "open-error:the-file-is-not");
  // Two spaces make one hyphen, so a run of separators never leaves an empty word.
  EXPECT_EQ(check::open_error_status("Bad  header"), "open-error:bad-header");
  EXPECT_EQ(check::open_error_status("..."), "open-error:");
  // Letters of any script are letters; other signs split like spaces.
  EXPECT_EQ(check::open_error_status("ФАЙЛ — не PDF… 2"), "open-error:файл-не-pdf-2");
  // Keeps the part before the colon, which brings all open errors under one key whatever their
  // words.
  EXPECT_EQ(check::status_key("open-error:the-file-is-not"), "open-error");
  EXPECT_EQ(check::status_key("ok"), "ok");
}

using TempDir = quarn_testkit::TempDir;

TEST(Check, CollectsPdfFilesOnceInSortedOrder) {
  TempDir t;
  // "c.txt" and ".pdf" must not be collected: the second is a bare name without an extension.
  // "a.PDF" must be, so case is ignored.
  for (auto n : {"b.pdf", "a.PDF", "c.txt", ".pdf"}) t.touch(n);
  fs::create_directories(t.path() / "sub");
  t.touch("sub/d.pdf");
  // The link leads back to the top folder, so a walk that followed it would meet the same files
  // again under sub/loop.
  fs::create_directory_symlink(t.path(), t.path() / "sub" / "loop");
  // A path that does not exist is kept when its name ends in .pdf and dropped otherwise.
  auto files = check::collect_files(std::vector<std::string>{t.path().string(), "missing.pdf", "missing.txt"});
  std::vector<fs::path> want = {t.path() / "a.PDF", t.path() / "b.pdf", t.path() / "sub" / "d.pdf", "missing.pdf"};
  // Compares component by component. Whole strings would order differently, since '-' sorts before
  // '/': "sub-x.pdf" would come before "sub/d.pdf", while by component "sub" comes first.
  std::sort(want.begin(), want.end(), [](const fs::path& a, const fs::path& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
  });
  EXPECT_EQ(files, want);
}

// A child that cannot be started is a harness error of its file; the run
// goes on and succeeds, with the record in the report.
TEST(Check, ChildThatCannotStartIsAHarnessError) {
  TempDir t;
  auto file = t.touch("a.pdf");
  auto report = t.path() / "report.json";
  std::vector<std::string> args = {file.string(), "--json", report.string()};
  ::testing::internal::CaptureStderr();
  auto r = check::check_with(args, t.path() / "no-such-program");
  // The text is taken before the first assertion, because an early return would leave standard
  // error captured.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(err, "[1/1] harness-error                " + file.string() +
                     "  No such file or directory (os error 2)\n\nchecked 1 files: {\"harness-error\": 1}\n");
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The keys are in alphabetical order and no newline follows the closing bracket.
  EXPECT_EQ(text, "[\n  {\n    \"detail\": \"No such file or directory (os error 2)\",\n    \"file\": \"" + file.string() +
                      "\",\n    \"status\": \"harness-error\"\n  }\n]");
}

TEST(Helpers, ReadAndWritePdf) {
  TempDir t;
  auto missing = commands::read((t.path() / "none.pdf").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), (t.path() / "none.pdf").string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(commands::read(t.path().string()).has_value());

  auto target = t.path() / "out.pdf";
  // The lengths differ, so bytes left over from the first write would show in the comparison.
  std::vector<std::uint8_t> first = {'a'}, second = {'b', 'c'};
  ASSERT_TRUE(commands::write_pdf(target.string(), first).has_value());
  // A private file stays private; the staging file is gone.
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(commands::write_pdf(target.string(), second).has_value());
  EXPECT_EQ(**commands::read(target.string()), second);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
  ::chmod(target.c_str(), 0444);
  // Renaming over a file needs write permission on the folder, not on the file, so the mode alone
  // would not stop a staged replacement. The refusal must also leave the old bytes and no extra
  // file, as checked below.
  auto refused = commands::write_pdf(target.string(), first);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), target.string() + ": the file is read-only; save a copy with Save As");
  EXPECT_EQ(**commands::read(target.string()), second);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
