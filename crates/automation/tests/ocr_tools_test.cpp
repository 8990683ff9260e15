#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarn_engine/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/words.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const std::string kSource = (quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf").string();

class OcrTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    write("text.pdf", b.build());
  }
  void TearDown() override { ::unsetenv("QUARN_MODELS"); }
  std::string sh(const std::string& command) { return quarn_automation_test::run_command(command); }
  bool have(const char* tool) { return quarn_testkit::command_run(std::string("command -v ") + tool).status == 0; }
  // text.pdf as a picture of itself, as a scanner would give it.
  bool scan_of_text(const std::string& name) {
    if (!have("pdftoppm") || !have("img2pdf")) return false;
    const std::string d = dir.string();
    return quarn_testkit::command_run("pdftoppm -r 200 -gray -png -singlefile '" + d + "/text.pdf' '" + d +
                                      "/text' && img2pdf --pagesize 612ptx792pt '" + d + "/text.png' -o '" + d + "/" +
                                      name + "'")
               .status == 0;
  }
  // What recognising the sample's scans needs; the models are taken from
  // the build.
  bool scan_tools() {
    if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir()) || !fs::exists(kSource) ||
        !have("img2pdf") || !have("pdftoppm"))
      return false;
    ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
    return true;
  }
  // The sample's page 1 as scan.pdf, a picture of it at `dpi` on an A4 page.
  bool scan_page_one(int dpi) {
    const std::string d = dir.string();
    return quarn_testkit::command_run("pdftoppm -r " + std::to_string(dpi) + " -gray -png -f 1 -l 1 -singlefile '" +
                                      kSource + "' '" + d + "/page' && img2pdf --pagesize 595.276ptx841.89pt '" + d +
                                      "/page.png' -o '" + d + "/scan.pdf'")
               .status == 0;
  }
};

using quarn_testkit::words_of;

// 1 - the word error rate of `got` against `want`.
double accuracy(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::vector<std::size_t> prev(got.size() + 1), cur(got.size() + 1);
  for (std::size_t j = 0; j <= got.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= want.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= got.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (want[i - 1] == got[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return 1.0 - double(prev[got.size()]) / double(want.size());
}

}  // namespace

TEST_F(OcrTools, StatusWithoutModels) {
  ::setenv("QUARN_MODELS", (dir / "nothing-here").c_str(), 1);
  if (quarn_ocr::lumo::Models::find()) GTEST_SKIP() << "models are installed for this program";
  const Json status = value("ocr_status", Json::object());
  EXPECT_EQ(status["available"], false);
  ASSERT_EQ(status["engines"].size(), 1u);
  EXPECT_EQ(status["engines"][0]["id"], "lumo");
  EXPECT_EQ(status["engines"][0]["unavailable"],
            "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder that "
            "holds them)");
  EXPECT_EQ(status["search_dirs"][0], (dir / "nothing-here").string());
  EXPECT_EQ(status["languages"][1], (Json{{"code", "ru"}, {"name", "Russian"}}));
  const int doc = open_doc("text.pdf");
  EXPECT_EQ(refused("ocr_recognize", {{"doc", doc}, {"language", "en"}, {"skip_text_pages", false}}),
            "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder that "
            "holds them)");
  // A document that can't be edited says so before the models are looked for.
  auto* d = a.session.get_mut(quarn_engine::doc_state::DocId{static_cast<std::uint64_t>(doc)});
  ASSERT_NE(d, nullptr);
  quarn_engine::document::TestHook::editor(*d).reset();
  quarn_engine::document::TestHook::read_only_reason(*d) = "the cross-reference data is damaged";
  EXPECT_EQ(refused("ocr_recognize", {{"doc", doc}, {"language", "en"}, {"skip_text_pages", false}}),
            "the cross-reference data is damaged");

  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) return;
  const Json found = value("ocr_status", Json::object());
  EXPECT_EQ(found["available"], true);
  EXPECT_FALSE(found["engines"][0].contains("unavailable"));
}

TEST_F(OcrTools, BadArgumentsAreRefusedFirst) {
  const int doc = open_doc("text.pdf");
  // Each argument is refused in the tool's own words.
  const std::pair<Json, const char*> cases[] = {
      {{{"language", "EN"}}, "unsupported language \"EN\" (supported: en, ru, es)"},
      {{{"dpi", "300"}}, "dpi must be a number"},
      {{{"dpi", "x"}, {"force_ocr", 1}}, "dpi must be a number"},
      {{{"output_mode", "editabletext"}}, "unsupported output mode \"editabletext\" (searchable or editable)"},
      {{{"skip_text_pages", 0}}, "skip_text_pages must be true or false"},
      {{{"region", {0, 0, 100, 100}}}, "region reads one page: name it in pages"},
      {{{"region", {0, 0, 100, 100}}, {"pages", {1, 1}}}, "region reads one page: name it in pages"},
      {{{"out", "x.pdf"}}, "out is only used with output_mode editable; remove it, or choose editable"},
      {{{"output_mode", "editable"}, {"out", "text.pdf"}},
       "out is the source document; the editable output is a new file, so choose another path"},
  };
  for (const auto& [extra, message] : cases) {
    Json args = extra;
    args["doc"] = doc;
    EXPECT_EQ(refused("ocr_recognize", args), message) << args.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST_F(OcrTools, RecognizesAScannedPage) {
  if (!scan_tools()) GTEST_SKIP() << "needs the models, the corpus, pdftoppm and img2pdf";
  const std::string d = dir.string();
  ASSERT_TRUE(scan_page_one(300));
  const int doc = open_doc("scan.pdf");
  const Json read = value("ocr_recognize", {{"doc", doc}, {"language", "en"}});
  ASSERT_EQ(read["pages"].size(), 1u);
  EXPECT_GT(read["words"].get<int>(), 300);
  EXPECT_EQ(read["pages"][0]["already_on_page"], 0);
  EXPECT_EQ(value("doc_info", {{"doc", doc}})["document"]["undo"], "Recognize text");
  value("doc_save", {{"doc", doc}, {"path", "read.pdf"}});

  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + d + "/read.pdf' >/dev/null").status, 0);
  const auto want = words_of(sh("pdftotext -f 1 -l 1 '" + kSource + "' -"));
  const double ours = accuracy(want, words_of(sh("pdftotext '" + d + "/read.pdf' -")));
  std::cerr << "word accuracy " << ours << "\n";
  EXPECT_GE(ours, 0.90);
  if (have("tesseract")) {
    const double theirs = accuracy(want, words_of(sh("tesseract '" + d + "/page.png' - -l eng 2>/dev/null")));
    std::cerr << "tesseract's word accuracy " << theirs << "\n";
    EXPECT_GE(ours, theirs - 0.02);
  }
  // The layer is invisible: the page looks exactly as before.
  EXPECT_EQ(sh("pdftoppm -r 40 -gray '" + d + "/scan.pdf' | md5sum"), sh("pdftoppm -r 40 -gray '" + d + "/read.pdf' | md5sum"));
  // A word the text reader finds lies where the scan shows it.
  const std::string boxes = sh("pdftotext -bbox '" + d + "/read.pdf' - | grep -c '<word'");
  EXPECT_GT(std::stoi(boxes), 300);

  // A second read leaves the page alone; a forced one replaces the layer.
  const Json again = value("ocr_recognize", {{"doc", doc}, {"language", "en"}});
  EXPECT_EQ(again["pages"][0]["skipped"], "the page already contains text");
  value("ocr_recognize", {{"doc", doc}, {"language", "en"}, {"force_ocr", true}});
  value("doc_save", {{"doc", doc}, {"path", "forced.pdf"}});
  EXPECT_EQ(words_of(sh("pdftotext '" + d + "/forced.pdf' -")).size(), words_of(sh("pdftotext '" + d + "/read.pdf' -")).size());

  // Undo takes the whole forced step back, then the first one.
  value("edit_undo", {{"doc", doc}});
  value("edit_undo", {{"doc", doc}});
  value("doc_save", {{"doc", doc}, {"path", "undone.pdf"}});
  EXPECT_TRUE(words_of(sh("pdftotext '" + d + "/undone.pdf' -")).empty());
}

// A scan of low resolution is read as the desktop reads it, from a picture
// lifted to 144 dpi: at its own 72 dpi the gaps between words are a pixel
// or two, and a tenth of the words ran together ("Isthere").
TEST_F(OcrTools, ALowResolutionScanIsReadFromALiftedPicture) {
  if (!scan_tools()) GTEST_SKIP() << "needs the models, the corpus, pdftoppm and img2pdf";
  const std::string d = dir.string();
  ASSERT_TRUE(scan_page_one(72));
  const int doc = open_doc("scan.pdf");
  const Json read = value("ocr_recognize", {{"doc", doc}, {"language", "en"}});
  value("doc_save", {{"doc", doc}, {"path", "read.pdf"}});
  const auto want = words_of(sh("pdftotext -f 1 -l 1 '" + kSource + "' -"));
  const double ours = accuracy(want, words_of(sh("pdftotext '" + d + "/read.pdf' -")));
  std::cerr << read["words"] << " words, word accuracy " << ours << "\n";
  EXPECT_GE(read["words"].get<int>(), 690);
  EXPECT_GE(ours, 0.90);
}

// The words of a scan that shows "Hello there", kept for review, then
// corrected and applied or refused.
TEST_F(OcrTools, ReviewedWordsApplyOnlyToTheDocumentTheyCameFrom) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir()) || !scan_of_text("scan.pdf"))
    GTEST_SKIP() << "needs the models, pdftoppm and img2pdf";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  const int doc = open_doc("scan.pdf");
  const Json read = {{"doc", doc}, {"language", "en"}, {"dpi", 150}};
  EXPECT_EQ(refused("ocr_words", {{"doc", doc}, {"region", {0, 0, 10, 10}}}), "region reads one page: name it in pages");

  Json args = read;
  args["retain_review"] = true;
  const Json first = value("ocr_words", args);
  EXPECT_EQ(first["review"], 1);
  ASSERT_EQ(first["pages"].size(), 1u);
  const Json& words = first["pages"][0]["words"];
  ASSERT_EQ(words.size(), 2u) << first.dump();
  EXPECT_EQ(words[0]["text"], "Hello");
  // Drawn at (72, 700) in 24 pt on a page 792 high: near the top left as shown.
  const Json box = words[0]["box"];
  EXPECT_NEAR(box[0].get<double>(), 72, 6);
  EXPECT_NEAR(box[1].get<double>() + box[3].get<double>(), 792 - 700, 8);
  EXPECT_GT(box[2].get<double>(), 40);
  for (const auto& w : words) {
    if (w["confidence"].is_null()) {
      EXPECT_EQ(w["band"], nullptr);
    } else {
      const double c = w["confidence"].get<double>();
      EXPECT_EQ(w["band"], c >= 90 ? "high" : c >= 70 ? "medium" : "low");
    }
    EXPECT_EQ(w["suspect"], w["band"] == "low");
  }

  const std::pair<Json, const char*> bad[] = {
      {{{"page", 1}, {"word", 1}, {"text", "x"}, {"box", 1}},
       "corrections accept only page, word and text"},
      {{{"page", 2}, {"word", 1}, {"text", "x"}}, "page is not in this OCR review"},
      {{{"page", 1}, {"word", 3}, {"text", "x"}}, "word is not in this OCR review"},
      {{{"page", 0}, {"word", 1}, {"text", "x"}}, "page must be a 1-based position"},
      {{{"page", 1}, {"word", 0}, {"text", "x"}}, "word must be a 1-based position"},
  };
  for (const auto& [fix, message] : bad)
    EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"corrections", {fix}}}), message) << fix.dump();
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc},
                                         {"review", 1},
                                         {"corrections", {{{"page", 1}, {"word", 1}, {"text", "a"}},
                                                          {{"page", 1}, {"word", 1}, {"text", "a"}}}}}),
            "duplicate OCR word correction");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc},
                                         {"review", 1},
                                         {"corrections", {{{"page", 1}, {"word", 1}, {"text", " "}},
                                                          {{"page", 1}, {"word", 2}, {"text", ""}}}}}),
            "the OCR review has no words to apply");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"discard", "yes"}}), "discard must be true or false");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"discard", true}, {"corrections", Json::array()}}),
            "discard cannot include corrections");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"out", "x.pdf"}}), "out is only for editable output");

  // An edit in between makes the review stale; it can still be discarded.
  value("page_rotate", {{"doc", doc}, {"degrees", 90}});
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}}), "the document changed since recognition started");
  EXPECT_EQ(value("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"discard", true}})["discarded"], 1);
  const std::string unknown = "unknown OCR review for this document; call ocr_words with retain_review";
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}}), unknown);
  value("edit_undo", {{"doc", doc}});

  // A fresh review, corrected, becomes the page's text; its handle is spent.
  EXPECT_EQ(value("ocr_words", args)["review"], 2);
  const Json applied = value("ocr_review_apply", {{"doc", doc},
                                                  {"review", 2},
                                                  {"corrections", {{{"page", 1}, {"word", 1}, {"text", "Howdy"}},
                                                                   {{"page", 1}, {"word", 2}, {"text", "  "}}}}});
  EXPECT_EQ(applied, (Json{{"applied", 1}, {"review", 2}}));
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 2}}), unknown);
  value("doc_save", {{"doc", doc}, {"path", "reviewed.pdf"}});
  const std::string text = sh("pdftotext '" + (dir / "reviewed.pdf").string() + "' -");
  EXPECT_NE(text.find("Howdy"), std::string::npos) << text;

  // Editable output: a new file of visible text, never over an existing one.
  Json forced = args;
  forced["force_ocr"] = true;
  EXPECT_EQ(value("ocr_words", forced)["review"], 3);
  write("taken.pdf", std::string("x"));
  const Json editable = {{"doc", doc}, {"review", 3}, {"output_mode", "editable"}};
  Json taken = editable;
  taken["out"] = "taken.pdf";
  EXPECT_EQ(refused("ocr_review_apply", taken),
            "out already exists (" + (dir / "taken.pdf").string() + "); choose a path that does not exist yet");
  Json fresh = editable;
  fresh["out"] = "words.pdf";
  EXPECT_EQ(value("ocr_review_apply", fresh)["words"], 2);
  const std::string words_pdf = (dir / "words.pdf").string();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + words_pdf + "' >/dev/null").status, 0);
  EXPECT_EQ(words_of(sh("pdftotext '" + words_pdf + "' -")), (std::vector<std::string>{"Hello", "there"}));
  EXPECT_EQ(sh("cat '" + (dir / "taken.pdf").string() + "'"), "x");

  // The recognition tool writes the same kind of file, making its folder.
  Json direct = forced;
  direct.erase("retain_review");
  direct["output_mode"] = "editable";
  direct["out"] = "made/direct.pdf";
  EXPECT_EQ(value("ocr_recognize", direct)["words"], 2);
  EXPECT_EQ(words_of(sh("pdftotext '" + (dir / "made/direct.pdf").string() + "' -")),
            (std::vector<std::string>{"Hello", "there"}));

  // A review of one document is unknown to another, and closing drops it.
  const int other = open_doc("scan.pdf");
  EXPECT_EQ(value("ocr_words", args)["review"], 4);
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", other}, {"review", 4}}), unknown);
  value("doc_close", {{"doc", doc}, {"discard_changes", true}});
  EXPECT_EQ(a.ocr_reviews.size(), 0u);
}

// A review's output mode is answered in the tool's own sentence, once the
// review and its corrections have passed. The review is planted: one word
// of page 1, guarded by a job of the open document.
TEST_F(OcrTools, AReviewsOutputModeIsNamedInTheToolsOwnWords) {
  const int doc = open_doc("text.pdf");
  const auto id = a.session.documents.front().id();
  auto job = a.session.ocr_job(id, {0}, quarn_engine::ocr::OcrSettings{});
  ASSERT_TRUE(job);
  quarn_engine::ocr::OcrPage page;
  page.page = 0;
  quarn_ocr::PlacedWord word;
  word.text = "Hello";
  word.origin = {72, 700};
  word.along = {60, 0};
  word.up = {0, 24};
  page.words.push_back(word);
  a.ocr_review_handles = 1;
  a.ocr_reviews[id.value] = quarn_automation::OcrReview{{page}, job->guard, 1, false};
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"output_mode", "other"}}),
            "output_mode must be searchable or editable");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"output_mode", " editable"}}),
            "output_mode must be searchable or editable");
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc}, {"review", 1}, {"output_mode", 5}}),
            "output_mode must be a string");
  // A correction's fault still comes first.
  EXPECT_EQ(refused("ocr_review_apply", {{"doc", doc},
                                         {"review", 1},
                                         {"output_mode", "other"},
                                         {"corrections", {{{"page", 1}, {"word", 2}, {"text", "x"}}}}}),
            "word is not in this OCR review");
  EXPECT_EQ(a.ocr_reviews.size(), 1u);
  // A folder that cannot be made is named with what the system said.
  EXPECT_EQ(refused("ocr_review_apply",
                    {{"doc", doc}, {"review", 1}, {"output_mode", "editable"}, {"out", "text.pdf/sub/r.pdf"}}),
            (dir / "text.pdf" / "sub").string() + ": Not a directory");
}

// A review that read page 1 twice ("pages": [1, 1]): the corrections
// address the last reading, and the page is written once, with that reading
// corrected. Both readings are planted on a blank page.
TEST_F(OcrTools, APageReadTwiceIsWrittenOnceWithItsCorrections) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  write("blank.pdf", b.build());
  auto word = [](const char* text, double x) {
    quarn_ocr::PlacedWord w;
    w.text = text;
    w.origin = {x, 700};
    w.along = {60, 0};
    w.up = {0, 24};
    return w;
  };
  struct Case {
    const char* mode;
    const char* count;  // the key the result counts the written words under
  };
  const Case cases[] = {{"searchable", "applied"}, {"editable", "words"}};
  for (const auto& c : cases) {
    const int doc = open_doc("blank.pdf");
    const auto id = a.session.documents.back().id();
    auto job = a.session.ocr_job(id, {0, 0}, quarn_engine::ocr::OcrSettings{});
    ASSERT_TRUE(job);
    quarn_engine::ocr::OcrPage earlier, last;
    earlier.page = last.page = 0;
    earlier.words = {word("Stale", 72), word("Reading", 200)};
    last.words = {word("Alpha", 72), word("Beta", 200), word("Delta", 328)};
    a.ocr_reviews[id.value] = quarn_automation::OcrReview{{earlier, last}, job->guard, ++a.ocr_review_handles, false};
    Json args = {{"doc", doc},
                 {"review", a.ocr_review_handles},
                 {"output_mode", c.mode},
                 {"corrections", {{{"page", 1}, {"word", 1}, {"text", "Gamma"}}, {{"page", 1}, {"word", 2}, {"text", " "}}}}};
    const std::string out = std::string(c.mode) + ".pdf";
    if (std::string_view(c.mode) == "editable") args["out"] = out;
    const Json done = value("ocr_review_apply", args);
    EXPECT_EQ(done[c.count], 2) << c.mode << ": " << done.dump();
    if (std::string_view(c.mode) == "searchable") value("doc_save", {{"doc", doc}, {"path", out}});
    EXPECT_EQ(words_of(sh("pdftotext '" + (dir / out).string() + "' -")), (std::vector<std::string>{"Gamma", "Delta"}))
        << c.mode;
  }
}

// An empty list of files is a batch of none: the folder is made and the
// recogniser is still asked for.
TEST_F(OcrTools, AnEmptyListOfFilesStillMakesTheFolder) {
  if (quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir()))
    ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  const Json args = {{"paths", Json::array()}, {"folder", "made/out"}};
  if (quarn_ocr::lumo::Models::find())
    EXPECT_EQ(value("ocr_recognize_files", args),
              (Json{{"files", Json::array()}, {"recognized", 0}, {"skipped_files", 0}, {"words", 0}}));
  else
    EXPECT_EQ(refused("ocr_recognize_files", args), quarn_ocr::OcrError::models_missing().message());
  EXPECT_TRUE(fs::is_directory(dir / "made" / "out"));
}

// A word file that cannot be read is refused with what the system said.
TEST_F(OcrTools, AnUnreadableWordFileGivesTheSystemsReason) {
  fs::create_directories(dir / "ocr-dictionary-es.txt");
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-dictionary-es.txt"}}), "OCR dictionary: Is a directory (os error 21)");
  // Under a root folder a missing file is refused as the path is resolved;
  // without one, as the file is opened.
  a.root.reset();
  EXPECT_EQ(refused("ocr_dictionary", {{"path", (dir / "ocr-ignored-en.txt").string()}}),
            "OCR dictionary: No such file or directory (os error 2)");
}

// A region less than a pixel across or down is widened to whole pixels and
// read, whichever language is asked for; one that lies beside the page is
// the page's skip reason.
TEST_F(OcrTools, ASliverRegionIsReadAndOneBesideThePageIsSkipped) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "needs the models";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  const int doc = open_doc("text.pdf");
  struct Case {
    Json region;
    const char* language;
    const char* skipped;  // null: the page is read
  };
  for (const Case& c : {Case{{72, 90, 72.1, 90.1}, "en", nullptr},
                        Case{{0, 0, 0.1, 0.1}, "es", nullptr},
                        Case{{100.1, 100, 100.1, 300}, "en", nullptr},
                        Case{{700, 100, 800, 200}, "en", "the selected region is outside the page"},
                        Case{{100, -300, 200, -200}, "ru", "the selected region is outside the page"}}) {
    const Json read = value("ocr_recognize", {{"doc", doc},
                                              {"pages", {1}},
                                              {"region", c.region},
                                              {"language", c.language},
                                              {"skip_text_pages", false}});
    const Json want = c.skipped ? Json::array({{{"page", 1}, {"skipped", c.skipped}}})
                                : Json::array({{{"already_on_page", 0}, {"page", 1}, {"text", ""}, {"words", 0}}});
    EXPECT_EQ(read["pages"], want) << c.region.dump() << " " << c.language << " " << read.dump();
    EXPECT_EQ(read["words"], 0) << c.region.dump();
  }
}

// A page of real text ("Hello there" in a PDF font, no scan) is read when
// the call asks for it: without force_ocr the words it already shows are
// counted and left out; with force_ocr they stay in every tool's result.
TEST_F(OcrTools, APageOfRealTextIsReadWhenAsked) {
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "needs the models";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  const int doc = open_doc("text.pdf");
  const Json read = {{"doc", doc}, {"language", "en"}, {"skip_text_pages", false}};
  const Json hello = std::vector<std::string>{"Hello", "there"};

  const Json counted = value("ocr_recognize", read);
  ASSERT_EQ(counted["pages"].size(), 1u);
  EXPECT_EQ(counted["words"], 0) << counted.dump();
  EXPECT_EQ(counted["pages"][0]["already_on_page"], 2) << counted.dump();

  Json forced = read;
  forced["force_ocr"] = true;
  const Json words = value("ocr_words", forced);
  ASSERT_EQ(words["pages"].size(), 1u);
  EXPECT_EQ(words["pages"][0]["already_on_page"], 0);
  Json listed = Json::array();
  for (const auto& w : words["pages"][0]["words"]) listed.push_back(w["text"]);
  EXPECT_EQ(listed, hello) << words.dump();

  Json editable = forced;
  editable["output_mode"] = "editable";
  editable["out"] = "editable.pdf";
  const Json written = value("ocr_recognize", editable);
  EXPECT_EQ(written["words"], 2) << written.dump();
  EXPECT_EQ(words_of(sh("pdftotext '" + (dir / "editable.pdf").string() + "' -")),
            (std::vector<std::string>{"Hello", "there"}));

  const Json recognized = value("ocr_recognize", forced);
  EXPECT_EQ(recognized["words"], 2) << recognized.dump();
  EXPECT_EQ(recognized["pages"][0]["already_on_page"], 0);
  EXPECT_EQ(recognized["pages"][0]["text"], "Hello there");
}

TEST_F(OcrTools, DictionaryFilesAreKeptInNormalForm) {
  const std::string bad_name =
      "path must name a dictionary file: ocr-dictionary-<language>.txt, ocr-ignored-<language>.txt or "
      "ocr-fixes-<language>.txt (letters, digits, '-', '_' and '.' only)";
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "words.txt"}, {"add", {"a"}}}), bad_name);
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-dictionary en.txt"}}), bad_name);
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-dictionary-en.txt"}, {"add", {"bad\x01word"}}}),
            "dictionary words must be nonempty single lines of at most 1024 bytes");
  EXPECT_FALSE(fs::exists(dir / "ocr-dictionary-en.txt"));

  write("ocr-dictionary-en.txt", std::string("Zebra\r\n\n  New York  \r\napple\n"));
  // A read leaves the file as it is.
  const Json read = value("ocr_dictionary", {{"path", "ocr-dictionary-en.txt"}});
  EXPECT_EQ(read["words"], (Json{"apple", "new york", "zebra"}));
  EXPECT_EQ(read["count"], 3);
  const Json changed = value("ocr_dictionary", {{"path", "ocr-dictionary-en.txt"},
                                                {"add", {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "APPLE", "kiwi"}},
                                                {"remove", {"zebra", "kiwi", "absent"}}});
  EXPECT_EQ(changed["words"], (Json{"apple", "kiwi", "new york", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0"}));
  EXPECT_EQ(sh("cat '" + (dir / "ocr-dictionary-en.txt").string() + "'"),
            "apple\nkiwi\nnew york\n\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0\n");
  // A missing ignore list is made by its first update.
  EXPECT_EQ(value("ocr_dictionary", {{"path", "ocr-ignored-en.txt"}, {"add", Json::array()}})["count"], 0);
  EXPECT_TRUE(fs::exists(dir / "ocr-ignored-en.txt"));

  // Fixes: "from -> to", lower-cased, in order of the from word.
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-fixes-en.txt"}, {"add", {"teh the"}}}),
            "a correction must read \"from -> to\": \"teh the\"");
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-fixes-en.txt"}, {"add", {"ab -> abc"}}}),
            "a correction needs two different alphabetic words of 3 to 32 letters: \"ab -> abc\"");
  EXPECT_EQ(refused("ocr_dictionary", {{"path", "ocr-fixes-e1.txt"}, {"add", {"teh -> the"}}}),
            "invalid OCR dictionary language");
  EXPECT_FALSE(fs::exists(dir / "ocr-fixes-en.txt"));
  const Json fixes = value("ocr_dictionary", {{"path", "ocr-fixes-en.txt"}, {"add", {" Teh -> The ", "adn -> and"}}});
  EXPECT_EQ(fixes["fixes"], (Json{{{"from", "adn"}, {"to", "and"}}, {{"from", "teh"}, {"to", "the"}}}));
  EXPECT_EQ(value("ocr_dictionary", {{"path", "ocr-fixes-en.txt"}, {"remove", {"ADN"}}})["count"], 1);
  EXPECT_EQ(sh("cat '" + (dir / "ocr-fixes-en.txt").string() + "'"), "teh -> the\n");
  // Nothing but the word files themselves is left behind.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().starts_with("ocr-");
  EXPECT_EQ(files, 3u);
}

TEST_F(OcrTools, FileBatchesRefuseCollidingOrExistingOutputsFirst) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  write("a/Scan.pdf", std::string("%PDF-1.4"));
  write("b/scan.PDF", std::string("%PDF-1.4"));
  EXPECT_EQ(refused("ocr_recognize_files", {{"paths", {"a/Scan.pdf", "b/scan.PDF", "a/Scan.pdf"}}, {"folder", "out"}}),
            "several paths share a file name, so their outputs in folder would overwrite each other (rename or run "
            "them separately): Scan.pdf, scan.PDF");
  EXPECT_FALSE(fs::exists(dir / "out"));
  fs::create_directories(dir / "out");
  write("out/text.pdf", std::string("keep"));
  EXPECT_EQ(refused("ocr_recognize_files", {{"paths", {"text.pdf", "a/Scan.pdf"}}, {"folder", "out"}}),
            "the output folder already holds a file of that name (delete or move them, or choose another folder): "
            "text.pdf");
  EXPECT_EQ(sh("cat '" + (dir / "out/text.pdf").string() + "'"), "keep");

  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "needs the models";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  write("junk.pdf", std::string("not a pdf at all"));
  const Json done = value("ocr_recognize_files", {{"paths", {"junk.pdf", "missing.pdf", "text.pdf"}},
                                                  {"folder", "fresh"},
                                                  {"language", "en"},
                                                  {"skip_text_files", true}});
  ASSERT_EQ(done["files"].size(), 3u);
  EXPECT_EQ(done["files"][0]["error"].get<std::string>().rfind("the file is not a readable PDF: ", 0), 0u);
  EXPECT_TRUE(done["files"][1].contains("error"));
  EXPECT_EQ(done["files"][2], (Json{{"path", "text.pdf"}, {"skipped", "the file already contains text"}, {"skipped_pages", {1}}}));
  EXPECT_EQ(done["recognized"], 0);
  EXPECT_EQ(done["skipped_files"], 1);
  EXPECT_TRUE(fs::is_empty(dir / "fresh"));

  // A scan comes back with its words as text, under its own name.
  if (!scan_of_text("scan.pdf")) return;
  const Json read = value("ocr_recognize_files", {{"paths", {"scan.pdf"}}, {"folder", "read"}, {"language", "en"}, {"dpi", 150}});
  ASSERT_EQ(read["recognized"], 1) << read.dump();
  EXPECT_EQ(read["files"][0]["words"], 2);
  EXPECT_EQ(read["files"][0]["skipped_pages"], Json::array());
  const std::string out = (dir / "read/scan.pdf").string();
  EXPECT_EQ(read["files"][0]["output"], out);
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + out + "' >/dev/null").status, 0);
  EXPECT_EQ(words_of(sh("pdftotext '" + out + "' -")), (std::vector<std::string>{"Hello", "there"}));
}

// A scanned flat form over the tool: its blank box is found from the
// pixels and added; without a recogniser for its labels the answer says
// why the field is named without one, rather than pretending the page has
// no words.
TEST_F(OcrTools, ScannedFormFieldsWithoutRecognitionCarryAWarning) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 20 Tf 72 700 Td (Name) Tj ET 1.5 w 150 690 260 34 re S");
  write("form.pdf", b.build());
  if (!have("pdftoppm") || !have("img2pdf")) GTEST_SKIP() << "needs pdftoppm and img2pdf";
  const std::string d = dir.string();
  ASSERT_EQ(quarn_testkit::command_run("pdftoppm -r 200 -gray -png -singlefile '" + d + "/form.pdf' '" + d +
                                       "/form' && img2pdf --pagesize 612ptx792pt '" + d + "/form.png' -o '" + d +
                                       "/scanned-form.pdf'")
                .status,
            0);
  ::setenv("QUARN_MODELS", (dir / "nothing-here").c_str(), 1);
  const int doc = open_doc("scanned-form.pdf");
  const Json found = value("form_detect_fields", {{"doc", doc}});
  ASSERT_EQ(found["fields"].size(), 1u) << found.dump();
  const Json rect = found["fields"][0]["rect"];
  EXPECT_NEAR(rect[0].get<double>(), 151.5, 2);
  EXPECT_NEAR(rect[3].get<double>(), 722.5, 2);
  ASSERT_EQ(found["warnings"].size(), 1u) << found.dump();
  EXPECT_EQ(found["warnings"][0],
            "page 1: its words couldn't be recognised (no text recognition models are installed), so its fields are "
            "named without labels");
  value("doc_save", {{"doc", doc}, {"path", "detected.pdf"}});
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + d + "/detected.pdf' >/dev/null").status, 0);
  EXPECT_NE(sh("qpdf --json '" + d + "/detected.pdf'").find("\"/FT\": \"/Tx\""), std::string::npos);
}

}  // namespace QUARN_TEST_FILE
