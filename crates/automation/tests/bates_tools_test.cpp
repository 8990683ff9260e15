/*
 * Runs the doc_bates_multi tool against small generated PDFs and checks both the JSON it returns
 * and the files it writes, which are reopened so that the stamped text can be extracted. Inputs
 * and outputs live in the fixture's folder, and out starts empty for each test, so several tests
 * use its emptiness as proof that a dry or refused run wrote nothing. Refusals are compared by
 * exact message, which also fixes the order of the checks: arguments first, then output paths,
 * then the inputs themselves. The last test skips the tool and calls the publishing step directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../src/families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Kind = quarn_automation::error::ToolError::Kind;
using Json = nlohmann::json;

namespace {

// Each page draws its own 1-based number as text, so the text extracted from a page tells which
// page it was: a count of 3 gives Page 1, Page 2 and Page 3.
quarn_testkit::Bytes pages_pdf(int count) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= count; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET");
  return b.build();
}

class BatesTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    // The out folder has to exist beforehand, because the tool refuses an output whose directory
    // is missing. The page counts 3, 2 and 1 let a test derive its expected number ranges from the
    // file names.
    fs::create_directories(dir / "out");
    write("three.pdf", pages_pdf(3));
    write("two.pdf", pages_pdf(2));
    write("one.pdf", pages_pdf(1));
    write("junk.pdf", "not a PDF");
  }
  // If the call unexpectedly succeeds there is no error to read, so the failure is recorded and a
  // placeholder pair is returned. No test here expects UnknownTool or an empty message, so the
  // caller's own comparison fails as well.
  std::pair<Kind, std::string> refused(Json args) {
    auto out = a.call("doc_bates_multi", args);
    EXPECT_FALSE(out) << args.dump();
    if (out) return {Kind::UnknownTool, ""};
    return {out.error().kind(), out.error().message()};
  }
  // The text of each page of a written file, opened as a further document.
  std::vector<std::string> texts(const std::string& file) {
    // Nothing here closes the document again, so each call leaves one more open in the session. A
    // check on the number of open documents has to come before the first call.
    Json out = value("text_extract", {{"doc", open_doc(file)}});
    std::vector<std::string> list;
    for (const auto& p : out["pages"]) list.push_back(p["text"]);
    return list;
  }
  static Json entry(const std::string& input, const std::string& output) {
    return Json{{"input", input}, {"output", output}};
  }
};

TEST_F(BatesTools, OneSequenceRunsAcrossTheFiles) {
  // Opened in the session before the run, so the document count further down can tell the run's
  // own documents from the one the user had open.
  ASSERT_TRUE(a.call("doc_open", {{"path", "two.pdf"}}));
  // An input may appear twice as long as its outputs differ. From 100, the three pages of the
  // first entry take 100 to 102, the two of the second 103 and 104, and the repeated file goes on
  // with 105 to 107.
  const Json files = Json::array(
      {entry("three.pdf", "out/a.pdf"), entry("two.pdf", "out/b.pdf"), entry("three.pdf", "out/c.pdf")});
  Json dry = value("doc_bates_multi", {{"files", files}, {"start_number", 100}, {"dry_run", true}});
  EXPECT_EQ(dry, Json::parse(R"({"dry_run": true, "files": [
      {"first": 100, "input": "three.pdf", "last": 102, "output": "out/a.pdf", "pages": 3},
      {"first": 103, "input": "two.pdf", "last": 104, "output": "out/b.pdf", "pages": 2},
      {"first": 105, "input": "three.pdf", "last": 107, "output": "out/c.pdf", "pages": 3}]})"));
  // The real run below uses the same output paths, so a file left by the dry run would also make
  // that run refuse.
  EXPECT_TRUE(fs::is_empty(dir / "out"));

  // A lone > in the suffix is accepted; only >> is refused. With digits left out the number is
  // padded to six places, so 103 is stamped as AB-000103>Z.
  Json done = value("doc_bates_multi",
                    {{"files", files}, {"start_number", 100}, {"prefix", "AB-"}, {"suffix", ">Z"}});
  EXPECT_EQ(done["completed"], 3);
  EXPECT_EQ(done["failed"], 0);
  EXPECT_EQ(done["dry_run"], false);
  ASSERT_EQ(done["files"].size(), 3u);
  // The real run reports the resolved path, while the dry run above repeats the output as it was
  // written in the call.
  EXPECT_EQ(done["files"][1]["output"], (fs::canonical(dir) / "out/b.pdf").string());
  EXPECT_EQ(done["files"][1]["status"], "ok");
  EXPECT_FALSE(done["files"][1].contains("error"));
  // The documents of the run are gone again; the session's own is untouched.
  EXPECT_EQ(value("doc_list", Json::object())["documents"].size(), 1u);

  const auto b = texts("out/b.pdf");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NE(b[0].find("AB-000103>Z"), std::string::npos) << b[0];
  EXPECT_NE(b[1].find("AB-000104>Z"), std::string::npos) << b[1];
  // The number is added to the page, and the text that was there before is still found.
  EXPECT_NE(b[1].find("Page 2"), std::string::npos);
  // Index 2 is the third page of an entry that starts at 105, hence 107.
  EXPECT_NE(texts("out/c.pdf")[2].find("AB-000107>Z"), std::string::npos);
  // Nothing is replaced: the same call again stops at the first output.
  EXPECT_EQ(refused({{"files", files}}).second, "output already exists; refusing to replace it: out/a.pdf");
}

TEST_F(BatesTools, ArgumentsAreCheckedInOrder) {
  const Json one = Json::array({entry("one.pdf", "out/x.pdf")});
  // Exactly the longest affix accepted; one more byte, as in the prefix row below, makes it 129
  // and is refused.
  const std::string affix(128, 'x');
  // Each row pairs arguments with the message they must produce. The 1001 entries are identical
  // and so share one output path too, which shows that the count is checked before duplicate
  // outputs. A start_number of 2.0 is refused although it is whole, because it arrives as a JSON
  // float and not as an integer.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"files", "one.pdf"}}, "files must be an array"},
      {{{"files", Json::array()}}, "files must contain 1 to 1000 entries"},
      {{{"files", Json(1001, entry("one.pdf", "out/x.pdf"))}}, "files must contain 1 to 1000 entries"},
      {{{"files", one}, {"start_number", 0}}, "start_number must be a whole number of at least 1"},
      {{{"files", one}, {"start_number", -3}}, "start_number must be a whole number of at least 1"},
      {{{"files", one}, {"start_number", 2.0}}, "start_number must be a whole number of at least 1"},
      {{{"files", one}, {"start_number", "5"}}, "start_number must be a whole number of at least 1"},
      {{{"files", one}, {"digits", "6"}}, "digits must be an integer"},
      {{{"files", one}, {"digits", 0}}, "digits must be from 1 to 12"},
      {{{"files", one}, {"digits", 13}}, "digits must be from 1 to 12"},
      {{{"files", one}, {"prefix", 5}}, "prefix must be a string"},
      {{{"files", one}, {"suffix", true}}, "suffix must be a string"},
      {{{"files", one}, {"prefix", affix + "x"}},
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      {{{"files", one}, {"suffix", "a#b"}},
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      {{{"files", one}, {"suffix", "a>>"}},
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      {{{"files", one}, {"dry_run", "yes"}}, "dry_run must be true or false"},
      {{{"files", Json::array({"one.pdf"})}}, "each file needs a non-empty input path"},
      {{{"files", Json::array({Json{{"input", ""}, {"output", "out/x.pdf"}}})}},
       "each file needs a non-empty input path"},
      {{{"files", Json::array({Json{{"input", "one.pdf"}}})}}, "each file needs a non-empty output path"},
      {{{"files", Json::array({Json{{"input", "one.pdf"}, {"output", 3}}})}},
       "each file needs a non-empty output path"},
  };
  for (const auto& [args, message] : cases) {
    auto [kind, text] = refused(args);
    EXPECT_EQ(kind, Kind::InvalidArgument) << args.dump();
    EXPECT_EQ(text, message) << args.dump();
  }
  // Limits counted in bytes: 128 two-byte letters are too many, 128 bytes are not.
  std::string wide;
  // One two-byte letter per round: 64 rounds give 128 bytes in only 64 letters.
  for (int i = 0; i < 64; ++i) wide += "\xc3\xa9";
  // The suffix is 129 bytes long here, so its length is what gets it refused; the single > would
  // be allowed.
  EXPECT_FALSE(a.call("doc_bates_multi",
                      {{"files", one}, {"prefix", wide}, {"suffix", affix + ">"}, {"dry_run", true}}));
  // Prefix and suffix are measured separately: 128 bytes each pass, though together they come to
  // 256.
  EXPECT_TRUE(
      a.call("doc_bates_multi", {{"files", one}, {"prefix", wide}, {"suffix", affix}, {"dry_run", true}}));
  // 65 letters but 129 bytes, so a limit that counted letters would let this through.
  EXPECT_FALSE(a.call("doc_bates_multi", {{"files", one}, {"prefix", wide + "x"}, {"dry_run", true}}));
}

TEST_F(BatesTools, OutputsAreCheckedBeforeAnyInputIsRead) {
  // A file of zero bytes still counts as an existing output: presence decides, not size.
  write("out/empty.pdf", "");
  // junk.pdf would fail to open: every message below comes before reading it.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::array({entry("junk.pdf", "out/new.pdf"), entry("one.pdf", "out/empty.pdf")}),
       "output already exists; refusing to replace it: out/empty.pdf"},
      {Json::array({entry("junk.pdf", "out")}), "output already exists; refusing to replace it: out"},
      {Json::array({entry("junk.pdf", "missing/new.pdf")}),
       "output directory does not exist: " + (fs::canonical(dir) / "missing").string()},
      // The paths are compared as resolved and named as written.
      {Json::array({entry("junk.pdf", "out/same.pdf"), entry("one.pdf", "out//same.pdf")}),
       "two files use the same output path: out//same.pdf"},
      {Json::array({entry("junk.pdf", "out/../out/dup.pdf"), entry("one.pdf", "out/x.pdf"),
                    entry("two.pdf", "./out/dup.pdf")}),
       "two files use the same output path: ./out/dup.pdf"},
  };
  for (const auto& [files, message] : cases) {
    auto [kind, text] = refused({{"files", files}});
    // Path refusals carry Failed, while the malformed arguments in the test above carry
    // InvalidArgument.
    EXPECT_EQ(kind, Kind::Failed) << files.dump();
    EXPECT_EQ(text, message) << files.dump();
  }
  // An output that is another entry's input is a different case: the input
  // does exist, so it is caught as an existing output first.
  EXPECT_EQ(
      refused({{"files", Json::array({entry("one.pdf", "out/z.pdf"), entry("two.pdf", "one.pdf")})}}).second,
      "output already exists; refusing to replace it: one.pdf");
  // With an acceptable output the run gets as far as junk.pdf itself and fails there. This shows
  // that the rows above were stopped earlier, by their outputs.
  EXPECT_EQ(refused({{"files", Json::array({entry("junk.pdf", "out/new.pdf")})}}).first, Kind::Failed);
  // Without a root folder an input is not looked at while checking, so an
  // output naming a later entry's input is caught by comparing the paths.
  Automation loose;
  // The two are the same path part by part; the message names the output
  // as written.
  const std::string input = (dir / "out" / "later.pdf").string();
  const std::string output = dir.string() + "/out//later.pdf";
  // No file later.pdf exists, so the first output passes the check for existing files, and only
  // the comparison with the second entry's input can refuse it.
  auto named =
      loose.call("doc_bates_multi", {{"files", Json::array({entry((dir / "one.pdf").string(), output),
                                                            entry(input, (dir / "out/b.pdf").string())})}});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().message(),
            "output " + output + " names an input file; choose a separate output path");
  EXPECT_EQ(fs::directory_iterator(dir / "out")->path().filename(), "empty.pdf");
}

// A signed file can't be rewritten: its entry reports the engine's refusal
// while the files around it are written and keep their numbers.
TEST_F(BatesTools, AFileTheEngineWontRewriteIsReportedAlone) {
  quarn_testkit::PdfBuilder b;
  // The page and the form refer to the signature field by object number, so that number is
  // reserved before the field has any content. b.set fills it in once the number of the signature
  // dictionary, which the field points to with /V, is known.
  auto field = b.reserve();
  auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /FT /Sig /T (sig) /V " + std::to_string(sig) + " 0 R /Subtype /Widget /Rect [0 0 1 1] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>");
  write("signed.pdf", b.build());
  // The call as a whole succeeds even though one entry fails; the failure shows in that entry's
  // status and in the failed count.
  Json done = value("doc_bates_multi",
                    {{"files", Json::array({entry("two.pdf", "out/a.pdf"), entry("signed.pdf", "out/b.pdf"),
                                            entry("one.pdf", "out/c.pdf")})}});
  EXPECT_EQ(done["completed"], 2);
  EXPECT_EQ(done["failed"], 1);
  const Json& files = done["files"];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]["status"], "ok");
  EXPECT_EQ(files[1]["status"], "error");
  EXPECT_FALSE(files[1]["error"].get<std::string>().empty());
  EXPECT_EQ(files[1]["input"], "signed.pdf");
  EXPECT_EQ(files[2]["status"], "ok");
  // Without start_number the sequence begins at 1. two.pdf takes 1 and 2, the single page of
  // signed.pdf keeps 3 although no file is written for it, and one.pdf therefore starts at 4.
  EXPECT_EQ(files[2]["first"], 4);
  EXPECT_TRUE(fs::exists(dir / "out/a.pdf"));
  EXPECT_FALSE(fs::exists(dir / "out/b.pdf"));
  EXPECT_NE(texts("out/c.pdf")[0].find("000004"), std::string::npos);
}

// The engine opens no document without pages, so such a file stops the run
// in the preflight with the engine's reason; the other file is not written.
TEST_F(BatesTools, AFileWithoutPagesStopsTheRun) {
  quarn_testkit::PdfBuilder b;
  // The page tree and catalog are built by hand, since add_page would give the document a page.
  const auto pages = b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  write("empty.pdf", b.build());
  EXPECT_EQ(
      refused({{"files", Json::array({entry("one.pdf", "out/a.pdf"), entry("empty.pdf", "out/b.pdf")})}})
          .second,
      "the file is not a readable PDF: the document has no pages");
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(BatesTools, TheSequenceEndsAtTheLargestNumber) {
  // The largest 64-bit unsigned value, so adding one to it no longer fits.
  const std::uint64_t max = 18446744073709551615ull;
  Json dry = value(
      "doc_bates_multi",
      {{"files", Json::array({entry("one.pdf", "out/a.pdf")})}, {"start_number", max}, {"dry_run", true}});
  // Ranges include both ends, so a single page can still carry the largest number and first equals
  // last.
  EXPECT_EQ(dry["files"][0]["first"], max);
  EXPECT_EQ(dry["files"][0]["last"], max);
  // one.pdf itself fits, but the next entry would have to start one past the maximum, so the
  // message names the file after which the sequence breaks.
  EXPECT_EQ(refused({{"files", Json::array({entry("one.pdf", "out/a.pdf"), entry("two.pdf", "out/b.pdf")})},
                     {"start_number", max}})
                .second,
            "Bates sequence overflows after one.pdf");
  // Here the overflow falls inside one file: its second page would need the maximum plus one.
  EXPECT_EQ(refused({{"files", Json::array({entry("two.pdf", "out/a.pdf")})}, {"start_number", max}}).second,
            "Bates number range overflows for two.pdf");
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(BatesTools, PublishingNeverReplacesAFile) {
  const fs::path target = dir / "out" / "taken.pdf";
  write("out/taken.pdf", {'o', 'l', 'd'});
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  const quarn_automation::Automation unconfined;
  // Calling the publishing step directly leaves out the preflight, which would have refused
  // taken.pdf earlier. It stands for a file that turns up between the check and the write. The
  // local name hides the fixture's helper of the same name.
  auto refused = quarn_automation::families::publish_new(unconfined, target, bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "output appeared after preflight; refusing to replace it: " + target.string());
  EXPECT_EQ(fs::file_size(target), 3u);
  // The old and the new content are both 3 bytes long, so the size alone can't show which one the
  // file holds.
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // No staging file is left behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  // The same bytes go to a free name without trouble, so the refusal above came from the existing
  // target.
  ASSERT_TRUE(quarn_automation::families::publish_new(unconfined, dir / "out" / "fresh.pdf", bytes));
  EXPECT_EQ(fs::file_size(dir / "out" / "fresh.pdf"), 3u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
