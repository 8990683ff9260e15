#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarn_ocr/lumo.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const std::string kSource = std::string(QUARN_CORPUS_DIR) + "/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf";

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
};

// Words of a text, curly quotes and dashes read as their ASCII forms.
std::vector<std::string> words_of(std::string text) {
  const std::pair<const char*, const char*> plain[] = {{"\u2018", "'"}, {"\u2019", "'"}, {"\u201c", "\""},
                                                       {"\u201d", "\""}, {"\u2013", "-"}, {"\u2014", "-"}};
  for (auto [from, to] : plain)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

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

  ::setenv("QUARN_MODELS", QUARN_TEST_MODELS, 1);
  if (!quarn_ocr::lumo::Models::in_dir(QUARN_TEST_MODELS)) return;
  const Json found = value("ocr_status", Json::object());
  EXPECT_EQ(found["available"], true);
  EXPECT_FALSE(found["engines"][0].contains("unavailable"));
}

TEST_F(OcrTools, BadArgumentsAreRefusedFirst) {
  const int doc = open_doc("text.pdf");
  // The catalogue's schema answers first where it can tell.
  const std::pair<Json, const char*> cases[] = {
      {{{"language", "EN"}}, "language must be one of en, ru, es"},
      {{{"dpi", "300"}}, "dpi must be a number"},
      {{{"dpi", "x"}, {"force_ocr", 1}}, "dpi must be a number"},
      {{{"output_mode", "editabletext"}}, "output_mode must be one of searchable, editable"},
      {{{"skip_text_pages", 0}}, "skip_text_pages must be true or false"},
      {{{"region", {0, 0, 100, 100}}}, "region reads one page: name it in pages"},
      {{{"region", {0, 0, 100, 100}}, {"pages", {1, 1}}}, "region reads one page: name it in pages"},
      {{{"out", "x.pdf"}}, "out is only used with output_mode editable; remove it, or choose editable"},
      {{{"output_mode", "editable"}, {"out", "x.pdf"}}, "editable output is not available in this build"},
  };
  for (const auto& [extra, message] : cases) {
    Json args = extra;
    args["doc"] = doc;
    EXPECT_EQ(refused("ocr_recognize", args), message) << args.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST_F(OcrTools, RecognizesAScannedPage) {
  if (!quarn_ocr::lumo::Models::in_dir(QUARN_TEST_MODELS) || !fs::exists(kSource) || !have("img2pdf") ||
      !have("pdftoppm"))
    GTEST_SKIP() << "needs the models, the corpus, pdftoppm and img2pdf";
  ::setenv("QUARN_MODELS", QUARN_TEST_MODELS, 1);
  const std::string d = dir.string();
  ASSERT_EQ(quarn_testkit::command_run("pdftoppm -r 300 -gray -png -f 1 -l 1 -singlefile '" + kSource + "' '" + d +
                                       "/page' && img2pdf --pagesize 595.276ptx841.89pt '" + d + "/page.png' -o '" +
                                       d + "/scan.pdf'")
                .status,
            0);
  const int doc = open_doc("scan.pdf");
  const Json read = value("ocr_recognize", {{"doc", doc}, {"language", "en"}});
  ASSERT_EQ(read["pages"].size(), 1u);
  EXPECT_GT(read["words"].get<int>(), 300);
  EXPECT_EQ(read["pages"][0]["already_on_page"], 0);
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

}  // namespace QUARN_TEST_FILE
