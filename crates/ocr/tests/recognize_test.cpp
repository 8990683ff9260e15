// Recognition with the real models, when setup has placed them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "quarn_ocr/lumo.hpp"
#include "quarn_ocr/ppocr.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_ocr;

namespace {

bool have_models() { return lumo::Models::in_dir(quarn_testkit::paths::models_dir()).has_value(); }

// A binary PGM or PPM as an RGBA picture.
std::optional<OcrImage> read_pnm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const int channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
  if (channels == 0 || max != 255) return std::nullopt;
  std::vector<std::uint8_t> raw(std::size_t{w} * h * channels);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = raw[i * channels + (channels == 3 ? c : 0)];
  auto image = OcrImage::make(w, h, std::move(rgba));
  if (!image) return std::nullopt;
  return std::move(*image);
}

// Page 1 of the corpus file at 300 dpi in grey; none without the corpus.
std::optional<OcrImage> rendered_page(const quarn_testkit::TempDir& dir) {
  const std::string pdf = (quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf").string();
  if (!std::filesystem::exists(pdf)) return std::nullopt;
  if (quarn_testkit::command_run("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" +
                                 (dir / "page").string() + "'")
          .status != 0)
    return std::nullopt;
  return read_pnm(dir / "page.pgm");
}

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// 1 - word error rate of `got` against `want`.
double word_accuracy(const std::vector<std::string>& want, const std::vector<std::string>& got) {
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

TEST(Recognizer, WithoutModelsSaysSo) {
  quarn_testkit::TempDir empty;
  ::setenv("QUARN_MODELS", empty.path().c_str(), 1);
  // The build's own folder may still hold models of an installed program.
  if (!lumo::Models::find()) {
    auto r = lumo::LumoRecognizer::find();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, OcrError::Kind::ModelsMissing);
  }
  ::unsetenv("QUARN_MODELS");
}

TEST(Recognizer, DamagedModelIsALoadError) {
  if (!have_models()) GTEST_SKIP() << "no models";
  quarn_testkit::TempDir dir;
  dir.write("text-detection.onnx", std::string_view("not a model"));
  std::filesystem::copy_file(std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-recognition.onnx",
                             dir / "text-recognition.onnx");
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(dir.path()));
  ASSERT_FALSE(ocr);
  EXPECT_EQ(ocr.error().kind, OcrError::Kind::Load);
  EXPECT_EQ(ocr.error().what, (dir / "text-detection.onnx").string());
}

// A page the detector cannot search fails as a recognition whatever the
// language: a missing word reader is answered only for a page that was
// searched. The line model stands in for the detector here, whose input or
// output it does not fit.
TEST(Recognizer, AFailedSearchComesBeforeAMissingReader) {
  if (!have_models()) GTEST_SKIP() << "no models";
  const auto line_model = std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-recognition.onnx";
  auto ocr = lumo::Ocr::load({line_model, line_model});
  ASSERT_TRUE(ocr) << ocr.error().message();
  if (ocr->reader_for("ru")) GTEST_SKIP() << "a Cyrillic reader is installed";
  const auto white = OcrImage::make(600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 255));
  ASSERT_TRUE(white);
  for (const char* language : {"ru", "es", "en"}) {
    int searched = 0;
    const auto lines = ocr->recognize_in(language, *white, [&] { ++searched; });
    ASSERT_FALSE(lines) << language;
    EXPECT_EQ(lines.error().kind, OcrError::Kind::Recognition) << language << ": " << lines.error().message();
    EXPECT_EQ(searched, 0) << language << ": a failed search is not over";
  }
}

// The caller hears once, whatever the language, that a page's search is
// over; a language without its word reader is refused after it.
TEST(Recognizer, SaysOnceWhenThePageHasBeenSearched) {
  if (!have_models()) GTEST_SKIP() << "no models";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  const auto white = OcrImage::make(600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 255));
  ASSERT_TRUE(white);
  for (const char* language : {"en", "ru"}) {
    int searched = 0;
    auto lines = ocr->recognize_in(language, *white, [&] { ++searched; });
    EXPECT_EQ(searched, 1) << language;
    if (std::string(language) == "ru" && !ocr->reader_for("ru")) {
      ASSERT_FALSE(lines);
      EXPECT_EQ(lines.error().message(), OcrError::models_missing().message());
    } else {
      ASSERT_TRUE(lines) << lines.error().message();
    }
  }
}

TEST(Recognizer, ReadsAScannedPage) {
  const std::string pdf = (quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf").string();
  quarn_testkit::TempDir dir;
  auto image = rendered_page(dir);
  if (!have_models() || !image) GTEST_SKIP() << "no models or corpus";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  const auto start = std::chrono::steady_clock::now();
  auto lines = ocr->recognize_in("en", *image);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(lines) << lines.error().message();
  std::string text;
  for (const auto& line : *lines) {
    for (const auto& w : line.words) {
      EXPECT_EQ(w.source, "lumo");
      // The engine's own reader gives words no confidence.
      EXPECT_FALSE(w.confidence);
      EXPECT_LT(w.box[0], w.box[2]);
      EXPECT_EQ(w.text.find(' '), std::string::npos);
      text += w.text + " ";
    }
    text += "\n";
  }
  const auto want = split_words(quarn_testkit::command_output("pdftotext -f 1 -l 1 '" + pdf + "' -"));
  const double accuracy = word_accuracy(want, split_words(text));
  if (std::getenv("QUARN_OCR_SHOW")) std::cerr << text;
  std::cerr << "word accuracy " << accuracy << " in " << seconds << " s\n";
  // Word order within a line may differ from the text reader's; the words
  // themselves must be read.
  EXPECT_GE(accuracy, 0.85);
}

// One recogniser serves several threads: pages read at the same time (their
// line batches spread over the reader's threads, their working memory drawn
// from the one arena) come out word for word and box for box as a page read
// alone.
TEST(Recognizer, PagesReadAtOnceReadAsOneAlone) {
  quarn_testkit::TempDir dir;
  auto image = rendered_page(dir);
  if (!have_models() || !image) GTEST_SKIP() << "no models or corpus";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  auto flat = [](const std::vector<Line>& lines) {
    std::vector<std::pair<std::string, PixelBox>> out;
    for (const auto& line : lines)
      for (const auto& w : line.words) out.emplace_back(w.text, w.box);
    return out;
  };
  auto alone = ocr->recognize_in("en", *image);
  ASSERT_TRUE(alone) << alone.error().message();
  const auto want = flat(*alone);
  ASSERT_GT(want.size(), 100u);
  std::vector<std::expected<std::vector<Line>, OcrError>> together(2, std::unexpected(OcrError{}));
  {
    std::vector<std::jthread> threads;
    for (auto& slot : together) threads.emplace_back([&] { slot = ocr->recognize_in("en", *image); });
  }
  for (const auto& got : together) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(flat(*got), want);
  }
}

// A grey page held one byte a pixel reads word for word and box for box as
// its RGBA form.
TEST(Recognizer, AGreyPageReadsAsItsColourForm) {
  quarn_testkit::TempDir dir;
  auto image = rendered_page(dir);
  if (!have_models() || !image) GTEST_SKIP() << "no models or corpus";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  const OcrImage grey = OcrImage(*image).compact();
  ASSERT_TRUE(grey.is_grey());
  auto flat = [](const std::vector<Line>& lines) {
    std::vector<std::pair<std::string, PixelBox>> out;
    for (const auto& line : lines)
      for (const auto& w : line.words) out.emplace_back(w.text, w.box);
    return out;
  };
  auto colour = ocr->recognize_in("en", *image);
  ASSERT_TRUE(colour) << colour.error().message();
  ASSERT_GT(colour->size(), 10u);
  auto read = ocr->recognize_in("en", grey);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(flat(*read), flat(*colour));
}

// A face with wide letter spacing (DejaVu Sans at 12 pt, 300 dpi): the
// gaps between its letters are no spaces, the gaps between its words are.
TEST(Recognizer, WideSpacedLettersStayOneWord) {
  const std::filesystem::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!have_models() || !std::filesystem::exists(face) ||
      quarn_testkit::command_run("command -v convert >/dev/null").status != 0)
    GTEST_SKIP() << "no models, DejaVu Sans or ImageMagick";
  quarn_testkit::TempDir dir;
  const std::string words = "Name  Town  Amount  41  Vienna  Lisbon";
  ASSERT_EQ(quarn_testkit::command_run("convert -density 300 -font '" + face.string() +
                                       "' -pointsize 12 -bordercolor white -border 40 label:'" + words +
                                       "' -depth 8 '" + (dir / "line.pgm").string() + "'")
                .status,
            0);
  auto image = read_pnm(dir / "line.pgm");
  ASSERT_TRUE(image);
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  auto lines = ocr->recognize_in("en", *image);
  ASSERT_TRUE(lines) << lines.error().message();
  std::vector<std::string> read;
  for (const auto& line : *lines)
    for (const auto& w : line.words) read.push_back(w.text);
  EXPECT_EQ(read, split_words(words));
}

// A page taller than one detection band is read in bands of rows: lines
// that lie across the seams between bands are read whole, once.
TEST(Recognizer, LinesAcrossDetectionBandsAreReadWhole) {
  const std::filesystem::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!have_models() || !std::filesystem::exists(face) ||
      quarn_testkit::command_run("command -v convert >/dev/null").status != 0)
    GTEST_SKIP() << "no models, DejaVu Sans or ImageMagick";
  static constexpr std::string_view kWords[] = {"river", "stone", "maple", "cloud", "amber", "north", "lemon",
                                                "tiger", "piano", "ocean", "grape", "delta"};
  static constexpr std::string_view kTowns[] = {"Vienna", "Lisbon", "Porto", "Dover", "Bergen", "Seville", "Geneva"};
  std::string text;
  std::vector<std::string> want;
  // 36 lines of 12 pt at 300 dpi, some 1,800 rows: seven bands, each line
  // some 50 rows tall, so several lie across a seam.
  for (int i = 0; i < 36; ++i) {
    const std::string line = std::string(kWords[i % 12]) + " " + std::string(kTowns[i % 7]) + " " +
                             std::string(kWords[(i * 5 + 3) % 12]);
    text += (i ? "\\n" : "") + line;
    for (auto& w : split_words(line)) want.push_back(w);
  }
  quarn_testkit::TempDir dir;
  ASSERT_EQ(quarn_testkit::command_run("convert -density 300 -font '" + face.string() +
                                       "' -pointsize 12 -interline-spacing 2 -bordercolor white -border 60 label:'" +
                                       text + "' -depth 8 '" + (dir / "tall.pgm").string() + "'")
                .status,
            0);
  auto image = read_pnm(dir / "tall.pgm");
  ASSERT_TRUE(image);
  ASSERT_GT(image->height(), 1500u);
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  auto lines = ocr->recognize_in("en", *image);
  ASSERT_TRUE(lines) << lines.error().message();
  std::vector<std::string> read;
  for (const auto& line : *lines)
    for (const auto& w : line.words) read.push_back(w.text);
  EXPECT_EQ(lines->size(), 36u);
  EXPECT_EQ(read, want);
}

TEST(Recognizer, BlankPageHasNoLines) {
  if (!have_models()) GTEST_SKIP() << "no models";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  auto image = OcrImage::make(600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 255));
  auto lines = ocr->recognize_in("en", *image);
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_TRUE(lines->empty());
}

namespace {

// Word readers made with python3-onnx: every step's logits are the mean of
// the input times a row that favours class 5 (the Latin list's "4"); one
// twin ends in a Softmax, one has a class too few for the list.
constexpr const char* kReaders = R"PY(
import sys
import numpy as np
import onnx
from onnx import helper, numpy_helper, TensorProto

def reader(classes, softmax):
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, 48, "w"])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, "w", classes])
    row = np.zeros((1, classes), dtype=np.float32)
    row[0, 5] = 3.0
    nodes = [helper.make_node("ReduceMean", ["x"], ["m"], axes=[1, 2], keepdims=0),
             helper.make_node("Unsqueeze", ["m", "axis"], ["u"]),
             helper.make_node("MatMul", ["u", "row"], ["l" if softmax else "y"])]
    if softmax:
        nodes.append(helper.make_node("Softmax", ["l"], ["y"], axis=2))
    inits = [numpy_helper.from_array(row, "row"), numpy_helper.from_array(np.array([2], dtype=np.int64), "axis")]
    m = helper.make_model(helper.make_graph(nodes, "reader", [x], [y], initializer=inits),
                          opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 7
    onnx.checker.check_model(m)
    return m

for name, classes, softmax in (("logits", 838, False), ("softmax", 838, True), ("short", 837, False)):
    onnx.save(reader(classes, softmax), sys.argv[1] + "/" + name + ".onnx")
)PY";

}  // namespace

TEST(WordReader, TheOutputIsTakenForLogitsAndAShortListReadsNothing) {
  if (!have_models()) GTEST_SKIP() << "no runtime";
  quarn_testkit::TempDir dir;
  std::ofstream(dir / "readers.py") << kReaders;
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (quarn_testkit::command_run(python + " '" + (dir / "readers.py").string() + "' '" + dir.path().string() +
                                 "' 2>/dev/null")
          .status != 0)
    GTEST_SKIP() << "python3-onnx missing";
  const std::vector<std::uint8_t> paper(200 * 60 * 3, 255);
  const auto read = [&](const char* name) {
    auto reader = ppocr::PpOcr::load_latin((dir / (std::string(name) + ".onnx")).string());
    EXPECT_TRUE(reader) << reader.error().message();
    return reader ? reader->read_word(paper, 200, 60, 20, 10, 180, 50) : std::nullopt;
  };
  const auto logits = read("logits"), probabilities = read("softmax");
  ASSERT_TRUE(logits && probabilities);
  EXPECT_EQ(logits->first, "4");
  EXPECT_EQ(probabilities->first, "4");
  // 100 x e^3 / (e^3 + 837) on a white page.
  const double total = std::exp(3.0) + 837;
  EXPECT_NEAR(logits->second, 100 * std::exp(3.0) / total, 1e-2);
  // The twin's probabilities are soft-maxed like logits: a model must end
  // before its Softmax, as the shipped readers do.
  const double best = std::exp(3.0) / total, other = 1 / total;
  EXPECT_NEAR(probabilities->second, 100 * std::exp(best) / (std::exp(best) + 837 * std::exp(other)), 1e-3);
  EXPECT_FALSE(read("short"));
}

TEST(WordReader, ReadsWithTheLatinListAndRefusesAModelOfOtherClasses) {
  const auto latin = std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-recognition-latin";
  quarn_testkit::TempDir dir;
  auto image = rendered_page(dir);
  if (!have_models() || !std::filesystem::exists(latin) || !image) GTEST_SKIP() << "no models or corpus";
  auto ocr = lumo::Ocr::load(*lumo::Models::in_dir(quarn_testkit::paths::models_dir()));
  ASSERT_TRUE(ocr) << ocr.error().message();
  auto lines = ocr->recognize_in("en", *image);
  ASSERT_TRUE(lines && !lines->empty());
  const Word& first = lines->front().words.front();
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < image->rgba().size(); i += 4)
    rgb.insert(rgb.end(), image->rgba().begin() + i, image->rgba().begin() + i + 3);
  const auto& b = first.box;

  auto reader = ppocr::PpOcr::load_latin(latin.string());
  ASSERT_TRUE(reader) << reader.error().message();
  auto read = reader->read_word(rgb, image->width(), image->height(), b[0], b[1], b[2], b[3]);
  ASSERT_TRUE(read);
  // The first word of the page, "Hello,": the reader may take the comma
  // for a full stop.
  EXPECT_EQ(read->first.substr(0, 5), first.text.substr(0, 5));
  EXPECT_GT(read->second, 0.0f);
  EXPECT_LE(read->second, 100.0f);
  EXPECT_FALSE(reader->read_word(rgb, image->width(), image->height(), image->width() + 10.0f, 0,
                                 image->width() + 50.0f, 20));

  // The engine's line model has 97 classes, not the 838 the list needs.
  auto misfit = ppocr::PpOcr::load_latin((std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-recognition.onnx").string());
  ASSERT_TRUE(misfit) << misfit.error().message();
  EXPECT_FALSE(misfit->read_word(rgb, image->width(), image->height(), b[0], b[1], b[2], b[3]));
}

// The Cyrillic word reader is found beside the models and loaded with
// them: a damaged one fails the whole load, English included, and without
// one Russian is not installed.
TEST(WordReader, TheCyrillicReaderIsLoadedWithTheModels) {
  if (!have_models()) GTEST_SKIP() << "no models";
  const auto models = *lumo::Models::in_dir(quarn_testkit::paths::models_dir());
  quarn_testkit::TempDir dir;
  const auto damaged = dir.path() / "text-recognition-cyrillic";
  std::ofstream(damaged) << "not a model";
  ::setenv("QUARN_MODELS", dir.path().c_str(), 1);
  auto broken = lumo::Ocr::load(models);
  ::unsetenv("QUARN_MODELS");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("loading " + damaged.string() + ": ")) << broken.error().message();

  auto plain = lumo::Ocr::load(models);
  ASSERT_TRUE(plain) << plain.error().message();
  const auto white = OcrImage::make(40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 255));
  ASSERT_TRUE(white);
  const auto russian = plain->recognize_in("ru", *white);
  ASSERT_FALSE(russian);
  EXPECT_EQ(russian.error().message(), OcrError::models_missing().message());
}

// A word reader checked with the models is the one that reads: its file
// taken away or another put in its place after the load changes nothing,
// until the next process.
TEST(WordReader, ALoadedReaderIsKeptWhateverBecomesOfItsFile) {
  const auto latin = std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-recognition-latin";
  quarn_testkit::TempDir dir;
  auto image = rendered_page(dir);
  if (!have_models() || !std::filesystem::exists(latin) || !image) GTEST_SKIP() << "no models or corpus";
  const auto models = *lumo::Models::in_dir(quarn_testkit::paths::models_dir());
  const auto held = dir.path() / "text-recognition-latin";
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"removed", [&] { std::filesystem::remove(held); }},
      // As an installer replaces a file: a new one renamed over it.
      {"replaced", [&] {
         std::ofstream(dir.path() / "new", std::ios::binary) << "not a model";
         std::filesystem::rename(dir.path() / "new", held);
       }},
  };
  for (const auto& [what, change] : changes) {
    std::filesystem::remove(held);
    std::filesystem::copy_file(latin, held);
    ::setenv("QUARN_MODELS", dir.path().c_str(), 1);
    auto ocr = lumo::Ocr::load(models);
    ::unsetenv("QUARN_MODELS");
    ASSERT_TRUE(ocr) << ocr.error().message();
    change();
    const auto lines = ocr->recognize_in("es", *image);
    ASSERT_TRUE(lines) << what << ": " << lines.error().message();
    ASSERT_FALSE(lines->empty()) << what;
    // Read by the Latin reader checked at the load.
    for (const auto& line : *lines)
      for (const auto& w : line.words) EXPECT_EQ(w.source, "ppocr") << what;
  }
}

}  // namespace QUARN_TEST_FILE
