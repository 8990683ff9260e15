// Text recognition from the desktop program as a new user meets it: the
// program built here, nothing pointing it at the models, a scan of the
// four-page sample's first page, Recognize Text with the language left at
// "Auto" or set to English. Driven only by `quarn-cli ui` processes; the
// saved file is read back with poppler.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controlled.hpp"
#include "launch_support.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/words.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSample = quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";

bool have(const char* tool) { return quarn_testkit::command_run(std::string("command -v ") + tool).status == 0; }
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

using quarn_testkit::words_of;

// How many words of `want` `got` holds as words of their own, in order:
// two words run together count as neither.
std::size_t separate_words(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::vector<std::size_t> prev(got.size() + 1, 0), cur(got.size() + 1, 0);
  for (std::size_t i = 1; i <= want.size(); ++i) {
    for (std::size_t j = 1; j <= got.size(); ++j)
      cur[j] = want[i - 1] == got[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  return prev[got.size()];
}

class UiOcr : public ::testing::TestWithParam<const char*>, protected launch_support::Controlled {
 protected:
  void SetUp() override {
    if (!fs::exists(kSample)) GTEST_SKIP() << "the sample files are not there";
    for (const char* tool : {"pdftoppm", "img2pdf", "pdftotext"})
      if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    // What the build places beside the program, and nothing else.
    if (!fs::exists(fs::path(launch_support::kQuarn).parent_path() / "models" / "text-detection.onnx"))
      GTEST_SKIP() << "the build placed no recognition models beside the program";
    home.set("QUARN_MODELS", std::nullopt);
    home.set("HOME", home.root().string());
    home.set("XDG_CACHE_HOME", std::nullopt);
    home.with_display();
  }
  void TearDown() override {
    if (quarn) quarn->kill();
  }

  std::optional<json> document_when(bool dirty) {
    for (int i = 0; i < 100; ++i) {
      const json s = ask({"state"});
      if (s.contains("documents") && !s["documents"].empty() && s["documents"][0]["dirty"] == dirty)
        return s["documents"][0];
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
};

TEST_P(UiOcr, AScanOfTheSampleIsReadWordForWord) {
  const std::string language = GetParam();
  const fs::path scan = home.root() / "scan.pdf";
  ASSERT_EQ(quarn_testkit::command_run("pdftoppm -r 300 -gray -png -f 1 -l 1 -singlefile " + quote(kSample) + " " +
                                       quote(home.root() / "page") + " && img2pdf --pagesize 595.276ptx841.89pt " +
                                       quote(home.root() / "page.png") + " -o " + quote(scan))
                .status,
            0);
  if (language != "auto") {
    // The Recognize Text choices as an earlier session left them.
    const fs::path prefs = home.root() / "config" / "QUARN" / "data" / "storage.json";
    fs::create_directories(prefs.parent_path());
    std::ofstream(prefs) << json{{"quarn", json{{"ocr", {{"language", language}}}}.dump()}}.dump();
  }
  quarn.emplace(home, "quarn", std::vector<std::string>{"--control", control.string()});
  ASSERT_TRUE(quarn->wait_for("UI control channel on 127.0.0.1:")) << quarn->err();
  ask({"open", "path=" + scan.string()});
  ASSERT_TRUE(document_when(false));

  EXPECT_EQ(ask({"command", "id=ocr.recognize"}), json({{"ran", "ocr.recognize"}}));
  ASSERT_EQ(ask({"click", "label=Recognize text"})["label"], "Recognize text")
      << "the dialog offers no recognition: " << ask({"inspect", "query=installed"}).dump();
  const std::string notice = notice_starting("Recognized", 1200);
  EXPECT_TRUE(notice.starts_with("Recognized 7")) << notice;
  EXPECT_NE(notice.find(" on 1 page; OCR language: English;"), std::string::npos) << notice;

  ask({"command", "id=file.save"});
  ASSERT_TRUE(document_when(false));
  const auto want = words_of(quarn_testkit::command_output("pdftotext -f 1 -l 1 " + quote(kSample) + " -"));
  const auto got = words_of(quarn_testkit::command_output("pdftotext " + quote(scan) + " -"));
  ASSERT_EQ(want.size(), 710u);
  EXPECT_GE(separate_words(want, got), 700u) << got.size() << " words read";
  // The recogniser's runtime kept its telemetry to itself.
  EXPECT_FALSE(fs::exists(home.root() / ".cache" / "Microsoft"));
}

INSTANTIATE_TEST_SUITE_P(Languages, UiOcr, ::testing::Values("auto", "en"));

}  // namespace

}  // namespace QUARN_TEST_FILE
